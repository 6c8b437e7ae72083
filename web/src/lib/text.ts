/**
 * The blanks around what is scanned or typed at the door (a scanned text, a
 * check-in code, a card number): Unicode white space, the byte-order mark
 * some scanners send first, and the zero-width characters (U+200B, U+200C,
 * U+200D, U+2060). The gym server trims the same characters, so that both
 * read a code alike. (String.prototype.trim misses U+0085 and the
 * zero-width characters.)
 */
const BLANKS = '\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200d\\u2028\\u2029\\u202f\\u205f\\u2060\\u3000\\ufeff';

const AT_EDGES = new RegExp(`^[${BLANKS}]+|[${BLANKS}]+$`, 'g');
const ANYWHERE = new RegExp(`[${BLANKS}]+`, 'g');

/** The text without blanks at either end. */
export function trim_blanks(text: string): string {
  return text.replace(AT_EDGES, '');
}

/** The text without any blank (a card number typed in groups). */
export function strip_blanks(text: string): string {
  return text.replace(ANYWHERE, '');
}
