/**
 * Wall-clock time in a named time zone (a gym's, or this PC's own), read
 * through the browser's time-zone data, and back from a wall-clock time to
 * the instant it stands for.
 */

/** The zone of a gym that names none (or one this browser does not know). */
export const DEFAULT_GYM_ZONE = 'Africa/Algiers';

/** What a clock in the zone shows at an instant; weekday 0 is Sunday. */
export type WallClock = {
  date: string;
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
  weekday: number;
};

const WEEKDAYS: Record<string, number> = { Sun: 0, Mon: 1, Tue: 2, Wed: 3, Thu: 4, Fri: 5, Sat: 6 };
const formats = new Map<string, Intl.DateTimeFormat | null>();

/** One formatter per zone ("" is this PC's own zone); null for a zone the browser does not know. */
function zone_format(zone: string): Intl.DateTimeFormat | null {
  if (!formats.has(zone)) {
    let format: Intl.DateTimeFormat | null;
    try {
      format = new Intl.DateTimeFormat('en-US', {
        timeZone: zone || undefined,
        hourCycle: 'h23',
        year: 'numeric',
        month: '2-digit',
        day: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
        second: '2-digit',
        weekday: 'short',
      });
    } catch {
      format = null;
    }
    formats.set(zone, format);
  }
  return formats.get(zone) ?? null;
}

/**
 * The wall clock of an instant (ms) in a zone. A missing or unknown zone is
 * read in `fallback`, and this PC's own zone is the last resort.
 */
export function wall_clock(ms: number, zone: string | null | undefined, fallback = ''): WallClock {
  const format = (zone ? zone_format(zone) : null) ?? zone_format(fallback) ?? zone_format('')!;
  const parts: Record<string, string> = {};
  for (const part of format.formatToParts(new Date(ms))) parts[part.type] = part.value;
  return {
    date: `${parts.year}-${parts.month}-${parts.day}`,
    year: Number(parts.year),
    month: Number(parts.month),
    day: Number(parts.day),
    // Some engines still write midnight as 24 with h23.
    hour: Number(parts.hour) % 24,
    minute: Number(parts.minute),
    second: Number(parts.second),
    weekday: WEEKDAYS[parts.weekday] ?? 0,
  };
}

/** The zone's wall clock at an instant, with its fields read as if they were UTC (ms, the instant's own milliseconds kept). */
function local_as_utc(ms: number, zone: string | null | undefined, fallback: string): number {
  const clock = wall_clock(ms, zone, fallback);
  return Date.UTC(clock.year, clock.month - 1, clock.day, clock.hour, clock.minute, clock.second) + (((ms % 1000) + 1000) % 1000);
}

/**
 * The instant (ms) at which the zone's clock shows a wall-clock time, given
 * as its fields read as UTC (`Date.UTC(year, month - 1, day, …)`). The
 * estimate is corrected twice by the zone's offset at the estimate so far,
 * which lands on the right side of a daylight-saving change. Missing or
 * unknown zones as in `wall_clock`.
 */
export function zone_instant(local_ms: number, zone: string | null | undefined, fallback = ''): number {
  let estimate = local_ms;
  for (let pass = 0; pass < 2; pass += 1) estimate += local_ms - local_as_utc(estimate, zone, fallback);
  return estimate;
}
