import { beforeEach, describe, expect, it, vi } from 'vitest';
import { GYM, member, membership, roster } from './test-kit';
import type { CheckinMember, CheckinRequest } from '@/lib/checkin';
import type { LocalVisit } from '@/lib/offline/types';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

vi.mock('@/lib/offline/sync', async (original) => ({ ...(await original<typeof import('@/lib/offline/sync')>()), sync_now: vi.fn(async () => undefined) }));

/**
 * A fresh copy of the modules, as another window of the program (or this
 * one after a reload) loads them: its own memory, the same database.
 */
async function open_window({ hears_notices = true } = {}) {
  vi.resetModules();
  // Its texts, as a window loads them before its first answer.
  const i18n = await import('@/lib/i18n');
  await i18n.load_language(i18n.current_language());
  if (hears_notices) (await import('@/lib/offline/channels')).start_channels();
  (await import('@/lib/online')).online_state.set({ online: false });
  return {
    visits: await import('@/lib/offline/visits'),
    roster: await import('@/lib/offline/roster'),
    outbox: await import('@/lib/offline/outbox'),
    db: await import('@/lib/offline/db'),
    fallback: await import('./fallback'),
    checkin(request: CheckinRequest) {
      return this.fallback.checkin_with_fallback(GYM, request);
    },
  };
}

type Window = Awaited<ReturnType<typeof open_window>>;

const visit = (id: string, at: string, extra: Partial<LocalVisit> = {}): LocalVisit => ({
  id,
  gymId: GYM,
  memberId: 'm1',
  membershipId: 'ms-1',
  at,
  consumesSession: false,
  ...extra,
});

const ids = async (window: Window) => (await window.visits.local_visits(GYM)).map((v) => v.id).sort();

beforeEach(async () => {
  await (await import('@/lib/offline/db')).wipe_offline_store();
  // A visit of another gym: the store has been written to, so that every window holds its visits in memory from its first read.
  await (await import('@/lib/offline/visits')).put_visit(visit('elsewhere', '2026-03-12T07:00:00.000Z', { gymId: 'another-gym' }));
});

describe("this PC's visits held in memory", () => {
  it.each([
    ['lets another visit in', (other: Window) => other.visits.put_visit(visit('v2', '2026-03-12T09:00:00.000Z')), ['v1', 'v2']],
    ['deletes the visit', (other: Window) => other.visits.delete_visit('v1'), []],
    [
      'stores a newer list that counts the visit',
      (other: Window) => other.roster.store_roster(GYM, { generated_at: '2026-03-12T10:00:00.000Z', week_start: '2026-03-07', members: [] }, Date.now(), Date.now()),
      [],
    ],
    ['signs out (wipes the store)', (other: Window) => other.db.wipe_offline_store(), []],
  ])('are read again from the store when another window %s', async (_name, act, expected) => {
    const here = await open_window();
    await here.visits.put_visit(visit('v1', '2026-03-12T08:00:00.000Z'));
    expect(await ids(here)).toEqual(['v1']);

    await act(await open_window());

    expect(await ids(here)).toEqual(expected);
  });

  it('keep a visit written here through the memory and in the store, for this window and a reload', async () => {
    const here = await open_window();
    await here.visits.put_visit(visit('v1', '2026-03-12T08:00:00.000Z'));
    expect(await ids(here)).toEqual(['v1']);
    await here.visits.put_visit(visit('v2', '2026-03-12T09:00:00.000Z'));
    await here.visits.put_visit(visit('v1', '2026-03-12T08:00:00.000Z', { consumesSession: true }));
    expect(await here.visits.local_visits(GYM)).toEqual([visit('v1', '2026-03-12T08:00:00.000Z', { consumesSession: true }), visit('v2', '2026-03-12T09:00:00.000Z')]);

    const reloaded = await open_window();
    expect(await reloaded.visits.local_visits(GYM)).toEqual(await here.visits.local_visits(GYM));
  });

  it('are read again when the memory and the store went apart while this window wrote', async () => {
    const here = await open_window();
    expect(await ids(here)).toEqual([]);
    const other = await open_window();
    await other.visits.put_visit(visit('theirs', '2026-03-12T08:00:00.000Z'));
    // This window's memory lacks "theirs": its own write must not make that memory look current.
    await here.visits.put_visit(visit('mine', '2026-03-12T09:00:00.000Z'));
    expect(await ids(here)).toEqual(['mine', 'theirs']);
  });
});

