/** The self check-in radius the gym server accepts, in metres. */
export const RADIUS_MIN = 20;
export const RADIUS_MAX = 2000;
export const RADIUS_STEP = 10;

/** The radius typed in the field when it can be saved as it is (a whole number in range), else null. */
export function typed_radius(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  return Number.isInteger(value) && value >= RADIUS_MIN && value <= RADIUS_MAX ? value : null;
}

/** The radius the field takes on leaving it: rounded and brought into range; a missing or zero value is the smallest. */
export function settled_radius(text: string): number {
  const value = Math.round(Number(text));
  if (text.trim() === '' || !Number.isFinite(value) || value === 0) return RADIUS_MIN;
  return Math.min(RADIUS_MAX, Math.max(RADIUS_MIN, value));
}
