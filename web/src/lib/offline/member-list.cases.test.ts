import { describe, expect, it, vi } from 'vitest';
import type { PageAnswer } from './answers';
import { desk_checkin, desk_debt, listed, load_case, serve_case_copy, type CaseHead, type Relative } from './case-copy.test-kit';
import { desk_view_answer } from './desk-view';
import { desk_copy } from './desk-view.test-kit';
import type { Row } from './types';

vi.mock('./desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('./changes', () => ({ gym_changes: vi.fn() }));
vi.mock('./visits', () => ({ local_visits: vi.fn() }));

/**
 * The members list's shared cases (the gym server runs the same file): the
 * fixture becomes a desk copy as the server's export would give it, and
 * every query is answered by the desk view.
 */

type Doc = CaseHead & {
  plans: Row[];
  groups?: Row[];
  members: Array<Row & { binned?: boolean; created_at?: Relative; card_code: string | null }>;
  memberships: Array<Row & { member: number }>;
  debts: Array<{ member: number; amount: number; paid_amount: number; settled: boolean }>;
  checkins: Array<{ member: number; at: Relative; voided?: boolean }>;
  cases: Array<{ name: string; query: Record<string, unknown>; expected: number[]; meta?: Record<string, unknown> }>;
  rows: Array<{ member_number: number; row: Record<string, unknown> }>;
};

const { doc, at: resolve_value, now_iso, member_id: id_of } = load_case<Doc>('member-list.json');

/**
 * Where the desk's offline list answers otherwise than the file expects:
 * case name → the meta fields the desk answers instead. The server's list
 * pages by 20 by default; the desk's offline list pages by 25.
 */
const DESK_ANSWERS: Record<string, Record<string, unknown>> = {
  'pages: an empty list has one empty page': { per_page: 25 },
};

const GYM = '7';

function fixture_copy() {
  const checkins: Row[] = doc.checkins.map((visit, i) =>
    desk_checkin({ id: `c-${i + 1}`, member_id: id_of(visit.member), at: resolve_value(visit.at) as string, method: 'manual', voided: visit.voided }),
  );
  // What recording a visit keeps on the member: the last one and the count.
  const visits_of = (id: string) => checkins.filter((c) => c.gym_member_id === id && !c.is_voided);
  const members: Row[] = doc.members
    .filter((m) => !m.binned)
    .map((m) => {
      const visits = visits_of(String(m.id));
      const last =
        visits
          .map((v) => String(v.checked_in_at))
          .sort()
          .at(-1) ?? null;
      const { binned: _binned, ...fields } = m;
      return {
        ...Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, resolve_value(v)])),
        id: String(m.id),
        card_code: m.card_code ?? `TSTC${String(m.member_number).padStart(8, '0')}`,
        created_at: m.created_at ? resolve_value(m.created_at) : now_iso,
        joined_at: m.created_at ? resolve_value(m.created_at) : now_iso,
        last_checkin_at: last,
        checkins_count: visits.length,
        has_app: false,
      };
    });
  const memberships: Row[] = doc.memberships.map((ms) => {
    const { member, ...fields } = ms;
    return {
      group_id: null,
      price: 3000,
      amount_paid: 3000,
      ...Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, resolve_value(v)])),
      id: String(ms.id),
      gym_member_id: id_of(member),
    };
  });
  const debts: Row[] = doc.debts.map((debt, i) => desk_debt(`d-${i + 1}`, id_of(debt.member), debt, now_iso));
  return desk_copy({
    gymId: GYM,
    timezone: doc.timezone,
    plans: listed(doc.plans),
    groups: listed(doc.groups),
    members,
    memberships,
    checkins,
    debts,
  });
}

/** Each expected field (at any depth) has its value in the answer; instants compare as instants. */
function expect_subset(expected: Record<string, unknown>, actual: Record<string, unknown>, where: string): void {
  for (const [key, raw] of Object.entries(expected)) {
    const value = resolve_value(raw);
    expect(actual, `${where}: ${key}`).toHaveProperty([key]);
    const got = actual[key];
    if (value !== null && typeof value === 'object' && !Array.isArray(value) && got !== null && typeof got === 'object') {
      expect_subset(value as Record<string, unknown>, got as Record<string, unknown>, `${where}.${key}`);
    } else if (typeof value === 'string' && /T\d{2}:\d{2}/.test(value)) {
      expect(Date.parse(String(got)), `${where}: ${key}`).toBe(Date.parse(value));
    } else {
      expect(got, `${where}: ${key}`).toEqual(value);
    }
  }
}

serve_case_copy(fixture_copy(), now_iso);

const list = async (query: Record<string, unknown>) => (await desk_view_answer(`/gyms/${GYM}/members`, query)) as PageAnswer<Row>;

describe('the members list cases', () => {
  it.each(doc.cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const query = Object.fromEntries(Object.entries(c.query).map(([k, v]) => [k, resolve_value(v)]));
    const answer = await list(query);
    expect(answer.data.map((row) => row.member_number)).toEqual(c.expected);
    if (c.meta) expect(answer.meta).toEqual({ ...c.meta, ...DESK_ANSWERS[c.name] });
    else expect(answer.meta.total).toBe(c.expected.length);
  });

  it('answers the rows the cases describe', async () => {
    const answer = await list({ per_page: 100 });
    const rows = new Map(answer.data.map((row) => [Number(row.member_number), row]));
    for (const expected of doc.rows) {
      const row = rows.get(expected.member_number);
      expect(row, `#${expected.member_number}`).toBeDefined();
      expect_subset(expected.row, row as Record<string, unknown>, `#${expected.member_number}`);
    }
  });

  it('answers the list under attendance the same way', async () => {
    const answer = (await desk_view_answer(`/gyms/${GYM}/attendance/members`, { sort: 'number' })) as PageAnswer<Row>;
    expect(answer.data.map((row) => row.member_number)).toEqual(doc.cases.find((c) => c.name === 'sort number')?.expected);
  });
});
