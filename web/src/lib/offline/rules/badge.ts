/** The highest card number a gate panel's 24-bit store can hold. */
const LOW_24_BITS = 0xffffffn;

const DIGITS = /^\d{1,20}$/;

/**
 * A card number as the gym stores it: blanks removed, leading zeros dropped
 * (one digit stays). Null for none; false when it is not 1 to 20 digits.
 */
export function normalise_badge(value: unknown): string | null | false {
  if (value === null || value === undefined) return null;
  if (typeof value !== 'string' && typeof value !== 'number') return false;
  const text = String(value).replace(/\s+/g, '');
  if (text === '') return null;
  const stripped = /^\d+$/.test(text) ? text.replace(/^0+(?=\d)/, '') : text;
  return DIGITS.test(stripped) ? stripped : false;
}

/**
 * Whether two card numbers name the same card: equal texts, or, both being
 * 1 to 20 digits, the smaller at most 0xFFFFFF, the larger above it and the
 * larger's low 24 bits equal to the smaller (a reader that sends the whole
 * number and a panel that keeps 24 bits see the same card).
 */
export function badge_numbers_match(a: string, b: string): boolean {
  if (a === b) return true;
  if (!DIGITS.test(a) || !DIGITS.test(b)) return false;
  const x = BigInt(a);
  const y = BigInt(b);
  const [small, large] = x <= y ? [x, y] : [y, x];
  return small <= LOW_24_BITS && large > LOW_24_BITS && (large & LOW_24_BITS) === small;
}
