import { describe, expect, it } from 'vitest';
import { held_quantity, left_to_return, refund_items, refund_value } from './refund';
import { item, order } from './test-kit';

describe('refund_value', () => {
  const two = item({ id: 'a', quantity: 2, unit_price: 1000, total: 2000 });
  const oats = item({ id: 'b', name: 'Oats', unit: 'kg', quantity: 750, unit_price: 1200, total: 900 });

  it.each<{ case: string; sale: Parameters<typeof order>[0]; choice: Record<string, number>; value: number }>([
    { case: 'one of 1000 from a sale discounted 2000 → 1800', sale: { items: [two], subtotal: 2000, discount: 200, total: 1800 }, choice: { a: 1 }, value: 900 },
    { case: 'no discount: the line itself', sale: { items: [two], subtotal: 2000, total: 2000 }, choice: { a: 2 }, value: 2000 },
    { case: 'a sale of 0 gives 0', sale: { items: [two], subtotal: 0, discount: 0, total: 0 }, choice: { a: 1 }, value: 0 },
    { case: 'no subtotal: the total stands for it', sale: { items: [two], subtotal: 0, total: 2000 }, choice: { a: 1 }, value: 1000 },
    { case: 'grams at the price per kg', sale: { items: [oats], subtotal: 900, total: 900 }, choice: { b: 250 }, value: 300 },
    { case: 'rounded to the nearest whole amount', sale: { items: [two], subtotal: 3000, total: 2000 }, choice: { a: 1 }, value: 667 },
    { case: 'nothing chosen', sale: { items: [two], subtotal: 2000, total: 1800 }, choice: {}, value: 0 },
  ])('$case', ({ sale, choice, value }) => {
    expect(refund_value(order(sale), choice)).toBe(value);
  });
});

describe('what can come back', () => {
  const oats = item({ id: 'b', unit: 'kg', quantity: 750, refunded_quantity: 250, unit_price: 1200, total: 900 });

  it.each([
    { wanted: 600, held: 500 },
    { wanted: 500, held: 500 },
    { wanted: 120, held: 120 },
    { wanted: -5, held: 0 },
    { wanted: Number.NaN, held: 0 },
  ])('a 750 g item with 250 g returned holds $wanted g at $held', ({ wanted, held }) => {
    expect(left_to_return(oats)).toBe(500);
    expect(held_quantity(oats, wanted)).toBe(held);
  });

  it('asks only for the items with a quantity chosen', () => {
    const sale = order({ items: [item({ id: 'a', quantity: 2 }), item({ id: 'c' })] });
    expect(refund_items(sale, { a: 2, c: 0 })).toEqual([{ item_id: 'a', quantity: 2 }]);
  });
});
