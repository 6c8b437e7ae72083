import { expect, it, vi } from 'vitest';
import {
  desk_checkin,
  desk_debt,
  desk_drop_in,
  desk_members,
  desk_membership,
  listed,
  load_case,
  serve_case_copy,
  type CaseDropIn,
  type CaseHead,
  type CaseMember,
  type CaseMembership,
  type Relative,
} from './case-copy.test-kit';
import { desk_view_answer } from './desk-view';
import { desk_copy } from './desk-view.test-kit';
import type { Row } from './types';

vi.mock('./desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('./changes', () => ({ gym_changes: vi.fn() }));
vi.mock('./visits', () => ({ local_visits: vi.fn() }));

/**
 * The live list's shared case (the gym server runs the same file): the
 * fixture becomes a desk copy as the server's export would give it, and the
 * desk view answers GET /attendance/live from it.
 */

type Doc = CaseHead & {
  plans: Row[];
  members: CaseMember[];
  memberships: CaseMembership[];
  debts: Array<{ member: number; amount: number; paid_amount: number; settled: boolean }>;
  checkins: Array<{ id: string; member: number; at: Relative; method: string; voided?: boolean }>;
  drop_ins: CaseDropIn[];
  expected: { today: { total: number }; events: Array<Record<string, unknown>> };
};

const { doc, deep: resolved, now_iso, member_id } = load_case<Doc>('live-list.json');

function fixture_copy() {
  const members = desk_members(doc.members, resolved);
  const memberships = doc.memberships.map((ms) => desk_membership(ms, member_id, resolved));
  const debts: Row[] = doc.debts.map((debt, i) => desk_debt(`debt-${i + 1}`, member_id(debt.member), debt, now_iso));
  const checkins: Row[] = doc.checkins.map((visit) =>
    desk_checkin({ id: visit.id, member_id: member_id(visit.member), at: resolved(visit.at) as string, method: visit.method, voided: visit.voided }),
  );
  const drop_ins = doc.drop_ins.map((session) => desk_drop_in(session, resolved(session.at) as string));
  return desk_copy({ gymId: '7', timezone: doc.timezone, plans: listed(doc.plans), members, memberships, debts, checkins, drop_ins });
}

serve_case_copy(fixture_copy(), now_iso);

it('answers the live list of the shared case', async () => {
  const answer = (await desk_view_answer('/gyms/7/attendance/live', {})) as Doc['expected'];
  // The desk's copy of a visit carries no door, and a member's event leaves out drop_in: both are null on the server.
  const events = answer.events.map((event) => ({ door: null, drop_in: null, ...event }));
  expect({ today: answer.today, events }).toEqual(resolved(doc.expected));
});
