import type { CardReaderFormat } from './settings';

const LOW_32_BITS = (1n << 32n) - 1n;

/**
 * The card number a reader typed, as decimal text, or null. In "hex" the
 * reader types 6 to 16 hexadecimal digits and the card's number is their low
 * 32 bits; in "decimal" either "facility,number" or 6 to 20 digits.
 */
export function card_number_from_reader(text: string, format: CardReaderFormat): string | null {
  const typed = text.trim();
  if (format === 'hex') {
    if (!/^[0-9a-fA-F]{6,16}$/.test(typed)) return null;
    return (BigInt(`0x${typed}`) & LOW_32_BITS).toString();
  }
  const facility = /^(\d{1,3}),(\d{1,5})$/.exec(typed);
  if (facility) {
    const site = Number(facility[1]);
    const card = Number(facility[2]);
    if (site <= 255 && card <= 65535) return String(site * 65536 + card);
  }
  if (/^\d{6,20}$/.test(typed)) return strip_zeros(typed);
  return null;
}

// Digits only ever: a 20-digit number would lose its last digits as a Number.
function strip_zeros(digits: string): string {
  return digits.replace(/^0+(?=\d)/, '');
}

/** A card number typed by hand: white space removed, 1 to 20 digits, leading zeros dropped (one 0 stays). */
export function normalise_card_number(text: string): string | null {
  const digits = text.replace(/\s+/g, '');
  return /^\d{1,20}$/.test(digits) ? strip_zeros(digits) : null;
}

/** Card numbers as readers and panels give them: 1 to 20 digits. */
export const CARD_DIGITS = /^\d{1,20}$/;
/** The part of a long card number that a gate panel keeps. */
export const LOW_24_BITS = 0xffffffn;

/**
 * Equal numbers match; so does a card read as a long number against the
 * 24-bit number a gate panel keeps, and the reverse.
 */
export function badge_numbers_match(a: string, b: string): boolean {
  if (a === b) return true;
  if (!CARD_DIGITS.test(a) || !CARD_DIGITS.test(b)) return false;
  const x = BigInt(a);
  const y = BigInt(b);
  const [small, large] = x < y ? [x, y] : [y, x];
  return small <= LOW_24_BITS && large > LOW_24_BITS && (large & LOW_24_BITS) === small;
}
