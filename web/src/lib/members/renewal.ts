import type { MembershipSummaryData } from './types';

const is_leap = (year: number) => (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];
const days_in = (year: number, month: number) => (month === 2 && is_leap(year) ? 29 : MONTH_DAYS[month - 1]);
const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/**
 * The calendar day after `end_date` ("YYYY-MM-DD"), where a renewal starts.
 * It is worked out on the date's own numbers, never through a `Date`, so the
 * PC's time zone cannot move it; null for a text that is not a real date.
 */
export function next_start_day(end_date: string | null | undefined): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(end_date ?? '');
  if (!match) return null;
  let year = Number(match[1]);
  let month = Number(match[2]);
  let day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > days_in(year, month)) return null;
  day += 1;
  if (day > days_in(year, month)) {
    day = 1;
    month += 1;
    if (month > 12) {
      month = 1;
      year += 1;
    }
  }
  return `${pad(year, 4)}-${pad(month)}-${pad(day)}`;
}

/** Below this many minutes since the last sale, selling another one is asked first. */
export const SOLD_JUST_NOW_MINUTES = 10;

type Sale = Pick<MembershipSummaryData, 'status' | 'created_at'> | null | undefined;

/**
 * The whole minutes since the newest of these memberships was sold, when
 * that was less than ten minutes ago; null otherwise. Canceled memberships
 * and unreadable creation times do not count.
 */
export function sold_just_now(memberships: Sale[], now: number): number | null {
  let newest: number | null = null;
  for (const membership of memberships) {
    if (!membership || membership.status === 'canceled') continue;
    const at = Date.parse(membership.created_at);
    if (Number.isNaN(at)) continue;
    if (newest === null || at > newest) newest = at;
  }
  if (newest === null) return null;
  const minutes = Math.floor((now - newest) / 60_000);
  return minutes >= 0 && minutes < SOLD_JUST_NOW_MINUTES ? minutes : null;
}
