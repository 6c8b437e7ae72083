const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;

/**
 * When the server deletes a bin entry for good: within the hour when less
 * than an hour is left (or the time has passed), else in whole days rounded up.
 */
export function purge_countdown(purge_at: string | null, now: number = Date.now()): { soon: true } | { soon: false; days: number } {
  const at = purge_at ? Date.parse(purge_at) : Number.NaN;
  if (Number.isNaN(at)) return { soon: true };
  const left = at - now;
  if (left < HOUR_MS) return { soon: true };
  return { soon: false, days: Math.ceil(left / DAY_MS) };
}
