import { ApiError } from '@/lib/api/error';
import i18n from '@/lib/i18n';
import { wall_clock } from '@/lib/time-zone';
import type { DeskView, Row } from './types';

/**
 * The answer shapes the desk computes from its view of a gym, the same as
 * the gym server's: the members pages, the offline write rules and the
 * check-in list rebuild all read rows through these.
 */

/** Days ahead in which a running membership counts as ending soon. */
export const EXPIRING_DAYS = 7;

const DAY_MS = 86_400_000;

export type Params = Record<string, unknown> | undefined;

export type PageMeta = {
  current_page: number;
  last_page: number;
  per_page: number;
  total: number;
  from: number | null;
  to: number | null;
};

export type PageAnswer<T> = { data: T[]; meta: PageMeta; links: { next: null; prev: null } };

export type MembershipAnswer = Row & {
  sessions_remaining: number | null;
  days_remaining: number;
  is_active: boolean;
  is_upcoming: boolean;
  is_expiring_soon: boolean;
  plan: Row | null;
  group: Row | null;
};

export type MemberAnswer = Row & {
  current_membership: MembershipAnswer | null;
  latest_membership: MembershipAnswer | null;
  balance_due: number;
  last_checkin_at: string | null;
  checkins_count: number;
  pending_sync: boolean;
};

export type DebtsAnswer = { balance_due: number; debts: Row[] };

/** The error of a row this PC's copy does not hold. */
export function not_in_copy(): ApiError {
  return new ApiError(i18n.t('offline.notInCopy'), 404, 'not_found');
}

export function round_cents(value: number): number {
  return Math.round((value + Number.EPSILON * Math.sign(value)) * 100) / 100;
}

/** A money or count column as a number: the server may send decimals as text; anything else counts as 0. */
export function amount(value: unknown): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : 0;
}

/** The calendar date of a date column ("YYYY-MM-DD", also from a full timestamp), or "" without one. */
export function day_of(value: unknown): string {
  return typeof value === 'string' && /^\d{4}-\d{2}-\d{2}/.test(value) ? value.slice(0, 10) : '';
}

/** An instant column in ms since 1970, or null when absent or unreadable. */
export function instant_ms(value: unknown): number | null {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const ms = typeof value === 'number' ? value : Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

/** Newest first by an instant column; rows without one last. */
export function newest_first(rows: Row[], column: string): Row[] {
  return [...rows].sort((a, b) => {
    const x = instant_ms(a[column]);
    const y = instant_ms(b[column]);
    if (x === y) return 0;
    if (x === null) return 1;
    if (y === null) return -1;
    return y - x;
  });
}

function utc_day(date: string): number {
  return Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10)));
}

/** Whole days from one calendar date to another (UTC midnights, so no time zone or clock change moves it). */
export function days_between(from: string, to: string): number {
  return Math.round((utc_day(to) - utc_day(from)) / DAY_MS);
}

/** A calendar date plus whole days. */
export function add_days(date: string, days: number): string {
  return new Date(utc_day(date) + days * DAY_MS).toISOString().slice(0, 10);
}

/** The calendar date ("YYYY-MM-DD") and hour (0-23) of an instant in a time zone. */
export function zone_parts(ms: number, zone: string | null | undefined): { date: string; hour: number } {
  // A missing or unknown zone: the PC's own zone is the best guess left.
  const { date, hour } = wall_clock(ms, zone);
  return { date, hour };
}

export function gym_zone(view: DeskView): string | null {
  const zone = view.mirror.gym?.timezone;
  return typeof zone === 'string' && zone ? zone : null;
}

/** The gym-local date of an instant column, or "" when it has none. */
export function gym_day(view: DeskView, value: unknown): string {
  const ms = instant_ms(value);
  return ms === null ? '' : zone_parts(ms, gym_zone(view)).date;
}

export function is_exhausted(membership: Row): boolean {
  const total = membership.sessions_total;
  return total !== null && total !== undefined && amount(membership.sessions_used) >= amount(total);
}

/** Whether the membership lets its member in on the day. */
export function is_active_on(membership: Row, day: string): boolean {
  const start = day_of(membership.start_date);
  const end = day_of(membership.end_date);
  return membership.status === 'active' && start !== '' && start <= day && end !== '' && day <= end && !is_exhausted(membership);
}

/** The row ending last (the first one on a tie), or null. */
function ending_last(rows: Row[]): Row | null {
  let found: Row | null = null;
  for (const row of rows) {
    if (found === null || day_of(row.end_date) > day_of(found.end_date)) found = row;
  }
  return found;
}

/** Of the member's memberships active today, the one ending last. */
export function current_membership_row(view: DeskView, memberId: string): Row | null {
  return ending_last((view.membershipsOf[memberId] ?? []).filter((m) => is_active_on(m, view.today)));
}

/** Of the member's memberships that are not canceled, the one ending last. */
export function latest_membership_row(view: DeskView, memberId: string): Row | null {
  return ending_last((view.membershipsOf[memberId] ?? []).filter((m) => m.status !== 'canceled'));
}

