import { describe, expect, it } from 'vitest';
import { best_match, days_until, exact_code_match, text_filter } from './catalog';
import { product } from '@/testing/shop';

const shelf = [
  product({ id: 'bar', name: 'Protein bar chocolate', sku: '6130001' }),
  product({ id: 'whey', name: 'Gold whey-isolate', sku: 'WHEY-2' }),
  product({ id: 'shaker', name: 'Shaker 700 ml', sku: null }),
  product({ id: 'iso', name: 'Isotonic drink', sku: 'ISO' }),
  product({ id: 'shaker2', name: 'Shaker black', sku: null }),
];

describe('best match', () => {
  it.each([
    // "isot" begins "Isotonic drink"; "iso" is also that product's code.
    ['isot', 'iso'],
    ['iso', 'iso'],
    // "late" only sits inside a word of "chocolate" but starts no word anywhere.
    ['late', 'bar'],
    // "choc" starts the third word of the bar: it beats nothing else.
    ['choc', 'bar'],
    // "isol" starts the second word of the whey and is inside no other name.
    ['isol', 'whey'],
    // two names start with "shaker": the earlier product wins the tie.
    ['Shaker', 'shaker'],
    ['shaker black', 'shaker2'],
    // an exact code goes first, whatever the names say, case and spaces aside.
    ['  whey-2 ', 'whey'],
    ['6130001', 'bar'],
    ['', null],
    ['nothing like it', null],
  ])('%j picks %j', (text, id) => {
    expect(best_match(shelf, text)?.id ?? null).toBe(id);
  });

  it('prefers a word that starts with the text over a name that merely contains it', () => {
    const list = [product({ id: 'inside', name: 'Creatine' }), product({ id: 'word', name: 'Pure eatine' })];
    expect(best_match(list, 'eat')?.id).toBe('word');
    const slash = [product({ id: 'inside', name: 'Bottlecap' }), product({ id: 'word', name: 'Gloves/cap' })];
    expect(best_match(slash, 'cap')?.id).toBe('word');
  });

  it('finds a code only when it is the whole code', () => {
    expect(exact_code_match(shelf, 'WHEY')).toBeNull();
    expect(exact_code_match(shelf, 'iso')?.id).toBe('iso');
    expect(exact_code_match(shelf, '   ')).toBeNull();
  });
});

describe('text filter', () => {
  it.each([
    ['', true],
    ['WHEY', true],
    ['y-2', true],
    ['gold', true],
    ['bar', false],
  ])('%j keeps the whey: %s', (text, kept) => {
    expect(text_filter(shelf[1], text)).toBe(kept);
  });
});

describe('days until', () => {
  it.each([
    ['2026-03-10', 0],
    ['2026-03-11', 1],
    ['2026-04-09', 30],
    ['2026-03-09', -1],
    // the spring clock change (a 23-hour day in many zones) still counts as one whole day
    ['2026-03-31', 21],
  ])('%s is %d days from 10 March 2026, 23:30', (date, days) => {
    expect(days_until(date, new Date(2026, 2, 10, 23, 30))).toBe(days);
  });
});
