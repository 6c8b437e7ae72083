import { beforeEach, describe, expect, it } from 'vitest';
import i18n from '@/lib/i18n';
import type { Product } from '@/lib/shop/types';
import { add_quantity, cart_summary, cart_totals, checkout_key, finish_sale, get_cart, reset_carts, set_line_price, set_quantity } from './cart';
import { percent_discount, quick_amounts, sale_request, settle } from './payment';
import { available_grams, grams_of, too_much } from './weight';

const GYM = '4';

function product(patch: Partial<Product> = {}): Product {
  return { id: 'p1', name: 'Whey', sku: null, category: 'supplements', unit: 'piece', price: 1200, stock: null, is_active: true, ...patch };
}

beforeEach(() => reset_carts());

describe('cart totals', () => {
  it('takes 10 % of a 1200 cart as 120 off, leaving 1080', () => {
    const totals = cart_totals({ lines: [{ productId: 'p1', quantity: 1 }], discount: percent_discount(1200, 10) }, [product()]);
    expect(totals).toMatchObject({ subtotal: 1200, discount: 120, total: 1080, count: 1 });
  });

  it('caps a discount above the subtotal at the subtotal', () => {
    const totals = cart_totals({ lines: [{ productId: 'p1', quantity: 1 }], discount: 5000 }, [product()]);
    expect(totals).toMatchObject({ subtotal: 1200, discount: 1200, total: 0 });
  });

  it('drops the lines of hidden and deleted products from the totals and from the sale request', () => {
    const water = product({ id: 'p2', name: 'Water', price: 50 });
    const hidden = product({ id: 'p3', name: 'Bar', price: 300, is_active: false });
    const totals = cart_totals(
      {
        lines: [
          { productId: 'p2', quantity: 2 },
          { productId: 'p3', quantity: 1 },
          { productId: 'gone', quantity: 4 },
        ],
        discount: 0,
      },
      [water, hidden],
    );
    expect(totals).toMatchObject({ subtotal: 100, total: 100, count: 2 });
    const body = sale_request(totals, { member: null, method: 'cash', paidText: '', receivedText: '', note: '' });
    expect(body.items).toEqual([{ product_id: 'p2', quantity: 2 }]);
    expect(body.discount).toBeNull();
  });

  it('prices a weighed line per kg and counts it as one item; a repriced line sends its price', () => {
    const nuts = product({ id: 'n', unit: 'kg', price: 3000 });
    const totals = cart_totals(
      {
        lines: [
          { productId: 'n', quantity: 333 },
          { productId: 'p1', quantity: 2, unitPrice: 1000 },
        ],
        discount: 0,
      },
      [nuts, product()],
    );
    expect(totals).toMatchObject({ subtotal: 2999, count: 3 });
    expect(sale_request(totals, { member: null, method: 'card', paidText: '', receivedText: '', note: ' ' }).items).toEqual([
      { product_id: 'n', quantity: 333 },
      { product_id: 'p1', quantity: 2, unit_price: 1000 },
    ]);
  });
});

describe('the cart summary', () => {
  // Each count takes its own plural form: one product of two pieces is not "1 produits".
  it.each([
    { language: 'fr', pieces: [2], text: '1 produit · 2 articles' },
    { language: 'fr', pieces: [1], text: '1 produit · 1 article' },
    { language: 'fr', pieces: [3, 1, 1], text: '3 produits · 5 articles' },
    { language: 'en', pieces: [2], text: '1 product · 2 items' },
    { language: 'ar', pieces: [2], text: 'منتج واحد · قطعتان' },
  ])('$language, pieces $pieces: "$text"', ({ language, pieces, text }) => {
    const products = pieces.map((_, i) => product({ id: `p${i}` }));
    const lines = pieces.map((quantity, i) => ({ productId: `p${i}`, quantity }));
    expect(cart_summary(i18n.getFixedT(language), cart_totals({ lines, discount: 0 }, products))).toBe(text);
  });
});

