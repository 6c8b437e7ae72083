import { describe, expect, it } from 'vitest';
import type { Product } from '@/lib/shop/types';
import { count_items, count_summary, type Counted } from './count';
import { add_to_lines, can_receive, supplier_choice, type ReceiveLine } from './receive';

const piece = { id: 'p1', name: 'Water', sku: null, category: 'drinks', unit: 'piece', price: 50, stock: 10, cost_price: 30, is_active: true } as Product;
const whey = { ...piece, id: 'p2', name: 'Loose whey', unit: 'kg', price: 3000, stock: 2000, cost_price: 2000 } as Product;
const line = (product: Product, quantity: string): ReceiveLine => ({ product, quantity, unit_cost: '', expires_on: '' });

describe('the receive rule', () => {
  it.each([
    ['no line', [], false],
    ['one piece', [line(piece, '1')], true],
    ['0 pieces', [line(piece, '0')], false],
    ['half a piece', [line(piece, '1.5')], false],
    ['empty quantity', [line(piece, '')], false],
    ['1.5 kg', [line(whey, '1,5')], true],
    ['0.001 kg', [line(whey, '0.001')], true],
    ['less than a gram', [line(whey, '0.0004')], false],
    ['one bad line among good ones', [line(piece, '2'), line(whey, 'abc')], false],
  ])('%s → %s', (_, lines, expected) => {
    expect(can_receive(lines)).toBe(expected);
  });
});

describe('supplier_choice', () => {
  const known = [{ id: 's1', name: 'ACME FOOD' }];
  it.each([
    ['acme food ', { supplier_id: 's1', supplier_name: null }],
    ['  Atlas Nutrition ', { supplier_id: null, supplier_name: 'Atlas Nutrition' }],
    ['   ', { supplier_id: null, supplier_name: null }],
  ])('"%s"', (typed, expected) => {
    expect(supplier_choice(known, typed)).toEqual(expected);
  });
});

describe('add_to_lines', () => {
  it('starts a line at 1 with the cost price, then adds 1 kg or 1 piece to it', () => {
    let lines = add_to_lines([], whey);
    expect(lines).toEqual([{ product: whey, quantity: '1', unit_cost: '2000', expires_on: '' }]);
    lines = add_to_lines(add_to_lines([{ ...lines[0], quantity: '0.25' }], whey), piece);
    expect(lines.map((l) => l.quantity)).toEqual(['1.25', '1']);
    expect(add_to_lines([line(piece, 'x')], piece)[0].quantity).toBe('1');
  });
});

describe('count_summary', () => {
  const products = [piece, whey, { ...piece, id: 'p3', name: 'Bar', stock: 4, cost_price: null }] as Counted[];
  it('counts only readable counts ≥ 0 and sums the differences by unit and at cost', () => {
    const counts = { p1: '8', p2: '2.5', p3: '-1' };
    expect(count_summary(products, counts)).toEqual({ counted: 2, all: 3, off: 2, units: -2, grams: 500, value: -60 + 1000 });
    expect(count_items(products, counts)).toEqual([
      { product_id: 'p1', counted: 8 },
      { product_id: 'p2', counted: 2500 },
    ]);
  });
});
