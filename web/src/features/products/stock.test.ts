import i18n from 'i18next';
import { describe, expect, it } from 'vitest';
import type { Product } from '@/lib/shop/types';
import { product_badges } from '@/components/products/shared-b';
import { adjust_plan, filter_counts, stock_figures } from './stock';
import { in_days, product } from './test-kit';

const t = (key: string, options?: Record<string, unknown>) => (options?.count !== undefined ? `${key}:${options.count}` : key);
const labels = (item: Product) => product_badges(item, t).map((badge) => `${badge.tone} ${badge.label}`);

describe('stock figures', () => {
  it('values a weighed stock by the kilogram and leaves hidden and uncounted products out', () => {
    const figures = stock_figures([
      product({ id: 'nuts', unit: 'kg', stock: 1500, cost_price: 2000, price: 3000 }),
      product({ id: 'bar', stock: 4, cost_price: 150, price: 250 }),
      product({ id: 'towel', stock: 2, cost_price: null, price: 900 }),
      product({ id: 'shaker', stock: null, cost_price: 400, price: 800 }),
      product({ id: 'hidden', stock: 50, cost_price: 100, price: 200, is_active: false }),
    ]);
    expect(figures).toMatchObject({
      products: 4,
      units: 6,
      grams: 1500,
      // 1.5 kg × 2000 + 4 × 150 + 2 × 0
      valueAtCost: 3600,
      // 1.5 kg × 3000 + 4 × 250 + 2 × 900
      valueAtPrice: 7300,
    });
  });

  it('counts what to reorder and what expires over counted active products only', () => {
    const list = [
      product({ id: 'low', stock: 2, low_stock: true }),
      product({ id: 'out', stock: 0, low_stock: true }),
      product({ id: 'out-hidden', stock: 0, is_active: false }),
      product({ id: 'soon', stock: 5, expires_on: in_days(10) }),
      product({ id: 'past', stock: 5, expires_on: in_days(-2) }),
      product({ id: 'later', stock: 5, expires_on: in_days(31) }),
      product({ id: 'empty-soon', stock: 0, expires_on: in_days(10) }),
      product({ id: 'uncounted-soon', stock: null, expires_on: in_days(10) }),
    ];
    expect(stock_figures(list)).toMatchObject({ low: 1, out: 2, expiring: 2 });
    expect(filter_counts(list)).toEqual({ all: 8, low: 1, out: 2, expiring: 2, hidden: 1 });
  });
});

describe('product badges', () => {
  it.each<[string, Partial<Product>, string[]]>([
    ['out of stock beats the expiry', { stock: 0, expires_on: in_days(10) }, ['danger shop.outOfStock']],
    ['low stock, expiring', { stock: 2, low_stock: true, expires_on: in_days(10) }, ['warning shop.lowStock', 'warning shop.expiresIn:10']],
    ['hidden and expired', { is_active: false, stock: 3, expires_on: in_days(-1) }, ['neutral shop.hidden', 'danger shop.expired']],
    ['expiry beyond 30 days', { stock: 3, expires_on: in_days(31) }, []],
    ['expiry without counted stock', { stock: null, expires_on: in_days(3) }, []],
    ['low flag on an empty shelf', { stock: 0, low_stock: true }, ['danger shop.outOfStock']],
  ])('%s', (_name, patch, expected) => {
    expect(labels(product(patch))).toEqual(expected);
  });

  it('reads the day count in the text', async () => {
    await i18n.changeLanguage('en');
    expect(product_badges(product({ stock: 1, expires_on: in_days(10) }), i18n.t).map((b) => b.label)).toEqual(['Expires in 10 days']);
  });
});

describe('adjustment', () => {
  const bars = product({ stock: 5 });
  const nuts = product({ unit: 'kg', stock: 1500 });

  it.each([
    [bars, 'out', '3', { change: -3, after: 2, valid: true, beyondStock: false }],
    [bars, 'in', '3', { change: 3, after: 8, valid: true }],
    [bars, 'out', '5', { change: -5, after: 0, valid: true }],
    [bars, 'out', '6', { change: -6, valid: false, beyondStock: true }],
    [bars, 'out', '1.5', { quantity: null, valid: false }],
    [bars, 'in', '0', { quantity: null, valid: false }],
    [nuts, 'out', '0,25', { change: -250, after: 1250, valid: true }],
    [nuts, 'out', '1,6', { change: -1600, valid: false, beyondStock: true }],
    [nuts, 'in', '0.0004', { quantity: null, valid: false }],
  ] as const)('%#: %s of %j', (item, direction, text, expected) => {
    expect(adjust_plan(item, direction, text)).toMatchObject(expected);
  });
});
