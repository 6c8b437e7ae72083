import { DEFAULT_GYM_ZONE, zone_instant } from '@/lib/time-zone';

/**
 * Fingerprint terminals write the time of a scan as their own wall clock,
 * which the gym keeps on its local time. This turns such a time back into an
 * instant.
 */

const WALL_CLOCK = /^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})$/;

/**
 * "YYYY-MM-DD HH:MM:SS" on the gym's clock as ms since 1970, or null for any
 * other form; a missing or unknown zone is the gym's default zone.
 */
export function wall_clock_instant(text: string, zone: string | null | undefined): number | null {
  const parts = WALL_CLOCK.exec(text.trim());
  if (!parts) return null;
  const [year, month, day, hour, minute, second] = parts.slice(1).map(Number);
  const local = Date.UTC(year, month - 1, day, hour, minute, second);
  if (Number.isNaN(local)) return null;
  return zone_instant(local, zone, DEFAULT_GYM_ZONE);
}
