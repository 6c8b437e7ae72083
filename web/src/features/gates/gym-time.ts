import { gym_local_time } from '@/features/checkin';

/**
 * Fingerprint terminals write the time of a scan as their own wall clock,
 * which the gym keeps on its local time. This turns such a time back into an
 * instant.
 */

const WALL_CLOCK = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/;
const MINUTE_MS = 60_000;

/** The gym-local date and minutes of an instant, read as if they were UTC (ms). */
function local_as_utc(ms: number, zone: string | null | undefined): number {
  const local = gym_local_time(ms, zone);
  const [year, month, day] = local.date.split('-').map(Number);
  return Date.UTC(year, month - 1, day) + local.minutes * MINUTE_MS;
}

/**
 * "YYYY-MM-DD HH:MM:SS" on the gym's clock as ms since 1970, or null for any
 * other form. The fields read as UTC are corrected twice by the zone's offset
 * at the current estimate, which lands on the right side of a daylight-saving
 * change.
 */
export function wall_clock_instant(text: string, zone: string | null | undefined): number | null {
  const parts = WALL_CLOCK.exec(text.trim());
  if (!parts) return null;
  const [year, month, day, hour, minute, second] = parts.slice(1).map(Number);
  const start = Date.UTC(year, month - 1, day, hour, minute, second);
  if (Number.isNaN(start)) return null;
  const start_minute = Math.floor(start / MINUTE_MS) * MINUTE_MS;
  let estimate = start;
  for (let pass = 0; pass < 2; pass += 1) estimate += start_minute - local_as_utc(estimate, zone);
  return estimate;
}
