import { beforeEach, describe, expect, it, vi } from 'vitest';
import { gym_changes } from '@/lib/offline/changes';
import { load_desk_copy } from '@/lib/offline/desk-copy';
import { forget_desk_view } from '@/lib/offline/desk-view';
import { desk_copy } from '@/lib/offline/desk-view.test-kit';
import type { LocalVisit, QueuedChange, Row } from '@/lib/offline/types';
import { local_visits } from '@/lib/offline/visits';
import { roster_with_pending_members } from '@/lib/checkin/pending';
import { GYM, member, membership, roster } from './test-kit';

vi.mock('@/lib/offline/desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('@/lib/offline/changes', () => ({ gym_changes: vi.fn() }));
vi.mock('@/lib/offline/visits', () => ({ local_visits: vi.fn() }));

const PAST = '2000-01-01';
const FUTURE = '2999-12-31';

const copy_member = (id: string, extra: Partial<Row> = {}): Row => ({
  id,
  member_number: 5,
  full_name: 'Amina Changed',
  phone: '0555000000',
  photo: null,
  status: 'active',
  card_code: 'NEWCARD00001',
  checkin_code: '4321',
  device_pin: '77',
  badge_number: null,
  medical_expires_on: '2999-01-01',
  license_expires_on: null,
  last_checkin_at: '2026-03-01T08:00:00Z',
  ...extra,
});

const copy_membership = (id: string, memberId: string, extra: Partial<Row> = {}): Row => ({
  id,
  gym_member_id: memberId,
  plan_id: 'plan-1',
  group_id: null,
  start_date: PAST,
  end_date: FUTURE,
  status: 'active',
  sessions_total: null,
  sessions_used: 0,
  allowed_days: [],
  time_slots: [],
  weekly_limit: null,
  section_ids: [],
  visits_this_week: 0,
  created_at: '2026-01-01T00:00:00Z',
  ...extra,
});

const change = (memberIds: string[]): QueuedChange => ({
  id: `change-${memberIds.join('-')}`,
  gymId: GYM,
  method: 'post',
  url: `/gyms/${GYM}/memberships`,
  body: {},
  label: 'change',
  at: '2026-03-12T10:00:00Z',
  seq: 1,
  effects: [],
  memberIds,
});

function given(members: Row[], memberships: Row[], pending: string[], visits: LocalVisit[] = []) {
  vi.mocked(load_desk_copy).mockResolvedValue(
    desk_copy({
      members,
      memberships,
      plans: [{ id: 'plan-1', name: 'Pack 10' }],
      groups: [{ id: 'grp-1', name: 'Boxing', schedule: [{ day: 4, start: '18:00', end: '19:30' }] }],
    }),
  );
  vi.mocked(gym_changes).mockResolvedValue(pending.length ? [change(pending)] : []);
  vi.mocked(local_visits).mockResolvedValue(visits);
}

beforeEach(() => forget_desk_view());

describe('members changed on this PC', () => {
  const listed = member({
    badge_number: '5001',
    pass_secret: 'kept-secret',
    last_checkin_at: '2026-03-10T08:00:00Z',
    memberships: [membership({ id: 'ms-pack', visits_this_week: 2, last_visit_at: '2026-03-10T08:00:00Z' })],
  });
  const other = member({ id: 'bbbbbbbb-0000-4000-8000-000000000002', member_number: 2, full_name: 'Bilal' });

  it('are rebuilt from the desk copy, keeping what only the list knows', async () => {
    const visit: LocalVisit = { id: 'visit-here', gymId: GYM, memberId: listed.id, membershipId: 'ms-pack', at: '2026-03-12T09:00:00Z', consumesSession: true };
    given(
      [copy_member(listed.id)],
      [
        copy_membership('ms-later', listed.id, { end_date: '2999-12-31', group_id: 'grp-1', allowed_days: ['4', 6], section_ids: ['sec-pool'] }),
        copy_membership('ms-pack', listed.id, { end_date: '2999-06-30', sessions_total: 10, sessions_used: 3, time_slots: [{ start: '06:00', end: '12:00' }] }),
        copy_membership('ms-used-up', listed.id, { sessions_total: 5, sessions_used: 5 }),
        copy_membership('ms-ended', listed.id, { end_date: PAST }),
        copy_membership('ms-canceled', listed.id, { status: 'canceled', end_date: '3000-01-01' }),
      ],
      [listed.id],
      [visit],
    );
    const list = await roster_with_pending_members(GYM, roster([listed, other]));

    expect(list.members[1]).toBe(other);
    const rebuilt = list.members[0];
    expect(rebuilt).toMatchObject({
      id: listed.id,
      full_name: 'Amina Changed',
      card_code: 'NEWCARD00001',
      checkin_code: '4321',
      device_pin: '77',
      medical_expires_on: '2999-01-01',
      pass_secret: 'kept-secret',
      badge_number: '5001',
      last_checkin_at: '2026-03-10T08:00:00Z',
    });
    expect(rebuilt.memberships.map((m) => m.id)).toEqual(['ms-pack', 'ms-later']);
    expect(rebuilt.memberships[0]).toMatchObject({
      plan_name: 'Pack 10',
      sessions_total: 10,
      // The visit of this PC is counted by the engine, not here too.
      sessions_remaining: 7,
      allowed_days: null,
      time_slots: [{ start: '06:00', end: '12:00' }],
      section_ids: null,
      visits_this_week: 2,
      last_visit_at: '2026-03-10T08:00:00Z',
      group_schedule: null,
    });
    expect(rebuilt.memberships[1]).toMatchObject({
      group_name: 'Boxing',
      allowed_days: [4, 6],
      section_ids: ['sec-pool'],
      group_schedule: [{ day: 4, start: '18:00', end: '19:30' }],
      visits_this_week: 0,
      last_visit_at: null,
    });
    expect(rebuilt.latest_membership).toMatchObject({ id: 'ms-later', sessions_exhausted: false });
  });

  it('a new member is added with the copy badge number; one archived or gone from the copy is removed', async () => {
    const fresh = 'cccccccc-0000-4000-8000-000000000003';
    given(
      [copy_member(fresh, { badge_number: '9009' }), copy_member(other.id, { status: 'archived' })],
      [copy_membership('ms-new', fresh, { sessions_total: 4, sessions_used: 4 })],
      [fresh, other.id, listed.id],
    );
    const list = await roster_with_pending_members(GYM, roster([listed, other]));
    expect(list.members.map((m) => m.id)).toEqual([fresh]);
    expect(list.members[0]).toMatchObject({
      badge_number: '9009',
      pass_secret: null,
      last_checkin_at: '2026-03-01T08:00:00Z',
      memberships: [],
      latest_membership: { id: 'ms-new', sessions_remaining: 0, sessions_exhausted: true },
    });
  });

  it('follow a later change of the same member on the same list, and not a visit let in since', async () => {
    const list = roster([listed, other]);
    const pack = copy_membership('ms-pack', listed.id, { sessions_total: 10, sessions_used: 3 });
    given([copy_member(listed.id)], [pack], [listed.id]);
    const first = await roster_with_pending_members(GYM, list);
    expect(first.members[0]).toMatchObject({ status: 'active', memberships: [{ id: 'ms-pack', sessions_remaining: 7 }] });

    vi.mocked(local_visits).mockResolvedValue([
      { id: 'v1', gymId: GYM, memberId: listed.id, membershipId: 'ms-pack', at: '2026-03-12T09:00:00Z', consumesSession: true },
    ]);
    expect((await roster_with_pending_members(GYM, list)).members[0]).toMatchObject({ memberships: [{ id: 'ms-pack', sessions_remaining: 7 }] });

    given([copy_member(listed.id, { status: 'blocked' })], [pack], [listed.id]);
    expect((await roster_with_pending_members(GYM, list)).members[0]).toMatchObject({ status: 'blocked' });
  });

  it('without queued changes the list is used as it is', async () => {
    given([copy_member(listed.id)], [], []);
    const list = roster([listed]);
    expect(await roster_with_pending_members(GYM, list)).toBe(list);
  });
});
