import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, beforeEach, vi } from 'vitest';
import { gym_changes } from './changes';
import { load_desk_copy } from './desk-copy';
import { forget_desk_view } from './desk-view';
import { local_instant, plus_days } from './desk-view.test-kit';
import type { DeskCopy, Row } from './types';
import { local_visits } from './visits';

/**
 * Helpers for the cases of tests/cases/*.json that the gym server runs too:
 * reading a file, resolving its relative dates, building the rows a desk copy
 * keeps, and serving the copy to the desk view. The test file itself mocks
 * './desk-copy', './changes' and './visits' (vi.mock only reaches the file it
 * is written in).
 */

/** A date written relative to the case's `today`; with a time, an instant in the gym's zone. */
export type Relative = { days: number; time?: string };

/** What every case file starts with: its day, the gym's zone and the clock. */
export type CaseHead = {
  today: string;
  timezone: string;
  /** The gym's local time of the tests; noon without one. */
  now_time?: string;
};

/** A member of a case file, by number; a binned one is in the bin. */
export type CaseMember = Row & { binned?: boolean; created_at: Relative };
/** A subscription of a case file, of the member with that number. */
export type CaseMembership = Row & { member: number };
/** A single session of a case file, sold at `at`. */
export type CaseDropIn = { id: string; type_name: string; name: string | null; amount: number; at: Relative; canceled?: boolean };

export function read_case<T>(file: string): T {
  return JSON.parse(readFileSync(resolve(__dirname, '../../../../tests/cases', file), 'utf8')) as T;
}

const is_relative = (value: unknown): value is Relative => typeof value === 'object' && value !== null && !Array.isArray(value) && 'days' in value;

/** Resolvers of a case's relative dates: `at` for one value, `deep` for a value at any depth. */
export function case_dates(today: string, timezone: string) {
  const at = (value: unknown): unknown => {
    if (!is_relative(value)) return value;
    const date = plus_days(today, value.days);
    return value.time ? local_instant(date, value.time, timezone) : date;
  };
  const deep = (value: unknown): unknown => {
    if (is_relative(value)) return at(value);
    if (Array.isArray(value)) return value.map(deep);
    if (value !== null && typeof value === 'object') {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, deep(v)]));
    }
    return value;
  };
  return { at, deep };
}

/**
 * Reads a case file with what its tests resolve from it: `at` and `deep` for
 * its relative dates, `now_iso` for the clock, `member_id` for a member's
 * number.
 */
export function load_case<T extends CaseHead & { members: Row[] }>(file: string) {
  const doc = read_case<T>(file);
  const { at, deep } = case_dates(doc.today, doc.timezone);
  const now_iso = local_instant(doc.today, doc.now_time ?? '12:00', doc.timezone);
  const ids = new Map(doc.members.map((m) => [Number(m.member_number), String(m.id)]));
  const member_id = (member_number: number) => ids.get(member_number) as string;
  return { doc, at, deep, now_iso, member_id };
}

/**
 * The members of the file as the desk copy keeps them, dates resolved by
 * `deep`, with `extra` fields. The bin's members are not in the copy (their
 * visits and payments are).
 */
export function desk_members(members: CaseMember[], deep: (value: unknown) => unknown, extra: Record<string, unknown> = {}): Row[] {
  return members
    .filter((m) => !m.binned)
    .map(({ binned: _binned, ...m }) => ({
      ...(deep(m) as Row),
      ...extra,
      card_code: `TSTC${String(m.member_number).padStart(8, '0')}`,
      joined_at: deep(m.created_at),
      last_checkin_at: null,
      checkins_count: 0,
      has_app: false,
    }));
}

/** A subscription of the file as the desk copy keeps it: 3,000 paid in full unless the file says otherwise. */
export function desk_membership({ member, ...ms }: CaseMembership, member_id: (n: number) => string, deep: (value: unknown) => unknown): Row {
  return { group_id: null, price: 3000, amount_paid: 3000, ...(deep(ms) as Row), gym_member_id: member_id(member) };
}

/** A single session as the desk copy keeps it, sold at `at`; a canceled one was canceled then. */
export function desk_drop_in(session: Omit<CaseDropIn, 'at'>, at: string, extra: Record<string, unknown> = {}): Row {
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
    ...extra,
  };
}

/** A visit as the desk copy keeps it. */
export function desk_checkin(visit: { id: string; member_id: string; at: string; method: string; voided?: boolean }): Row {
  return {
    id: visit.id,
    gym_member_id: visit.member_id,
    membership_id: null,
    checked_in_at: visit.at,
    method: visit.method,
    method_label: '',
    is_voided: visit.voided === true,
    voided_at: visit.voided ? visit.at : null,
    void_reason: null,
    recorded_by: null,
  };
}

/** A debt as the desk copy keeps it; a settled one was settled at `now_iso`. */
export function desk_debt(id: string, member_id: string, debt: { amount: number; paid_amount: number; settled: boolean }, now_iso: string): Row {
  return {
    id,
    gym_member_id: member_id,
    amount: debt.amount,
    paid_amount: debt.paid_amount,
    remaining: debt.amount - debt.paid_amount,
    membership: null,
    settled_at: debt.settled ? now_iso : null,
    created_at: now_iso,
  };
}

/** Plans and groups as the desk lists them: active, not deleted, in the file's order. */
export const listed = (rows: Row[] = []): Row[] => rows.map((row, i) => ({ deleted: false, is_active: true, sort_order: i, ...row }));

/** Every test of the file: the clock at `now_iso`, the desk view answering from `copy` alone. */
export function serve_case_copy(copy: DeskCopy, now_iso: string): void {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(now_iso));
    forget_desk_view();
    vi.mocked(load_desk_copy).mockResolvedValue(copy);
    vi.mocked(gym_changes).mockResolvedValue([]);
    vi.mocked(local_visits).mockResolvedValue([]);
  });

  afterEach(() => {
    vi.useRealTimers();
  });
}
