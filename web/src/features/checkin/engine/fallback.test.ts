import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/lib/api/error';
import { online_state } from '@/lib/online';
import { wipe_offline_store } from '@/lib/offline/db';
import { outbox_entries } from '@/lib/offline/outbox';
import { forget_rosters, load_roster, store_roster } from '@/lib/offline/roster';
import { checkin_request, sync_now } from '@/lib/offline/sync';
import { local_visits, put_visit } from '@/lib/offline/visits';
import { checkin_with_fallback, LIVE_TIMEOUT_MS, type LiveCall } from './fallback';
import { GYM, member, membership, roster } from './test-kit';
import type { CheckinList, CheckinRequest, CheckinResult } from '@/lib/checkin';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

vi.mock('@/lib/offline/sync', async (original) => ({ ...(await original<typeof import('@/lib/offline/sync')>()), sync_now: vi.fn(async () => undefined) }));
vi.mock('@/lib/offline/roster', async (original) => {
  const real = await original<typeof import('@/lib/offline/roster')>();
  return { ...real, load_roster: vi.fn(real.load_roster) };
});

const amina = member({
  memberships: [membership({ id: 'ms-pack', start_date: '2000-01-01', end_date: '2999-12-31', sessions_total: 10, sessions_remaining: 6 })],
});
const manual: CheckinRequest = { kind: 'manual', memberId: amina.id, label: 'Amina Benali' };

/** Stores a list received `age` ms ago. */
async function given_list(age: number, list: CheckinList = roster([amina])) {
  const received = Date.now() - age;
  const { fetched_at: _f, clock_offset: _c, ...answer } = list;
  await store_roster(GYM, { ...answer, generated_at: new Date(received).toISOString() }, received, received);
}

const server_grant = (extra: Partial<CheckinResult> = {}): CheckinResult => ({
  status: 'granted',
  reason: null,
  message: 'Welcome! Check-in saved.',
  warnings: [],
  offline: false,
  checkin: { id: 'server-checkin-1', method: 'manual', checked_in_at: '2026-03-12T15:30:00Z', section_id: null },
  reentry: null,
  passage: false,
  member: { id: amina.id, member_number: 1, full_name: 'Amina Benali', photo: null, status: 'active' },
  membership: { id: 'ms-pack', plan_name: 'Pack', start_date: '2026-03-01', end_date: '2026-04-30', days_remaining: 40, sessions_total: 10, sessions_remaining: 5 },
  ...extra,
});

type Call = { path: string; body: Record<string, unknown>; key: string | undefined; timeout: number | undefined };

function live(answer: () => Promise<CheckinResult>): { call: LiveCall; calls: Call[] } {
  const calls: Call[] = [];
  const call: LiveCall = (path, body, options) => {
    calls.push({ path, body, key: options.idempotencyKey, timeout: options.timeout });
    return answer();
  };
  return { call, calls };
}

beforeEach(async () => {
  forget_rosters();
  await wipe_offline_store();
  vi.mocked(sync_now).mockClear();
  online_state.set({ online: true });
});

afterEach(() => online_state.set({ online: true }));

