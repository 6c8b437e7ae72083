import { expect, it, vi } from 'vitest';
import { case_dates, desk_checkin, desk_debt, listed, read_case, serve_case_copy, type Relative } from './case-copy.test-kit';
import { desk_view_answer } from './desk-view';
import { desk_copy, local_instant } from './desk-view.test-kit';
import type { Row } from './types';

vi.mock('./desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('./changes', () => ({ gym_changes: vi.fn() }));
vi.mock('./visits', () => ({ local_visits: vi.fn() }));

/**
 * The live list's shared case (the gym server runs the same file): the
 * fixture becomes a desk copy as the server's export would give it, and the
 * desk view answers GET /attendance/live from it.
 */

type Doc = {
  today: string;
  timezone: string;
  now_time: string;
  plans: Row[];
  members: Array<Row & { binned?: boolean; created_at: Relative }>;
  memberships: Array<Row & { member: number }>;
  debts: Array<{ member: number; amount: number; paid_amount: number; settled: boolean }>;
  checkins: Array<{ id: string; member: number; at: Relative; method: string; voided?: boolean }>;
  drop_ins: Array<{ id: string; type_name: string; name: string | null; amount: number; at: Relative; canceled?: boolean }>;
  expected: { today: { total: number }; events: Array<Record<string, unknown>> };
};

const doc = read_case<Doc>('live-list.json');

/** Relative dates and instants of the file resolved, at any depth. */
const resolved = case_dates(doc.today, doc.timezone).deep;

const now_iso = local_instant(doc.today, doc.now_time, doc.timezone);

function fixture_copy() {
  const id_of = new Map(doc.members.map((m) => [Number(m.member_number), String(m.id)]));
  const member_id = (n: number) => id_of.get(n) as string;
  // The bin's members are not in the desk's copy; their visits are.
  const members: Row[] = doc.members
    .filter((m) => !m.binned)
    .map(({ binned: _binned, ...m }) => ({
      ...(resolved(m) as Row),
      card_code: `TSTC${String(m.member_number).padStart(8, '0')}`,
      joined_at: resolved(m.created_at),
      last_checkin_at: null,
      checkins_count: 0,
      has_app: false,
    }));
  const memberships: Row[] = doc.memberships.map(({ member, ...ms }) => ({
    group_id: null,
    price: 3000,
    amount_paid: 3000,
    ...(resolved(ms) as Row),
    gym_member_id: member_id(member),
  }));
  const debts: Row[] = doc.debts.map((debt, i) => desk_debt(`debt-${i + 1}`, member_id(debt.member), debt, now_iso));
  const checkins: Row[] = doc.checkins.map((visit) =>
    desk_checkin({ id: visit.id, member_id: member_id(visit.member), at: resolved(visit.at) as string, method: visit.method, voided: visit.voided }),
  );
  const drop_ins: Row[] = doc.drop_ins.map((session) => {
    const at = resolved(session.at) as string;
    return {
      id: session.id,
      gym_id: 7,
      gym_drop_in_type_id: null,
      type_name: session.type_name,
      amount: session.amount,
      name: session.name,
      phone: null,
      photo: null,
      occurred_at: at,
      recorded_by: null,
      canceled_at: session.canceled ? at : null,
      canceled_by: null,
    };
  });
  return desk_copy({ gymId: '7', timezone: doc.timezone, plans: listed(doc.plans), members, memberships, debts, checkins, drop_ins });
}

serve_case_copy(fixture_copy(), now_iso);

it('answers the live list of the shared case', async () => {
  const answer = (await desk_view_answer('/gyms/7/attendance/live', {})) as Doc['expected'];
  // The desk's copy of a visit carries no door, and a member's event leaves out drop_in: both are null on the server.
  const events = answer.events.map((event) => ({ door: null, drop_in: null, ...event }));
  expect({ today: answer.today, events }).toEqual(resolved(doc.expected));
});
