import { DEFAULT_GYM_ZONE, wall_clock } from '@/lib/time-zone';
import type { GymLocalTime } from './types';

const DAY_MS = 86_400_000;

/** The gym-local date, minutes since midnight and weekday of an instant (ms); a missing or unknown zone is the gym's default zone. */
export function gym_local_time(ms: number, zone: string | null | undefined): GymLocalTime {
  const clock = wall_clock(ms, zone, DEFAULT_GYM_ZONE);
  return { date: clock.date, minutes: clock.hour * 60 + clock.minute, weekday: clock.weekday };
}

/** The UTC midnight of a date (YYYY-MM-DD), in ms. */
export function utc_midnight(date: string): number {
  return Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10)));
}

/** Whole days from one date to another (YYYY-MM-DD). */
export function days_between(from: string, to: string): number {
  return Math.round((utc_midnight(to) - utc_midnight(from)) / DAY_MS);
}