function row_by_id(rows: Row[], id: unknown): Row | null {
  if (id === null || id === undefined || id === '') return null;
  return rows.find((row) => String(row.id) === String(id)) ?? null;
}

export function plan_of(view: DeskView, id: unknown): Row | null {
  return row_by_id(view.mirror.plans ?? [], id);
}

export function group_of(view: DeskView, id: unknown): Row | null {
  return row_by_id(view.mirror.groups ?? [], id);
}

export function membership_answer(view: DeskView, membership: Row): MembershipAnswer {
  const today = view.today;
  const start = day_of(membership.start_date);
  const end = day_of(membership.end_date);
  const total = membership.sessions_total;
  const active = is_active_on(membership, today);
  return {
    ...membership,
    sessions_remaining: total === null || total === undefined ? null : Math.max(0, amount(total) - amount(membership.sessions_used)),
    days_remaining: end === '' || end < today ? 0 : days_between(today, end),
    is_active: active,
    is_upcoming: membership.status === 'active' && start > today,
    is_expiring_soon: active && end <= add_days(today, EXPIRING_DAYS),
    plan: plan_of(view, membership.plan_id),
    group: group_of(view, membership.group_id),
  };
}

/** What the member's unsettled debts still hold, to the cent. */
export function balance_due(view: DeskView, memberId: string): number {
  let sum = 0;
  for (const debt of view.debtsOf[memberId] ?? []) {
    if (debt.settled_at === null || debt.settled_at === undefined) sum += amount(debt.amount) - amount(debt.paid_amount);
  }
  return round_cents(sum);
}

const is_voided = (checkin: Row) => checkin.is_voided === true || (checkin.voided_at !== null && checkin.voided_at !== undefined);

export function counts_as_visit(checkin: Row): boolean {
  return !is_voided(checkin);
}

/** The member's last visit: the row's own value or a later non-voided check-in of the view. */
export function last_checkin_at(view: DeskView, member: Row): string | null {
  let last = typeof member.last_checkin_at === 'string' ? member.last_checkin_at : null;
  let last_ms = instant_ms(last);
  for (const visit of view.checkinsOf[String(member.id)] ?? []) {
    if (!counts_as_visit(visit)) continue;
    const at = instant_ms(visit.checked_in_at);
    if (at !== null && (last_ms === null || at > last_ms)) {
      last = String(visit.checked_in_at);
      last_ms = at;
    }
  }
  return last;
}

export function member_answer(view: DeskView, member: Row): MemberAnswer {
  const id = String(member.id);
  const current = current_membership_row(view, id);
  const latest = latest_membership_row(view, id);
  const visits = (view.checkinsOf[id] ?? []).filter(counts_as_visit);
  const last = last_checkin_at(view, member);

  // The copy's count already holds the visits the copy carries; only the
  // ones added since (offline changes, this PC's visits) come on top.
  const copied = view.mirror.members[id];
  const counted = copied ? amount(copied.checkins_count) : 0;
  const added = visits.filter((visit) => !view.mirror.checkins[String(visit.id)]).length;

  return {
    ...member,
    current_membership: current ? membership_answer(view, current) : null,
    latest_membership: latest ? membership_answer(view, latest) : null,
    balance_due: balance_due(view, id),
    last_checkin_at: last,
    checkins_count: counted + added,
    pending_sync: view.pendingMembers.has(id),
  };
}

export function debts_answer(view: DeskView, memberId: string): DebtsAnswer {
  // Open debts first, then settled ones, each newest first, as the server answers.
  const debts = newest_first(view.debtsOf[memberId] ?? [], 'created_at');
  const open = debts.filter((debt) => !debt.settled_at);
  return { balance_due: balance_due(view, memberId), debts: [...open, ...debts.filter((debt) => debt.settled_at)] };
}

/** A whole number from a query value, or null when none is given. */
function whole_number(value: unknown): number | null {
  if (value === undefined || value === null || (typeof value === 'string' && value.trim() === '')) return null;
  const n = Number(value);
  return Number.isFinite(n) ? Math.trunc(n) : null;
}

const clamp = (n: number, low: number, high: number) => Math.min(high, Math.max(low, n));

/** One page of rows; a page number or size out of range is brought into range. */
export function paginate<T>(rows: T[], params: Params, defaultPerPage: number): PageAnswer<T> {
  const per_page = clamp(whole_number(params?.per_page) ?? defaultPerPage, 1, 100);
  const total = rows.length;
  const last_page = Math.max(1, Math.ceil(total / per_page));
  const current_page = clamp(whole_number(params?.page) ?? 1, 1, last_page);
  const data = rows.slice((current_page - 1) * per_page, current_page * per_page);
  const from = data.length > 0 ? (current_page - 1) * per_page + 1 : null;
  return {
    data,
    meta: { current_page, last_page, per_page, total, from, to: from === null ? null : from + data.length - 1 },
    links: { next: null, prev: null },
  };
}
