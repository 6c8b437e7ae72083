import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { online_state } from '@/lib/online';
import { wipe_offline_data } from '@/lib/session-data';
import { api_url, server } from '@/testing/server';
import { offline_db, wipe_offline_store } from './db';
import { background_refresher, forget_rosters, load_roster, refresh_roster, roster_refresher, roster_times, store_roster } from './roster';
import { local_visits, put_visit } from './visits';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

const GYM = '4';
const member = (n: number, extra: Record<string, unknown> = {}) => ({ id: `m${n}`, member_number: n, full_name: `Member ${n}`, ...extra });

type Asked = { since: string | null };

/** The server's check-in list export: a full list without `since`, the given delta with it. */
function serve(full: Record<string, unknown>, delta: Record<string, unknown> | null): Asked[] {
  const asked: Asked[] = [];
  server.use(
    http.get(api_url(`/gyms/${GYM}/attendance/offline-roster`), ({ request }) => {
      const since = new URL(request.url).searchParams.get('since');
      asked.push({ since });
      return HttpResponse.json({ data: since && delta ? delta : full });
    }),
  );
  return asked;
}

const full_list = (members: ReturnType<typeof member>[]) => ({
  generated_at: '2026-03-10T09:00:00.000Z',
  week_start: '2026-03-09',
  partial: false,
  gym: { timezone: 'Africa/Algiers' },
  members,
});

beforeEach(async () => {
  forget_rosters();
  await wipe_offline_store();
});

afterEach(() => {
  vi.useRealTimers();
  online_state.set({ online: true });
});

describe('check-in list', () => {
  it('applies a delta: members 7 and 9 change, the others stay, sorted by number', async () => {
    const asked = serve(full_list([member(3), member(7), member(9), member(12)]), {
      generated_at: '2026-03-10T09:01:00.000Z',
      week_start: '2026-03-09',
      partial: true,
      members: [member(9, { full_name: 'Nine renamed' }), member(5)],
      removed: ['m7'],
    });
    await refresh_roster(GYM);
    const first = await load_roster(GYM);
    const merged = await refresh_roster(GYM);

    expect(asked).toEqual([{ since: null }, { since: '2026-03-10T09:00:00.000Z' }]);
    expect(merged?.members.map((m) => [m.member_number, m.full_name])).toEqual([
      [3, 'Member 3'],
      [5, 'Member 5'],
      [9, 'Nine renamed'],
      [12, 'Member 12'],
    ]);
    expect(merged?.generated_at).toBe('2026-03-10T09:01:00.000Z');
    expect(merged?.full_at).toBe(first?.full_at);

    // Another window (nothing in memory) reads the merged list back from the store.
    forget_rosters();
    expect((await load_roster(GYM))?.members.map((m) => m.id)).toEqual(['m3', 'm5', 'm9', 'm12']);
    expect(roster_times.get()[GYM]).toBe(merged?.fetched_at);
  });

  it.each([
    { why: 'a new week', delta: { partial: true, week_start: '2026-03-16' } },
    { why: 'a full answer to a delta request', delta: { partial: false, week_start: '2026-03-09' } },
  ])('fetches the whole list again on $why', async ({ delta }) => {
    const asked = serve(full_list([member(1), member(2)]), { generated_at: '2026-03-10T09:05:00.000Z', members: [], ...delta });
    await refresh_roster(GYM);
    const list = await refresh_roster(GYM);
    expect(asked.map((a) => a.since)).toEqual([null, '2026-03-10T09:00:00.000Z', null]);
    expect(list?.members.map((m) => m.id)).toEqual(['m1', 'm2']);
    expect(list?.week_start).toBe('2026-03-09');
  });

  it('fetches in full once the last full list is over 10 minutes old, and corrects the clock', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: Date.parse('2026-03-10T09:00:30.000Z') });
    const asked = serve(full_list([member(1)]), { ...full_list([]), partial: true });
    const list = await refresh_roster(GYM);
    // The server's time is 30 s behind this PC's (within the request's short round trip).
    expect(list?.clock_offset).toBeGreaterThan(-30_100);
    expect(list?.clock_offset).toBeLessThanOrEqual(-30_000);
    vi.setSystemTime(Date.now() + 600_001);
    await refresh_roster(GYM);
    expect(asked.map((a) => a.since)).toEqual([null, null]);
  });

  it('drops the local visits a new list counts, but not those still waiting to be sent', async () => {
    const visit = (id: string, at: string, gymId = GYM) => ({ id, gymId, memberId: 'm1', membershipId: null, at, consumesSession: false });
    await put_visit(visit('counted', '2026-03-10T08:59:00.000Z'));
    await put_visit(visit('unsent', '2026-03-10T08:58:00.000Z'));
    await put_visit(visit('later', '2026-03-10T09:00:01.000Z'));
    await put_visit(visit('other-gym', '2026-03-10T08:00:00.000Z', '5'));
    await offline_db.outbox.put({ id: 'unsent', gymId: GYM, kind: 'manual', payload: null, memberId: 'm1', at: '2026-03-10T08:58:00.000Z', label: 'x' });

    await store_roster(GYM, { ...full_list([]), full_at: 1 }, 1, 2);
    expect((await local_visits(GYM)).map((v) => v.id).sort()).toEqual(['later', 'unsent']);
    expect(await local_visits('5')).toHaveLength(1);
  });

  it('does not store an answer that arrives after the data was wiped', async () => {
    let answer: (() => void) | null = null;
    server.use(
      http.get(api_url(`/gyms/${GYM}/attendance/offline-roster`), async () => {
        await new Promise<void>((resolve) => (answer = resolve));
        return HttpResponse.json({ data: full_list([member(1)]) });
      }),
    );
    const refresh = refresh_roster(GYM);
    await vi.waitFor(() => expect(answer).not.toBeNull());
    await wipe_offline_data();
    answer!();
    await refresh;
    forget_rosters();
    await expect(load_roster(GYM)).resolves.toBeNull();
  });

  it('refreshes at once, every 30 s and when the page comes back online, never while offline or busy', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const finishes: (() => void)[] = [];
    const run = vi.fn(() => new Promise<void>((resolve) => finishes.push(resolve)));
    const stop = background_refresher(run, true);
    expect(run).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(30_000);
    expect(run).toHaveBeenCalledTimes(1); // the first run is still under way
    finishes[0]();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(run).toHaveBeenCalledTimes(2);
    finishes[1]();
    await Promise.resolve();

    online_state.set({ online: false });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(run).toHaveBeenCalledTimes(2);
    online_state.set({ online: true });
    expect(run).toHaveBeenCalledTimes(3);
    finishes[2]();

    stop();
    await vi.advanceTimersByTimeAsync(60_000);
    online_state.set({ online: false });
    online_state.set({ online: true });
    expect(run).toHaveBeenCalledTimes(3);
    background_refresher(run, false);
    expect(run).toHaveBeenCalledTimes(3);
  });

  it('the check-in list refresher fetches the list', async () => {
    const asked = serve(full_list([member(1)]), null);
    const stop = roster_refresher(GYM, true);
    await vi.waitFor(() => expect(roster_times.get()[GYM]).toBeTypeOf('number'));
    stop();
    expect(asked).toEqual([{ since: null }]);
  });
});
