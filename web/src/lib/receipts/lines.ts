/** One line of a receipt; a receipt is an ordered list of these. */
export type ReceiptSize = 'sm' | 'md' | 'lg';

export type ReceiptLine =
  | { kind: 'text'; text: string; size: ReceiptSize; center?: boolean; bold?: boolean }
  | { kind: 'pair'; start: string; end: string; size: ReceiptSize; bold?: boolean }
  | { kind: 'gap' }
  | { kind: 'rule' }
  | { kind: 'ruler' };

/** The gym as its receipts show it. */
export type ReceiptGym = {
  name: string;
  address?: string | null;
  city?: string | null;
  phone?: string | null;
  currency: string;
};

const LRI = '\u2066';
const FSI = '\u2068';
const PDI = '\u2069';
export const LRM = '\u200e';

/** Keeps numbers, dates and phone numbers left to right inside Arabic text. */
export function ltr(text: string | number): string {
  return `${LRI}${text}${PDI}`;
}

/**
 * A name or note typed by someone, set in its own direction: "12 rue Khemisti"
 * keeps its number in front in an Arabic receipt.
 */
export function own(text: string): string {
  return `${FSI}${text}${PDI}`;
}

// A number with its group and decimal separators, and a sign written before it.
const NUMBER = /[+-]?\d(?:[\d.,\u00a0\u202f\u066b\u066c ]*\d)?/g;

/** Each number of a formatted text (an amount, a weight) kept left to right; the words around stay in the line's order. */
export function numbers_ltr(text: string): string {
  return text.replace(NUMBER, (number) => ltr(number));
}

/** Puts a sign before the first number of a text made by `numbers_ltr`; a minus with a mark that keeps it there in Arabic. */
export function signed(text: string, sign: '-' | '+'): string {
  return text.replace(LRI, LRI + (sign === '-' ? `${LRM}-` : '+'));
}

/** Drops the direction marks a locale's date format puts in, so the date can be kept left to right as a whole. */
export function without_marks(text: string): string {
  return text.replace(/[\u200e\u200f\u061c]/g, '');
}
