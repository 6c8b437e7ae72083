import { expect, it, vi } from 'vitest';
import {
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
import type { PageAnswer } from './answers';
import type { Row } from './types';

vi.mock('./desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('./changes', () => ({ gym_changes: vi.fn() }));
vi.mock('./visits', () => ({ local_visits: vi.fn() }));

/**
 * The payments list's shared cases (the gym server runs the same file): the
 * fixture becomes a desk copy as the server's export would give it, and the
 * desk view answers GET /payments from it.
 */

type Doc = CaseHead & {
  plans: Row[];
  members: CaseMember[];
  memberships: CaseMembership[];
  drop_ins: CaseDropIn[];
  payments: Array<{
    id: string;
    member: number | null;
    membership_id: string | null;
    drop_in_id: string | null;
    source: string;
    status: string;
    payment_method: string | null;
    amount: number;
    description: string | null;
    at: Relative;
    refunded_at?: Relative;
  }>;
  queries: Array<{ name: string; params: Record<string, unknown>; ids: string[]; current_page: number; last_page: number; total: number; sum?: number }>;
  rows: Record<string, { drop_in_name: string | null; member: { id: string; full_name: string } | null; plan_name: string | null }>;
};

const { doc, at: resolved_at, deep: resolved, now_iso, member_id } = load_case<Doc>('payments-list.json');

function fixture_copy() {
  const members = desk_members(doc.members, resolved);
  const memberships = doc.memberships.map((ms) => desk_membership(ms, member_id, resolved));
  const drop_ins = doc.drop_ins.map((session) => desk_drop_in(session, resolved_at(session.at) as string));
  // As the server's export writes a payment.
  const payments: Row[] = doc.payments.map((p) => ({
    id: p.id,
    gym_member_id: p.member === null ? null : member_id(p.member),
    membership_id: p.membership_id,
    gym_drop_in_id: p.drop_in_id,
    amount: p.amount,
    currency: 'DZD',
    status: p.status,
    payment_method: p.payment_method,
    description: p.description,
    source: p.source,
    paid_at: resolved_at(p.at),
    recorded_by: null,
    refunded_at: p.refunded_at ? resolved_at(p.refunded_at) : null,
    refund_reason: null,
    created_at: resolved_at(p.at),
  }));
  return desk_copy({ gymId: '7', timezone: doc.timezone, plans: listed(doc.plans), members, memberships, drop_ins, payments });
}

serve_case_copy(fixture_copy(), now_iso);

const list = async (params: Record<string, unknown>) => (await desk_view_answer('/gyms/7/payments', params)) as PageAnswer<Row>;

it.each(doc.queries)('answers the shared case: $name', async (query) => {
  const answer = await list(query.params);
  const { current_page, last_page, total } = answer.meta;
  // The whole filtered list's amount, which the payments page shows as collected.
  const sum = query.sum === undefined ? {} : { sum: (answer.meta as { sum?: unknown }).sum };
  expect({ ids: answer.data.map((p) => p.id), current_page, last_page, total, ...sum }).toEqual({
    ids: query.ids,
    current_page: query.current_page,
    last_page: query.last_page,
    total: query.total,
    ...(query.sum === undefined ? {} : { sum: query.sum }),
  });
});

it('shows each payment with its visitor, member and plan as the shared case says', async () => {
  const rows = new Map((await list({ per_page: 100 })).data.map((p) => [String(p.id), p]));
  for (const [id, shown] of Object.entries(doc.rows)) {
    const row = rows.get(id) as Row;
    const member = row.member as Row | null;
    const membership = row.membership as { plan?: { name?: string } | null } | null;
    expect(
      {
        drop_in_name: row.drop_in_name,
        member: member ? { id: member.id, full_name: member.full_name } : null,
        plan_name: membership?.plan?.name ?? null,
      },
      id,
    ).toEqual(shown);
  }
});
