import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/lib/api/error';
import i18n from '@/lib/i18n';
import type { PageAnswer } from './answers';
import { gym_changes } from './changes';
import { load_desk_copy } from './desk-copy';
import { desk_view, desk_view_answer, forget_desk_view } from './desk-view';
import { desk_copy } from './desk-view.test-kit';
import type { DeskCopy, Effect, LocalVisit, QueuedChange, Row } from './types';
import { local_visits } from './visits';

vi.mock('./desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('./changes', () => ({ gym_changes: vi.fn() }));
vi.mock('./visits', () => ({ local_visits: vi.fn() }));

const NOW = '2026-03-15T11:00:00Z'; // 12:00 in Algiers

const member = (id: string, number: number, extra: Partial<Row> = {}): Row => ({
  id,
  member_number: number,
  full_name: `Member ${number}`,
  phone: null,
  status: 'active',
  card_code: `CODE${number}`,
  created_at: '2026-01-01T09:00:00Z',
  last_checkin_at: null,
  checkins_count: 0,
  ...extra,
});

const checkin = (id: string, memberId: string, at: string, extra: Partial<Row> = {}): Row => ({
  id,
  gym_member_id: memberId,
  membership_id: null,
  checked_in_at: at,
  method: 'manual',
  method_label: '',
  is_voided: false,
  voided_at: null,
  void_reason: null,
  recorded_by: null,
  ...extra,
});

const visit = (id: string, memberId: string, at: string, extra: Partial<LocalVisit> = {}): LocalVisit => ({
  id,
  gymId: '7',
  memberId,
  membershipId: null,
  at,
  consumesSession: false,
  ...extra,
});

let seq = 0;
const change = (effects: Effect[], memberIds: string[], extra: Partial<QueuedChange> = {}): QueuedChange => ({
  id: `change-${++seq}`,
  gymId: '7',
  method: 'post',
  url: '/gyms/7/members',
  body: {},
  label: 'change',
  at: NOW,
  seq,
  effects,
  memberIds,
  ...extra,
});

function given(copy: DeskCopy, changes: QueuedChange[] = [], visits: LocalVisit[] = []) {
  vi.mocked(load_desk_copy).mockResolvedValue(copy);
  vi.mocked(gym_changes).mockResolvedValue(changes);
  vi.mocked(local_visits).mockResolvedValue(visits);
}

const list = async (params: Record<string, unknown> = {}) => (await desk_view_answer('/gyms/7/members', { sort: 'number', ...params })) as PageAnswer<Row>;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
  forget_desk_view();
});

afterEach(() => {
  vi.useRealTimers();
});

