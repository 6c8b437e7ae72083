import { expect, it, vi } from 'vitest';
import {
  desk_checkin,
  desk_drop_in,
  desk_members,
  load_case,
  serve_case_copy,
  type CaseDropIn,
  type CaseHead,
  type CaseMember,
  type Relative,
} from './case-copy.test-kit';
import { desk_view_answer } from './desk-view';
import { desk_copy } from './desk-view.test-kit';
import type { Row } from './types';

vi.mock('./desk-copy', () => ({ load_desk_copy: vi.fn() }));
vi.mock('./changes', () => ({ gym_changes: vi.fn() }));
vi.mock('./visits', () => ({ local_visits: vi.fn() }));

/**
 * The attendance day's shared case (the gym server runs the same file): the
 * fixture becomes a desk copy as the server's export would give it, and the
 * desk view answers GET /attendance?date= from it.
 */

type Doc = CaseHead & {
  date: Relative;
  members: CaseMember[];
  checkins: Array<{ id: string; member: number; at: Relative; method: string; voided?: boolean; void_reason?: string | null }>;
  drop_ins: CaseDropIn[];
  expected: {
    date: Relative;
    summary: Record<string, unknown>;
    checkins: Array<Record<string, unknown>>;
    drop_ins: Array<{ id: string; occurred_at: Relative; canceled: boolean }>;
    device_alerts: unknown[];
  };
};

const { doc, at: resolve, deep: resolved, now_iso, member_id } = load_case<Doc>('attendance-day.json');

function fixture_copy() {
  const members = desk_members(doc.members, resolved, { photo: null });
  const checkins: Row[] = doc.checkins.map((visit) => ({
    ...desk_checkin({ id: visit.id, member_id: member_id(visit.member), at: resolve(visit.at) as string, method: visit.method, voided: visit.voided }),
    section_id: null,
    void_reason: visit.void_reason ?? null,
  }));
  const drop_ins = doc.drop_ins.map((session) => desk_drop_in(session, resolve(session.at) as string, { listed_price: null }));
  return desk_copy({ gymId: '7', timezone: doc.timezone, members, checkins, drop_ins });
}

serve_case_copy(fixture_copy(), now_iso);

it('answers the attendance day of the shared case', async () => {
  const answer = (await desk_view_answer('/gyms/7/attendance', { date: resolve(doc.date) })) as {
    date: string;
    summary: Record<string, unknown>;
    checkins: Row[];
    drop_ins: Row[];
    device_alerts: unknown[];
  };
  const fields = Object.keys(doc.expected.checkins[0]);
  expect({
    date: answer.date,
    summary: answer.summary,
    checkins: answer.checkins.map((row) => Object.fromEntries(fields.map((field) => [field, row[field]]))),
    drop_ins: answer.drop_ins.map((row) => ({ id: row.id, occurred_at: row.occurred_at, canceled: row.canceled_at !== null })),
    // The desk's copy holds no terminal alerts.
    device_alerts: answer.device_alerts,
  }).toEqual(resolved(doc.expected));
});
