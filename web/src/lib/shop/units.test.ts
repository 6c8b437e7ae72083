import { describe, expect, it } from 'vitest';
import { format_quantity, format_weight, grams_for_amount, line_total, parse_kg, parse_quantity } from './units';

describe('shop units', () => {
  it.each([
    ['1,5', 1500],
    ['1.5', 1500],
    [' 0,25 ', 250],
    ['0.0004', 0],
    ['2', 2000],
    ['', null],
    ['1,5 kg', null],
    ['abc', null],
  ])('reads %j kg as %j g', (text, grams) => {
    expect(parse_kg(text)).toBe(grams);
  });

  it('takes only whole piece counts', () => {
    expect(parse_quantity('3', false)).toBe(3);
    expect(parse_quantity('1.5', false)).toBeNull();
    expect(parse_quantity('1,5', true)).toBe(1500);
  });

  it('sells 333 g for 1000 of a product at 3000 per kg, and charges 999 for them', () => {
    const grams = grams_for_amount(1000, 3000);
    expect(grams).toBe(333);
    expect(line_total(3000, grams, true)).toBe(999);
    expect(grams_for_amount(1000, 0)).toBe(0);
    expect(grams_for_amount(-5, 3000)).toBe(0);
  });

  it('shows grams under a kilogram and kilograms from one', () => {
    expect(format_weight(999)).toBe('999 g');
    expect(format_weight(1000)).toBe('1 kg');
    expect(format_weight(1250)).toBe('1.25 kg');
    expect(format_weight(-1500)).toBe('-1.5 kg');
    expect(format_weight(250, { sign: true })).toBe('+250 g');
    expect(format_quantity(-3, false)).toBe('-3');
    expect(format_quantity(2, false, { sign: true })).toBe('+2');
  });

  it.each([
    [1200, 3, false, 3600],
    [3000, 1500, true, 4500],
    [1999, 333, true, 665.67],
    [0.1, 3, false, 0.3],
    [2.675, 1000, true, 2.68],
  ])('line total of %d × %d (weighed %s) is %d', (price, quantity, weighed, total) => {
    expect(line_total(price, quantity, weighed)).toBe(total);
  });
});
