import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import { offline_db, wipe_offline_store } from './db';
import { desk_copy_times, forget_desk_copies, full_desk_copy, load_desk_copy, merge_desk_copy, refresh_desk_copy, type DeskData } from './desk-copy';
import type { QueuedChange } from './types';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

const GYM = '3';
const NOW = Date.parse('2026-03-10T10:00:00.000Z');
const days_ago = (n: number) => new Date(NOW - n * 86_400_000).toISOString();

const base: DeskData = {
  generated_at: '2026-03-10T09:00:00.000Z',
  partial: false,
  gym: { id: 3, name: 'Atlas', timezone: 'Africa/Algiers' },
  plans: [{ id: 'p1', name: 'Month', deleted: false }],
  groups: [],
  debts: [{ id: 'd1', remaining: 500 }],
  drop_in_types: [{ id: 't1' }],
  members: [
    { id: 'ali', full_name: 'Ali' },
    { id: 'sara', full_name: 'Sara' },
    { id: 'gone', full_name: 'Gone' },
  ],
  memberships: [
    { id: 'ali-1', gym_member_id: 'ali' },
    { id: 'ali-2', gym_member_id: 'ali' },
    { id: 'sara-1', gym_member_id: 'sara' },
    { id: 'sara-2', gym_member_id: 'sara' },
    { id: 'gone-1', gym_member_id: 'gone' },
  ],
  payments: [
    { id: 'pay-old', paid_at: days_ago(366) },
    { id: 'pay-kept', paid_at: days_ago(364) },
    { id: 'pay-undated', paid_at: null },
  ],
  checkins: [
    { id: 'c-old', checked_in_at: days_ago(61) },
    { id: 'c-kept', checked_in_at: days_ago(59) },
  ],
  drop_ins: [
    { id: 'di-old', occurred_at: days_ago(60.5) },
    { id: 'di-kept', occurred_at: days_ago(1) },
  ],
};

const delta: DeskData = {
  generated_at: '2026-03-10T09:10:00.000Z',
  partial: true,
  gym: { id: 3, name: 'Atlas Gym', timezone: 'Africa/Algiers' },
  plans: [],
  groups: [{ id: 'g1' }],
  debts: [],
  members: [
    { id: 'ali', full_name: 'Ali B.' },
    { id: 'new', full_name: 'New' },
  ],
  memberships: [
    { id: 'ali-2', gym_member_id: 'ali', price: 3000 },
    { id: 'new-1', gym_member_id: 'new' },
  ],
  payments: [{ id: 'pay-new', paid_at: days_ago(0) }],
  checkins: [{ id: 'c-kept', checked_in_at: days_ago(59), is_voided: true }],
  removed: { members: ['gone'], memberships: ['sara-2'] },
};

beforeEach(async () => {
  forget_desk_copies();
  await wipe_offline_store();
});

afterEach(() => vi.useRealTimers());

describe('desk copy merge', () => {
  it("replaces changed members' memberships in full, drops removed rows and prunes by age", () => {
    const merged = merge_desk_copy(full_desk_copy(GYM, base, NOW - 60_000), delta, NOW);

    expect(Object.keys(merged.members).sort()).toEqual(['ali', 'new', 'sara']);
    expect(merged.members.ali.full_name).toBe('Ali B.');
    // ali-1 is not in the answer that carries all of Ali's memberships: it was deleted.
    expect(Object.keys(merged.memberships).sort()).toEqual(['ali-2', 'new-1', 'sara-1']);
    expect(merged.memberships['ali-2'].price).toBe(3000);
    expect(Object.keys(merged.payments).sort()).toEqual(['pay-kept', 'pay-new', 'pay-undated']);
    expect(Object.keys(merged.checkins)).toEqual(['c-kept']);
    expect(merged.checkins['c-kept'].is_voided).toBe(true);
    expect(Object.keys(merged.drop_ins)).toEqual(['di-kept']);
    expect(merged).toMatchObject({ gym: { name: 'Atlas Gym' }, plans: [], groups: [{ id: 'g1' }], debts: [], drop_in_types: [], full_at: NOW - 60_000 });
  });
});

describe('desk copy refresh', () => {
  function serve(): (string | null)[] {
    const asked: (string | null)[] = [];
    server.use(
      http.get(api_url(`/gyms/${GYM}/desk/data`), ({ request }) => {
        const since = new URL(request.url).searchParams.get('since');
        asked.push(since);
        return HttpResponse.json({ data: since ? delta : base });
      }),
    );
    return asked;
  }

  it('asks for a delta while the full copy is under 30 minutes old, stores it and drops the changes it covers', async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: NOW });
    const asked = serve();
    const first = await refresh_desk_copy(GYM);
    expect(first.full_at).toBe(NOW);
    expect(desk_copy_times.get().at[GYM]).toBe(NOW);

    const change = (id: string, sentAt?: number, gymId = GYM) => ({ id, gymId, seq: 1, at: '', effects: [], sentAt }) as unknown as QueuedChange;
    await offline_db.changes.put(change('sent-before', NOW + 500));
    await offline_db.changes.put(change('unsent'));
    await offline_db.changes.put(change('other-gym', NOW + 500, '9'));

    vi.setSystemTime(NOW + 1_000);
    const second = await refresh_desk_copy(GYM);
    expect(asked).toEqual([null, '2026-03-10T09:00:00.000Z']);
    expect(second).toMatchObject({ generated_at: '2026-03-10T09:10:00.000Z', full_at: NOW, requested_at: NOW + 1_000, fetched_at: NOW + 1_000 });
    expect(second.clock_offset).toBe(Date.parse('2026-03-10T09:10:00.000Z') - (NOW + 1_000));
    expect((await offline_db.changes.keys()).sort()).toEqual(['other-gym', 'unsent']);

    forget_desk_copies();
    expect(Object.keys((await load_desk_copy(GYM))?.members ?? {}).sort()).toEqual(['ali', 'new', 'sara']);

    vi.setSystemTime(NOW + 1_800_001);
    await refresh_desk_copy(GYM);
    expect(asked[2]).toBeNull();
  });
});