describe('desk_view', () => {
  it('has no view without a desk copy', async () => {
    given(null as unknown as DeskCopy);
    expect(await desk_view('7')).toBeNull();
    expect(await desk_view_answer('/gyms/7/members', {})).toBeUndefined();
  });

  it('shows a member created offline as pending, and drops it when a later change removes it', async () => {
    const created = change([{ table: 'members', op: 'put', row: member('new', 2) }], ['new']);
    given(desk_copy({ members: [member('m1', 1)] }), [created]);
    expect((await list()).data.map((row) => [row.id, row.pending_sync])).toEqual([
      ['m1', false],
      ['new', true],
    ]);

    const removed = change([{ table: 'members', op: 'remove', id: 'new' }], ['new']);
    given(desk_copy({ members: [member('m1', 1)] }), [created, removed]);
    expect((await list()).data.map((row) => row.id)).toEqual(['m1']);
  });

  it('applies effects in order, patches only rows that exist, and leaves the copy untouched', async () => {
    const copy = desk_copy({ members: [member('m1', 1, { full_name: 'Old name' })] });
    given(copy, [
      change(
        [
          { table: 'members', op: 'patch', id: 'm1', fields: { full_name: 'New name' } },
          { table: 'members', op: 'patch', id: 'ghost', fields: { full_name: 'Nobody' } },
          { table: 'debts', op: 'put', row: { id: 'd1', gym_member_id: 'm1', amount: 500, paid_amount: 0, settled_at: null } },
          { table: 'debts', op: 'patch', id: 'd1', fields: { paid_amount: 200 } },
        ],
        ['m1'],
      ),
    ]);
    const view = await desk_view('7');
    expect(view?.members.m1.full_name).toBe('New name');
    expect(view?.members.ghost).toBeUndefined();
    expect(view?.debtsOf.m1.map((d) => d.paid_amount)).toEqual([200]);
    expect(copy.members.m1.full_name).toBe('Old name');
    expect((await list()).data[0]).toMatchObject({ balance_due: 300, pending_sync: true });
  });

  it.each([
    ['unsent', undefined, true],
    ['sent at the time the copy was asked for', 5_000, true],
    ['sent after the copy was asked for', 6_000, true],
    ['sent before the copy was asked for', 4_999, false],
  ])('a change %s is applied: %s', async (_what, sentAt, applied) => {
    const put = change([{ table: 'members', op: 'put', row: member('new', 2) }], ['new'], { sentAt });
    given(desk_copy({ members: [member('m1', 1)], requested_at: 5_000 }), [put]);
    expect(Boolean((await desk_view('7'))?.members.new)).toBe(applied);
  });

  it('reuses its base while the copy and the changes are the same, and rebuilds when a change is sent', async () => {
    const copy = desk_copy({ members: [member('m1', 1)] });
    const patch = change([{ table: 'members', op: 'patch', id: 'm1', fields: { full_name: 'Changed' } }], ['m1']);
    given(copy, [patch]);
    const first = await desk_view('7');
    const again = await desk_view('7');
    expect(again?.members.m1).toBe(first?.members.m1);

    given(copy, [{ ...patch, sentAt: 2_000 }]);
    const rebuilt = await desk_view('7');
    expect(rebuilt?.members.m1).not.toBe(first?.members.m1);
    expect(rebuilt?.members.m1.full_name).toBe('Changed');
  });

  it.each([
    ['3 s after a check-in of the copy', '2026-03-15T10:00:03Z', 1],
    ['3 s before it', '2026-03-15T09:59:57Z', 1],
    ['6 s after it', '2026-03-15T10:00:06Z', 2],
  ])('a visit of this PC %s gives %i check-ins', async (_what, at, count) => {
    const copy = desk_copy({
      members: [member('m1', 1, { checkins_count: 1, last_checkin_at: '2026-03-15T10:00:00Z' })],
      checkins: [checkin('c1', 'm1', '2026-03-15T10:00:00Z')],
    });
    given(copy, [], [visit('v1', 'm1', at)]);
    const view = await desk_view('7');
    expect(view?.checkinsOf.m1).toHaveLength(count);
    expect((await list()).data[0].checkins_count).toBe(count);
  });

  it('adds a visit as a manual check-in once, and counts the session it used without changing the base', async () => {
    const copy = desk_copy({
      members: [member('m1', 1)],
      memberships: [{ id: 'ms1', gym_member_id: 'm1', status: 'active', start_date: '2026-03-01', end_date: '2026-03-31', sessions_total: 8, sessions_used: 3 }],
      checkins: [checkin('c1', 'm1', '2026-03-14T10:00:00Z')],
    });
    given(copy, [], [visit('c1', 'm1', '2026-03-10T10:00:00Z'), visit('v2', 'm1', '2026-03-15T10:30:00Z', { membershipId: 'ms1', consumesSession: true })]);
    const view = await desk_view('7');
    expect(view?.checkins.v2).toEqual(checkin('v2', 'm1', '2026-03-15T10:30:00Z', { membership_id: 'ms1' }));
    expect(view?.checkinsOf.m1.map((c) => c.id)).toEqual(['c1', 'v2']);
    expect(view?.membershipsOf.m1[0].sessions_used).toBe(4);
    // A second build counts the session once, not twice.
    expect((await desk_view('7'))?.memberships.ms1.sessions_used).toBe(4);
    expect(copy.memberships.ms1.sessions_used).toBe(3);
  });

  it('for the members changed here adds their visits alone, beside a whole view that adds every visit', async () => {
    const copy = desk_copy({
      members: [member('m1', 1), member('m2', 2)],
      memberships: [{ id: 'ms1', gym_member_id: 'm1', status: 'active', start_date: '2026-03-01', end_date: '2026-03-31', sessions_total: 8, sessions_used: 3 }],
    });
    const renamed = change([{ table: 'members', op: 'patch', id: 'm1', fields: { full_name: 'Renamed' } }], ['m1']);
    given(copy, [renamed], [visit('v1', 'm1', '2026-03-15T10:30:00Z', { membershipId: 'ms1', consumesSession: true }), visit('v2', 'm2', '2026-03-15T10:40:00Z')]);
    const changed_only = async () => {
      const view = await desk_view('7', { onlyWithPendingMembers: true });
      return [Object.keys(view?.checkins ?? {}), view?.memberships.ms1.sessions_used, view?.members.m1.full_name];
    };
    expect(await changed_only()).toEqual([['v1'], 4, 'Renamed']);
    expect(Object.keys((await desk_view('7'))?.checkins ?? {})).toEqual(['v1', 'v2']);
    expect(await changed_only()).toEqual([['v1'], 4, 'Renamed']);
    expect((await desk_view('7'))?.memberships.ms1.sessions_used).toBe(4);
  });

  it('keeps the list right over one copy as visits, changes and days come', async () => {
    const copy = desk_copy({
      members: [member('m1', 1), member('m2', 2)],
      memberships: [
        { id: 'ms1', gym_member_id: 'm1', status: 'active', start_date: '2026-03-01', end_date: '2026-03-16', sessions_total: 1, sessions_used: 0 },
        { id: 'ms2', gym_member_id: 'm2', status: 'active', start_date: '2026-03-01', end_date: '2026-03-31', sessions_total: null, sessions_used: 0 },
      ],
    });
    const ids = async (params: Record<string, unknown>) => (await list(params)).data.map((row) => row.id);
    given(copy);
    expect(await ids({ membership_state: 'active' })).toEqual(['m1', 'm2']);
    expect(await ids({ membership_state: 'expiring' })).toEqual(['m1']);

    // The visit uses m1's last session.
    given(copy, [], [visit('v1', 'm1', '2026-03-15T10:30:00Z', { membershipId: 'ms1', consumesSession: true })]);
    expect(await ids({ membership_state: 'active' })).toEqual(['m2']);
    expect(await ids({ membership_state: 'expired' })).toEqual(['m1']);
    expect(await ids({ sort: 'last_visit' })).toEqual(['m1', 'm2']);

    given(copy, [change([{ table: 'members', op: 'patch', id: 'm2', fields: { full_name: 'Renamed' } }], ['m2'])]);
    expect(await ids({ q: 'renamed' })).toEqual(['m2']);
    expect(await ids({ membership_state: 'active' })).toEqual(['m1', 'm2']);

    given(copy);
    expect(await ids({ membership_state: 'active' })).toEqual(['m1', 'm2']);
    vi.setSystemTime(new Date('2026-03-25T11:00:00Z'));
    expect(await ids({ membership_state: 'active' })).toEqual(['m2']);
    expect(await ids({ membership_state: 'expiring' })).toEqual(['m2']);
    expect(await ids({ q: 'renamed' })).toEqual([]);
  });

  it('leaves the visits out when they cannot be read', async () => {
    given(desk_copy({ members: [member('m1', 1)] }));
    vi.mocked(local_visits).mockRejectedValue(new Error('store closed'));
    expect((await desk_view('7'))?.checkins).toEqual({});
  });

  it.each([
    ['just before midnight in Algiers', '2026-03-14T22:59:00Z', 0, '2026-03-14'],
    ['midnight in Algiers, still the 14th in UTC', '2026-03-14T23:00:00Z', 0, '2026-03-15'],
    ['after midnight UTC', '2026-03-15T00:30:00Z', 0, '2026-03-15'],
    ['a PC clock 2 minutes slow, corrected by the copy', '2026-03-14T22:59:00Z', 120_000, '2026-03-15'],
  ])('today %s', async (_what, pc_time, offset, today) => {
    vi.setSystemTime(new Date(pc_time));
    given(desk_copy({ clock_offset: offset }));
    const view = await desk_view('7');
    expect(view?.today).toBe(today);
    expect(view?.now).toBe(Date.parse(pc_time) + offset);
  });
});