describe('swipes in two windows of the program', () => {
  const pack = membership({ id: 'ms-pack', start_date: '2000-01-01', end_date: '2999-12-31', sessions_total: 10, sessions_remaining: 6 });
  const amina = member({ memberships: [pack] });
  const manual: CheckinRequest = { kind: 'manual', memberId: amina.id, label: 'Amina Benali' };

  /** Stores a list generated and received at `received` (the server's clock and this PC's agree). */
  async function given_list(window: Window, members: CheckinMember[], received: number) {
    const { fetched_at: _f, clock_offset: _c, ...answer } = roster(members, {}, { generated_at: new Date(received).toISOString() });
    await window.roster.store_roster(GYM, answer, received, received);
  }

  /** A desk swipe answered, the server got it from the outbox, and a newer list that counts it reached one window. */
  async function counted_by_a_newer_list(desk: Window, entrance: Window) {
    await given_list(desk, [amina], Date.now() - 60_000);
    const first = await entrance.checkin(manual);
    const at = String(first.checkin?.checked_in_at);
    await entrance.outbox.delete_outbox_entry(String(first.checkin?.id));
    const counted = member({ last_checkin_at: at, memberships: [{ ...pack, sessions_remaining: 5, last_visit_at: at }] });
    await given_list(desk, [counted], Date.parse(at) + 1_000);
    return first;
  }

  it('count a member once: the entrance sees the visit the desk just let in', async () => {
    const desk = await open_window();
    const entrance = await open_window();
    await given_list(desk, [amina], Date.now() - 60_000);
    // Both windows decide once, so that both hold the list and the visits in memory.
    await entrance.checkin({ kind: 'code', payload: 'none' });
    await desk.checkin({ kind: 'code', payload: 'none' });

    const first = await desk.checkin(manual);
    const second = await entrance.checkin(manual);

    expect(first).toMatchObject({ status: 'granted', offline: true, reentry: null, membership: { sessions_remaining: 5 } });
    expect(second).toMatchObject({ status: 'granted', message: 'Welcome back! Already counted today.', membership: { sessions_remaining: 5 } });
    expect(await ids(entrance)).toEqual([first.checkin?.id]);
    expect((await entrance.outbox.outbox_entries()).map((e) => e.id).sort()).toEqual([first.checkin?.id, second.reentry?.id].sort());
  });

  it('count a member once across a reload of the window', async () => {
    const desk = await open_window();
    await given_list(desk, [amina], Date.now() - 60_000);
    const first = await desk.checkin(manual);

    const reloaded = await open_window();
    const second = await reloaded.checkin(manual);

    expect(first).toMatchObject({ status: 'granted', membership: { sessions_remaining: 5 } });
    expect(second).toMatchObject({ status: 'granted', message: 'Welcome back! Already counted today.', membership: { sessions_remaining: 5 } });
    expect(await ids(reloaded)).toEqual([first.checkin?.id]);
  });

  it.each([
    ['once its notice came', true],
    ['before its notice came', false],
  ])('count a member once when another window stores a newer list that counts the visit, %s', async (_name, hears_notices) => {
    const desk = await open_window();
    const entrance = await open_window({ hears_notices });
    await counted_by_a_newer_list(desk, entrance);
    if (hears_notices) await vi.waitFor(() => expect(entrance.roster.roster_times.get()[GYM]).toBe(desk.roster.roster_times.get()[GYM]));

    const second = await entrance.checkin(manual);

    expect(await ids(entrance)).toEqual([]);
    expect(second).toMatchObject({ status: 'granted', message: 'Welcome back! Already counted today.', membership: { sessions_remaining: 5 } });
  });
});
