import { describe, expect, it } from 'vitest';
import { card_number_from_reader, normalise_card_number } from './card-number';

describe('card_number_from_reader', () => {
  it.each<[string, 'decimal' | 'hex', string | null]>([
    ['123,45678', 'decimal', '8106606'],
    ['255,65535', 'decimal', String(255 * 65536 + 65535)],
    ['256,1', 'decimal', null],
    ['12,65536', 'decimal', null],
    ['0001234567', 'decimal', '1234567'],
    ['  0001234567\n', 'decimal', '1234567'],
    ['000000', 'decimal', '0'],
    ['12345', 'decimal', null],
    ['12345678901234567890', 'decimal', '12345678901234567890'],
    ['123456789012345678901', 'decimal', null],
    ['12 345 678', 'decimal', null],
    ['1A2B3C4D', 'decimal', null],
    ['1A2B3C4D5E', 'hex', '725372254'],
    ['ffffffffffffffff', 'hex', '4294967295'],
    ['00007b', 'hex', '123'],
    ['7b', 'hex', null],
    ['1A2B3C4D5E6F708192', 'hex', null],
    ['12G456', 'hex', null],
  ])('%j (%s) → %s', (text, format, expected) => {
    expect(card_number_from_reader(text, format)).toBe(expected);
  });
});

describe('normalise_card_number', () => {
  it.each<[string, string | null]>([
    [' 00 123 ', '123'],
    ['0000', '0'],
    ['7', '7'],
    ['12345678901234567890', '12345678901234567890'],
    ['123456789012345678901', null],
    ['12a', null],
    ['', null],
  ])('%j → %s', (text, expected) => {
    expect(normalise_card_number(text)).toBe(expected);
  });
});
