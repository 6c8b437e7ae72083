import { describe, expect, it } from 'vitest';
import { key_to_char, type KeyInput } from './keys';

const key = (k: string, code: string, shiftKey = false): KeyInput => ({ key: k, code, shiftKey });

describe('key_to_char', () => {
  it.each<[string, KeyInput, string | null]>([
    ['Arabic-Indic digit', key('٣', 'Digit3'), '3'],
    ['Extended Arabic-Indic digit', key('۷', 'Digit7'), '7'],
    ['numpad digit', key('5', 'Numpad5'), '5'],
    ['numpad without Num Lock', key('End', 'Numpad1'), '1'],
    ['named key', key('Shift', 'ShiftLeft'), null],
    ['arrow', key('ArrowLeft', 'ArrowLeft'), null],
    ['French digit row', key('&', 'Digit1'), '1'],
    ['French digit row with Shift types the digit key itself', key('1', 'Digit1', true), '1'],
    ['digit row sign with Shift stays itself', key('!', 'Digit1', true), '!'],
    ['Arabic letter on KeyA', key('ش', 'KeyA'), 'a'],
    ['Arabic letter on KeyB with Shift', key('لا', 'KeyB', true), 'B'],
    ['Latin letter keeps its own case', key('q', 'KeyA'), 'q'],
    ['Arabic comma on the Comma key', key('،', 'Comma'), ','],
    ['Arabic key on Semicolon with Shift', key('ك', 'Semicolon', true), ':'],
    ['non-Latin sign on Quote', key('ط', 'Quote'), "'"],
    ['non-Latin sign on Backslash with Shift', key('|', 'Backslash', true), '|'],
    ['plain character', key('-', 'Minus'), '-'],
    ['space', key(' ', 'Space'), ' '],
    ['unknown non-Latin key elsewhere', key('é', 'IntlBackslash'), 'é'],
    ['dead key', key('Dead', 'BracketLeft'), null],
  ])('%s', (_name, input, expected) => {
    expect(key_to_char(input)).toBe(expected);
  });

  it('an Arabic layout types the same code as a US layout', () => {
    const us = [key('1', 'Digit1'), key('2', 'Digit2'), key('a', 'KeyA'), key('B', 'KeyB', true), key(',', 'Comma'), key('9', 'Digit9')];
    const arabic = [key('١', 'Digit1'), key('٢', 'Digit2'), key('ش', 'KeyA'), key('لا', 'KeyB', true), key('،', 'Comma'), key('٩', 'Digit9')];
    expect(arabic.map(key_to_char).join('')).toBe(us.map(key_to_char).join(''));
    expect(us.map(key_to_char).join('')).toBe('12aB,9');
  });
});
