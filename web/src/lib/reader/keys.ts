/** What a keydown tells the reader: the key's text, its physical place and Shift. */
export type KeyInput = { key: string; code: string; shiftKey: boolean };

// The US character of each punctuation key, without and with Shift: a reader
// set up for a US keyboard types these codes whatever layout the PC uses.
const US_PUNCTUATION: Record<string, [string, string]> = {
  Minus: ['-', '_'],
  Equal: ['=', '+'],
  BracketLeft: ['[', '{'],
  BracketRight: [']', '}'],
  Backslash: ['\\', '|'],
  Semicolon: [';', ':'],
  Quote: ["'", '"'],
  Backquote: ['`', '~'],
  Comma: [',', '<'],
  Period: ['.', '>'],
  Slash: ['/', '?'],
  Space: [' ', ' '],
};

const has_non_ascii = (text: string) => [...text].some((c) => c.codePointAt(0)! >= 0x80);

/**
 * The character a key event types as a US keyboard would, so that a card
 * reader gives the same code on an Arabic or French layout; null for keys
 * that type nothing (Shift, arrows, ...).
 */
export function key_to_char({ key, code, shiftKey }: KeyInput): string | null {
  const chars = [...key];
  if (chars.length === 1) {
    const point = chars[0].codePointAt(0)!;
    if (point >= 0x660 && point <= 0x669) return String(point - 0x660);
    if (point >= 0x6f0 && point <= 0x6f9) return String(point - 0x6f0);
  }
  const numpad = /^Numpad([0-9])$/.exec(code);
  if (numpad) return numpad[1];
  if (chars.length > 1 && !has_non_ascii(key)) return null;
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit && !shiftKey && !/^[0-9]$/.test(key)) return digit[1];
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter && !/^[A-Za-z]$/.test(key)) return shiftKey ? letter[1] : letter[1].toLowerCase();
  if (has_non_ascii(key) && code in US_PUNCTUATION) return US_PUNCTUATION[code][shiftKey ? 1 : 0];
  return chars.length === 1 ? key : null;
}