describe('desk_view_answer', () => {
  it.each([
    ['a path without gym', '/auth/me'],
    ['a gym path the desk does not answer', '/gyms/7/member-bin'],
    ['a deeper members path', '/gyms/7/members/m1/memberships'],
  ])('does not answer %s', async (_what, path) => {
    given(desk_copy({ members: [member('m1', 1)] }));
    expect(await desk_view_answer(path, {})).toBeUndefined();
  });

  it.each(['/gyms/7/members/nobody', '/gyms/7/members/nobody/debts', '/gyms/7/members/nobody/attendance', '/gyms/7/members/nobody/card'])(
    'answers %s with not found',
    async (path) => {
      given(desk_copy({ members: [member('m1', 1)] }));
      const error = await desk_view_answer(path, {}).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(ApiError);
      expect(error).toMatchObject({ status: 404, code: 'not_found', message: i18n.t('offline.notInCopy') });
      expect((error as ApiError).message).not.toBe('offline.notInCopy');
    },
  );

  it('shows a voided check-in in the day attendance as voided, and not in the live list', async () => {
    given(
      desk_copy({
        members: [member('m1', 1), member('m2', 2)],
        checkins: [
          checkin('c1', 'm1', '2026-03-15T08:00:00Z'),
          checkin('c2', 'm2', '2026-03-15T09:15:00Z', { is_voided: true, voided_at: '2026-03-15T09:20:00Z' }),
          checkin('c3', 'm1', '2026-03-14T09:00:00Z'),
        ],
        drop_ins: [{ id: 'd1', name: null, type_name: 'Day pass', photo: null, amount: 500, occurred_at: '2026-03-15T10:00:00Z', canceled_at: null }],
      }),
    );
    const day = (await desk_view_answer('/gyms/7/attendance', {})) as {
      summary: Record<string, unknown>;
      checkins: Row[];
    };
    expect(day.summary).toEqual({
      total: 2,
      unique_members: 1,
      drop_ins: 1,
      voided: 1,
      by_method: { manual: 1 },
      by_hour: { '9': 1, '11': 1 },
    });
    expect(day.checkins.map((c) => [c.id, (c.member as Row).id])).toEqual([
      ['c2', 'm2'],
      ['c1', 'm1'],
    ]);

    const live = (await desk_view_answer('/gyms/7/attendance/live', {})) as { today: { total: number }; events: Row[] };
    expect(live.today.total).toBe(2);
    expect(live.events.map((e) => [e.key, e.device_user_name])).toEqual([
      ['d:d1', 'Day pass'],
      ['c:c1', null],
    ]);
  });

  it('tells the live screens the state of the member', async () => {
    const plans = [{ id: 'p1', name: 'Monthly', deleted: false, is_active: true, sort_order: 1 }];
    const running = (id: string, memberId: string, end: string, extra: Partial<Row> = {}): Row => ({
      id,
      gym_member_id: memberId,
      plan_id: 'p1',
      status: 'active',
      start_date: '2026-03-01',
      end_date: end,
      sessions_total: null,
      sessions_used: 0,
      ...extra,
    });
    given(
      desk_copy({
        plans,
        members: [member('a', 1), member('b', 2), member('c', 3), member('d', 4)],
        memberships: [
          running('ma', 'a', '2026-04-10', { sessions_total: 10, sessions_used: 4 }),
          running('mb', 'b', '2026-03-20'),
          running('mc', 'c', '2026-03-10'),
          running('md', 'd', '2026-04-10', { status: 'canceled' }),
        ],
        checkins: ['a', 'b', 'c', 'd'].map((id, i) => checkin(`c-${id}`, id, `2026-03-15T0${i + 6}:00:00Z`)),
      }),
    );
    const live = (await desk_view_answer('/gyms/7/attendance/live', {})) as { events: Array<{ member: Row }> };
    const states = Object.fromEntries(live.events.map((e) => [e.member.id, e.member.membership]));
    expect(states).toEqual({
      a: { state: 'active', plan_name: 'Monthly', end_date: '2026-04-10', days_remaining: 26, sessions_remaining: 6 },
      b: { state: 'expiring', plan_name: 'Monthly', end_date: '2026-03-20', days_remaining: 5, sessions_remaining: null },
      c: { state: 'expired', plan_name: 'Monthly', end_date: '2026-03-10', days_remaining: null, sessions_remaining: null },
      d: { state: 'none', plan_name: null, end_date: null, days_remaining: null, sessions_remaining: null },
    });
  });

  it('answers a member page, its debts and its card', async () => {
    given(
      desk_copy({
        plans: [{ id: 'p1', name: 'Monthly', deleted: true, is_active: true, sort_order: 1 }],
        members: [member('m1', 1, { card_code: 'ABCD2345EFGH', checkin_code: '1234' })],
        memberships: [
          { id: 'old', gym_member_id: 'm1', plan_id: 'p1', status: 'expired', start_date: '2026-01-01', end_date: '2026-01-31' },
          { id: 'now', gym_member_id: 'm1', plan_id: null, status: 'active', start_date: '2026-03-01', end_date: '2026-03-31' },
        ],
        debts: [
          { id: 'd-old', gym_member_id: 'm1', amount: '1000.50', paid_amount: '0.25', settled_at: null, created_at: '2026-02-01T10:00:00Z' },
          { id: 'd-new', gym_member_id: 'm1', amount: 300, paid_amount: 0, settled_at: null, created_at: '2026-03-01T10:00:00Z' },
          { id: 'd-paid', gym_member_id: 'm1', amount: 300, paid_amount: 300, settled_at: '2026-03-02T10:00:00Z', created_at: '2026-01-01T10:00:00Z' },
        ],
      }),
    );
    const detail = (await desk_view_answer('/gyms/7/members/m1', {})) as Record<string, unknown> & { memberships: Row[] };
    expect(detail.memberships.map((m) => [m.id, (m.plan as Row | null)?.name ?? null])).toEqual([
      ['now', null],
      ['old', 'Monthly'],
    ]);
    expect(detail).toMatchObject({ member: { balance_due: 1300.25, current_membership: { id: 'now' } }, classes: {} });

    const debts = (await desk_view_answer('/gyms/7/members/m1/debts', {})) as { balance_due: number; debts: Row[] };
    expect(debts.balance_due).toBe(1300.25);
    expect(debts.debts.map((d) => d.id)).toEqual(['d-new', 'd-old', 'd-paid']);

    expect(await desk_view_answer('/gyms/7/members/m1/card', {})).toEqual({
      member_id: 'm1',
      member_number: 1,
      full_name: 'Member 1',
      photo: null,
      card_code: 'ABCD2345EFGH',
      card_token: 'KP1:C:ABCD2345EFGH',
      checkin_code: '1234',
      gym: { name: 'Atlas Gym', code: 'ATL', logo: null, phone: '+213555123456' },
    });
  });

  it('answers plans, groups and a group roster from the copy', async () => {
    given(
      desk_copy({
        plans: [
          { id: 'p2', name: 'Yearly', deleted: false, is_active: true, sort_order: 2 },
          { id: 'p1', name: 'Monthly', deleted: false, is_active: true, sort_order: 1 },
          { id: 'p3', name: 'Hidden', deleted: false, is_active: false, sort_order: 0 },
          { id: 'p4', name: 'Gone', deleted: true, is_active: true, sort_order: 0 },
        ],
        groups: [
          { id: 'g2', name: 'Judo', deleted: false, is_active: true, sort_order: 1 },
          { id: 'g1', name: 'Boxe', deleted: false, is_active: true, sort_order: 1 },
        ],
        members: [member('m1', 1, { full_name: 'Zoé' }), member('m2', 2, { full_name: 'élise' }), member('m3', 3)],
        memberships: [
          { id: 'a', gym_member_id: 'm1', group_id: 'g1', status: 'active', start_date: '2026-03-01', end_date: '2026-03-31' },
          { id: 'b', gym_member_id: 'm2', group_id: 'g1', status: 'active', start_date: '2026-03-01', end_date: '2026-03-31' },
          { id: 'c', gym_member_id: 'm3', group_id: 'g1', status: 'active', start_date: '2026-01-01', end_date: '2026-01-31' },
        ],
      }),
    );
    const names = (rows: unknown) => (rows as Row[]).map((row) => row.name ?? row.full_name);
    expect(names(await desk_view_answer('/gyms/7/plans', {}))).toEqual(['Monthly', 'Yearly']);
    expect(names(await desk_view_answer('/gyms/7/plans', { all: 1 }))).toEqual(['Hidden', 'Monthly', 'Yearly']);
    const groups = (await desk_view_answer('/gyms/7/groups', {})) as Row[];
    expect(groups.map((g) => [g.name, g.members_count])).toEqual([
      ['Boxe', 2],
      ['Judo', 0],
    ]);
    expect(names(await desk_view_answer('/gyms/7/groups/g1/members', {}))).toEqual(['élise', 'Zoé']);
  });

  it('lists payments by source and the day of drop-ins', async () => {
    const pay = (id: string, extra: Partial<Row>): Row => ({
      id,
      gym_member_id: null,
      membership_id: null,
      gym_drop_in_id: null,
      order_id: null,
      amount: 100,
      status: 'succeeded',
      description: null,
      paid_at: '2026-03-15T09:00:00Z',
      created_at: '2026-03-15T09:00:00Z',
      ...extra,
    });
    given(
      desk_copy({
        members: [member('m1', 1)],
        memberships: [{ id: 'ms1', gym_member_id: 'm1', status: 'active', start_date: '2026-03-01', end_date: '2026-03-31' }],
        payments: [
          pay('drop', { gym_drop_in_id: 'd1', created_at: '2026-03-15T09:05:00Z' }),
          pay('shop', { order_id: 'o1', created_at: '2026-03-15T09:04:00Z' }),
          pay('debt', { gym_member_id: 'm1', membership_id: 'ms1', description: 'Debt payment', created_at: '2026-03-15T09:03:00Z' }),
          pay('sale', { gym_member_id: 'm1', membership_id: 'ms1', created_at: '2026-03-15T09:02:00Z' }),
          pay('old', { paid_at: '2026-03-01T09:00:00Z', created_at: '2026-03-01T09:00:00Z' }),
        ],
        drop_ins: [
          { id: 'd1', name: 'Walk-in', type_name: 'Day pass', amount: 500.5, occurred_at: '2026-03-15T09:05:00Z', canceled_at: null },
          { id: 'd2', name: null, type_name: 'Day pass', amount: 500, occurred_at: '2026-03-15T08:00:00Z', canceled_at: '2026-03-15T08:10:00Z' },
          { id: 'd3', name: null, type_name: 'Day pass', amount: 500, occurred_at: '2026-03-14T08:00:00Z', canceled_at: null },
        ],
      }),
    );
    const page = async (params: Record<string, unknown>) => (await desk_view_answer('/gyms/7/payments', params)) as PageAnswer<Row>;
    expect((await page({})).data.map((p) => p.id)).toEqual(['drop', 'shop', 'debt', 'sale', 'old']);
    expect((await page({})).meta.per_page).toBe(15);
    for (const source of ['drop_in', 'shop', 'debt', 'membership', 'other']) {
      expect((await page({ source })).data).toHaveLength(1);
    }
    expect((await page({ start_date: '2026-03-15', end_date: '2026-03-15 23:59:59' })).data).toHaveLength(4);
    expect((await page({ start_date: '2026-03-16' })).data).toHaveLength(0);
    expect((await page({ end_date: '2026-03-14 23:59:59' })).data.map((p) => p.id)).toEqual(['old']);
    const sale = (await page({ source: 'membership' })).data[0];
    expect(sale).toMatchObject({ drop_in_name: null, member: { id: 'm1' }, membership: { id: 'ms1', is_active: true } });
    expect((await page({ source: 'drop_in' })).data[0].drop_in_name).toBe('Walk-in');

    const day = (await desk_view_answer('/gyms/7/drop-ins', {})) as { date: string; summary: unknown; sessions: Row[] };
    expect(day).toMatchObject({ date: '2026-03-15', summary: { count: 1, total: 500.5 } });
    expect(day.sessions.map((s) => s.id)).toEqual(['d1', 'd2']);
    expect(((await desk_view_answer('/gyms/7/drop-ins', { date: '2026-03-14' })) as { sessions: Row[] }).sessions).toHaveLength(1);
  });
});
