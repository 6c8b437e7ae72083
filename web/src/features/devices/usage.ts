export type UsageLevel = 'normal' | 'warning' | 'danger';

const WARNING_FROM = 0.75;
const DANGER_FROM = 0.9;

/**
 * How full a terminal's fingerprint memory is: the filled share (at most 1)
 * and its level; nothing without a known count and capacity.
 */
export function fingerprint_fill(count: number | null | undefined, capacity: number | null | undefined): { ratio: number; level: UsageLevel } | null {
  if (count === null || count === undefined || !capacity || capacity <= 0) return null;
  const ratio = Math.min(1, Math.max(0, count / capacity));
  const level: UsageLevel = ratio >= DANGER_FROM ? 'danger' : ratio >= WARNING_FROM ? 'warning' : 'normal';
  return { ratio, level };
}