describe('the desk asking for a check-in', () => {
  it('decides at once on a fresh list: counted here, queued as instant, sent without waiting', async () => {
    await given_list(1_000);
    const server = live(async () => server_grant());
    const result = await checkin_with_fallback(GYM, manual, server.call);

    expect(server.calls).toEqual([]);
    expect(result).toMatchObject({ status: 'granted', offline: false, instant: true, membership: { sessions_remaining: 5 } });
    const [entry] = await outbox_entries();
    expect(entry).toMatchObject({ id: result.checkin?.id, kind: 'manual', memberId: amina.id, instant: true, label: 'Amina Benali', at: result.checkin?.checked_in_at });
    expect(await local_visits(GYM)).toEqual([{ id: entry.id, gymId: GYM, memberId: amina.id, membershipId: 'ms-pack', at: entry.at, consumesSession: true }]);
    expect(sync_now).toHaveBeenCalledTimes(1);
  });

  it('a refusal on a fresh list is asked of the server', async () => {
    await given_list(1_000, roster([member({ ...amina, status: 'blocked' })]));
    const server = live(async () => server_grant());
    await expect(checkin_with_fallback(GYM, manual, server.call)).resolves.toMatchObject({ status: 'granted', offline: false });
    expect(server.calls).toHaveLength(1);
    expect(await outbox_entries()).toEqual([]);
  });

  it('asks the server with an old list, keeps its grant as a local visit and returns its answer', async () => {
    await given_list(200_000);
    const server = live(async () => server_grant());
    const result = await checkin_with_fallback(GYM, manual, server.call);
    expect(result).toEqual(server_grant());
    expect(server.calls).toEqual([
      { path: `/gyms/${GYM}/attendance/manual`, body: { gym_member_id: amina.id, at: expect.any(String) }, key: expect.any(String), timeout: LIVE_TIMEOUT_MS },
    ]);
    await vi.waitFor(async () =>
      expect(await local_visits(GYM)).toEqual([
        { id: 'server-checkin-1', gymId: GYM, memberId: amina.id, membershipId: 'ms-pack', at: '2026-03-12T15:30:00Z', consumesSession: true },
      ]),
    );
    expect(await outbox_entries()).toEqual([]);
  });

  it('a server re-entry writes no local visit', async () => {
    const server = live(async () => server_grant({ reentry: { id: '', method: 'manual', entered_at: '2026-03-12T16:00:00Z' } }));
    await checkin_with_fallback(GYM, manual, server.call);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(await local_visits(GYM)).toEqual([]);
  });

  it.each([
    ['a server failure', new ApiError('Server Error', 500)],
    ['no answer', new ApiError('No internet', 0, 'needs_internet')],
  ])('%s decides on this PC, keeping the key and body the live post used', async (_name, failure) => {
    await given_list(200_000);
    const server = live(async () => {
      throw failure;
    });
    const result = await checkin_with_fallback(GYM, manual, server.call);
    expect(result).toMatchObject({ status: 'granted', offline: true, membership: { sessions_remaining: 5 } });
    expect(result.instant).toBeUndefined();
    const [entry] = await outbox_entries();
    expect(entry.instant).toBe(false);
    expect(entry.id).toBe(server.calls[0].key);
    expect(result.checkin?.id).toBe(entry.id);
    expect(checkin_request(entry)).toEqual({ path: server.calls[0].path, body: server.calls[0].body });
    expect(sync_now).not.toHaveBeenCalled();
  });

  it.each([
    ['visits', 'granted', 1],
    ['outbox', 'disk_full', 0],
  ])('a full disk refusing the %s store: the check-in is kept only with its outbox entry', async (store, outcome, kept) => {
    online_state.set({ online: false });
    await given_list(200_000);
    const put = IDBObjectStore.prototype.put;
    const full = vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args: [unknown, IDBValidKey?]) {
      if (this.name === store) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      return put.apply(this, args);
    });
    try {
      const result = await checkin_with_fallback(GYM, manual).catch((error: unknown) => error);
      expect(result).toMatchObject(outcome === 'granted' ? { status: 'granted', offline: true } : { code: 'disk_full' });
    } finally {
      full.mockRestore();
    }
    expect(await outbox_entries()).toHaveLength(kept);
    expect(await local_visits(GYM)).toEqual([]);
  });

  it('another error reaches the caller and keeps nothing', async () => {
    await given_list(200_000);
    const server = live(async () => {
      throw new ApiError('Forbidden', 403, 'forbidden');
    });
    await expect(checkin_with_fallback(GYM, manual, server.call)).rejects.toMatchObject({ status: 403 });
    expect(await outbox_entries()).toEqual([]);
    expect(await local_visits(GYM)).toEqual([]);
  });

  it('offline with a list: a second entry today is queued only, and a member missing from the list is refused', async () => {
    online_state.set({ online: false });
    await given_list(200_000);
    await put_visit({ id: 'earlier', gymId: GYM, memberId: amina.id, membershipId: 'ms-pack', at: new Date(Date.now() - 60_000).toISOString(), consumesSession: true });
    const server = live(async () => server_grant());

    const again = await checkin_with_fallback(GYM, manual, server.call);
    expect(again).toMatchObject({ status: 'granted', message: 'Welcome back! Already counted today.', membership: { sessions_remaining: 5 } });
    const [entry] = await outbox_entries();
    expect(again.reentry?.id).toBe(entry.id);
    expect((await local_visits(GYM)).map((v) => v.id)).toEqual(['earlier']);

    const unknown = await checkin_with_fallback(GYM, { kind: 'manual', memberId: 'nobody', label: 'X' }, server.call);
    expect(unknown).toMatchObject({ status: 'denied', reason: null, member: null, message: 'Not in the member list saved on this PC.' });
    expect(server.calls).toEqual([]);
    expect(await outbox_entries()).toHaveLength(1);
  });

  it.each([
    ['a scanned card code', { kind: 'scan', payload: 'cardab123456' }, 'CARDAB123456'],
    ['a scanned pass', { kind: 'scan', payload: `KP1:M:${amina.id}.1.abcdef0123456789abcd` }, 'Member pass (not checked)'],
    ['a typed code', { kind: 'code', payload: '1234' }, 'Code 1234'],
    ['a badge', { kind: 'badge', payload: '00123', sectionId: 'sec-pool', door: 'gate:3' }, 'Card 00123'],
    ['a member picked by hand', manual, 'Amina Benali'],
  ] as [string, CheckinRequest, string][])('no list and no network: %s is kept unverified', async (_name, request, label) => {
    online_state.set({ online: false });
    const result = await checkin_with_fallback(GYM, request, live(async () => server_grant()).call);
    expect(result).toMatchObject({
      status: 'queued',
      reason: null,
      member: null,
      membership: null,
      offline: true,
      message: 'Saved on this PC. The server checks it when the internet is back.',
    });
    const [entry] = await outbox_entries();
    expect(entry).toMatchObject({ kind: request.kind, label });
    if (request.kind === 'badge') expect(checkin_request(entry).body).toMatchObject({ badge: '00123', section_id: 'sec-pool', door: 'gate:3' });
  });

  it('no list and no network: an undecodable scan is refused at once', async () => {
    online_state.set({ online: false });
    const result = await checkin_with_fallback(GYM, { kind: 'scan', payload: 'hello' }, live(async () => server_grant()).call);
    expect(result).toMatchObject({ status: 'denied', reason: 'invalid_code', message: 'Invalid code.' });
    expect(await outbox_entries()).toEqual([]);
  });

  it('a list that cannot be read counts as no list', async () => {
    online_state.set({ online: false });
    await given_list(1_000);
    forget_rosters();
    vi.mocked(load_roster).mockRejectedValueOnce(new Error('store broken'));
    const result = await checkin_with_fallback(GYM, manual, live(async () => server_grant()).call);
    expect(result.status).toBe('queued');
  });
});
