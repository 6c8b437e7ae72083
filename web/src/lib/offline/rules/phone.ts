/**
 * A phone number in the international form the gym stores: "0555 12 34 56",
 * "555123456", "00213555123456" and "+213 555 12 34 56" all give
 * "+213555123456" (Algerian numbers without a country code get +213).
 * Null for an empty text or one without digits.
 */
export function normalise_phone(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  const text = String(value).trim();
  const digits = text.replace(/\D+/g, '');
  if (text === '' || digits === '') return null;
  if (text.startsWith('+')) return `+${digits}`;
  if (digits.startsWith('00')) return `+${digits.slice(2)}`;
  if (digits.startsWith('213')) return `+${digits}`;
  if (digits.startsWith('0')) return `+213${digits.slice(1)}`;
  if (digits.length === 9) return `+213${digits}`;
  return `+${digits}`;
}

/** Shorter than this once normalised, a phone number cannot be a real one. */
export const MIN_PHONE_LENGTH = 10;