describe('cart lines', () => {
  it('never holds more than the counted stock, the unit limit, and drops a line at 0', () => {
    const three = product({ stock: 3 });
    expect([1, 2, 3, 4].map(() => add_quantity(GYM, three, 1))).toEqual([true, true, true, false]);
    expect(get_cart(GYM).lines).toEqual([{ productId: 'p1', quantity: 3 }]);

    const loose = product({ id: 'p2' });
    expect(set_quantity(GYM, loose, 250)).toBe(false);
    expect(get_cart(GYM).lines[1]).toEqual({ productId: 'p2', quantity: 100 });
    set_quantity(GYM, loose, 0);
    expect(get_cart(GYM).lines.map((line) => line.productId)).toEqual(['p1']);
  });

  it('forgets the override when the catalogue price is typed back', () => {
    const whey = product();
    add_quantity(GYM, whey, 1);
    set_line_price(GYM, whey, 900);
    expect(get_cart(GYM).lines[0].unitPrice).toBe(900);
    set_line_price(GYM, whey, 1200);
    expect(get_cart(GYM).lines[0]).toEqual({ productId: 'p1', quantity: 1 });
  });

  it('keeps the last sale until the next addition', () => {
    finish_sale(GYM, { order: { number: 12 } as never, change: 300 });
    expect(get_cart(GYM).last?.change).toBe(300);
    add_quantity(GYM, product(), 1);
    expect(get_cart(GYM).last).toBeNull();
  });

  it('keeps one idempotency key while the request is unchanged and takes a new one when it changes', () => {
    let made = 0;
    const next = () => `key-${++made}`;
    const body = { items: [{ product_id: 'p1', quantity: 1 }], discount: null };
    expect(checkout_key(GYM, body, next)).toBe('key-1');
    expect(checkout_key(GYM, { ...body }, next)).toBe('key-1');
    expect(checkout_key(GYM, { ...body, discount: 100 }, next)).toBe('key-2');
    finish_sale(GYM, { order: { number: 1 } as never, change: 0 });
    expect(checkout_key(GYM, body, next)).toBe('key-3');
  });
});

describe('payment sums', () => {
  it.each([
    [1250, [1250, 1300, 1500, 2000, 5000]],
    [2000, [2000, 2100, 2500, 3000, 4000]],
    [90, [90, 100, 500, 1000, 2000]],
    [0, []],
  ])('offers quick amounts for %d', (due, amounts) => {
    expect(quick_amounts(due)).toEqual(amounts);
  });

  it('lets a member pay part now and leaves the rest as debt; a bad number pays nothing', () => {
    expect(settle(2000, true, '500', false, '')).toMatchObject({ paid: 500, rest: 1500 });
    expect(settle(2000, true, '', false, '')).toMatchObject({ paid: 2000, rest: 0 });
    expect(settle(2000, true, 'abc', false, '')).toMatchObject({ paid: 0, rest: 2000 });
    expect(settle(2000, true, '9000', false, '')).toMatchObject({ paid: 2000, rest: 0 });
    expect(settle(2000, false, '500', false, '')).toMatchObject({ paid: 2000, rest: 0 });
  });

  it('gives change on cash above the amount paid and counts what is missing below it', () => {
    expect(settle(1250, false, '', true, '2000')).toMatchObject({ received: 2000, change: 750, missing: 0 });
    expect(settle(1250, false, '', true, '1000')).toMatchObject({ received: 1000, change: 0, missing: 250 });
    expect(settle(2000, true, '500', true, '1000')).toMatchObject({ paid: 500, change: 500 });
    expect(settle(1250, false, '', true, '')).toMatchObject({ received: null, change: 0, missing: 0 });
  });
});

describe('the weight asked for', () => {
  it.each([
    ['amount', '1000', 3000, 333],
    ['amount', '1000', 0, 0],
    ['weight', '250,6', 3000, 251],
    ['weight', '-5', 3000, 0],
    ['weight', 'x', 3000, 0],
  ] as const)('%s %s at %d/kg is %d g', (mode, text, price, grams) => {
    expect(grams_of(mode, text, price)).toBe(grams);
  });

  it('refuses more than the shelf holds beyond the cart, and more than 100 kg when stock is not counted', () => {
    expect(available_grams(1500, 1000, true)).toBe(500);
    expect(available_grams(1500, 1000, false)).toBe(1500);
    expect(too_much(501, available_grams(1500, 1000, true))).toBe(true);
    expect(too_much(500, available_grams(1500, 1000, true))).toBe(false);
    expect(too_much(100_001, available_grams(null, 0, true))).toBe(true);
  });
});
