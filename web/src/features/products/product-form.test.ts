import { describe, expect, it } from 'vitest';
import { awaits_recount, can_save, change_unit, initial_form, parse_presets, product_body, product_form_data } from './product-form';
import { product } from './test-kit';

const entries = (form: FormData) => [...form.entries()].map(([key, value]) => [key, typeof value === 'string' ? value : `file:${value.name}`]);

describe('quick weights', () => {
  it.each([
    ['500, 250;250 0 200000 30', [30, 250, 500]],
    ['', []],
    ['1,2,3,4,5,6,7,8', [1, 2, 3, 4, 5, 6]],
    ['12.5, 100000, 100001, -5, abc', [100000]],
  ])('%j → %j', (text, grams) => {
    expect(parse_presets(text)).toEqual(grams);
  });
});

describe('product form', () => {
  it('starts a new product with its scanned code, counted stock and visibility', () => {
    expect(initial_form(null, '6130001')).toMatchObject({ sku: '6130001', category: 'supplements', unit: 'piece', track: true, visible: true, stock: '' });
    const nuts = product({ unit: 'kg', stock: 1500, low_stock_at: 250, weight_presets: [100, 250], sku: 'NUT' });
    expect(initial_form(nuts, 'ignored')).toMatchObject({ sku: 'NUT', stock: '1.5', lowAt: '0.25', presets: '100, 250', track: true });
    expect(initial_form(product({ stock: null })).track).toBe(false);
  });

  it('sends a weighed product as multipart fields, presets by index and empties for nulls', () => {
    const values = {
      ...initial_form(null),
      name: '  Mixed nuts ',
      sku: '  ',
      unit: 'kg' as const,
      presets: '500 250',
      price: '3000',
      cost: '',
      stock: '1,5',
      lowAt: '',
      description: ' ',
    };
    const image = new File(['x'], 'nuts.jpg', { type: 'image/jpeg' });
    expect(entries(product_form_data(product_body(values), { image }))).toEqual([
      ['name', 'Mixed nuts'],
      ['category', 'supplements'],
      ['unit', 'kg'],
      ['weight_presets[0]', '250'],
      ['weight_presets[1]', '500'],
      ['price', '3000'],
      ['stock', '1500'],
      ['description', ''],
      ['is_active', '1'],
      ['sku', ''],
      ['cost_price', ''],
      ['low_stock_at', ''],
      ['expires_on', ''],
      ['image', 'file:nuts.jpg'],
    ]);
  });

  it('drops quick weights of a piece product, empties an uncounted stock and can remove the photo', () => {
    const values = { ...initial_form(product({ stock: 4, low_stock_at: 2 })), presets: '250', track: false, visible: false, cost: '150', expiresOn: '2027-01-31' };
    const body = product_body(values);
    expect(body).toMatchObject({ weight_presets: [], stock: null, low_stock_at: null, cost_price: 150, expires_on: '2027-01-31', is_active: false });
    const form = product_form_data(body, { removeImage: true });
    expect(form.getAll('weight_presets')).toEqual(['']);
    expect(form.get('stock')).toBe('');
    expect(form.get('is_active')).toBe('0');
    expect(form.get('remove_image')).toBe('1');
    expect(form.has('image')).toBe(false);
  });

  it('asks for the stock again after the unit of a counted product changed', () => {
    const bars = product({ stock: 12, low_stock_at: 3 });
    const start = initial_form(bars);
    const by_weight = change_unit(start, 'kg', bars);
    expect(by_weight).toMatchObject({ unit: 'kg', stock: '', lowAt: '' });
    expect(awaits_recount(by_weight, bars)).toBe(true);
    expect(can_save(by_weight, bars)).toBe(false);

    const counted = { ...by_weight, stock: '2,5' };
    expect(can_save(counted, bars)).toBe(true);
    expect(product_body(counted).stock).toBe(2500);

    // back to the saved unit: the saved figures return
    expect(change_unit(by_weight, 'piece', bars)).toMatchObject({ stock: '12', lowAt: '3' });
    // a product that was never counted, or a new one, just changes unit
    expect(awaits_recount(change_unit(initial_form(null), 'kg', null), null)).toBe(false);
  });

  it.each([
    [{ name: ' ' }, false],
    [{ price: '' }, false],
    [{ price: '-1' }, false],
    [{ stock: '1.5' }, false],
    [{ stock: '' }, true],
    [{ lowAt: '-2' }, false],
    [{ lowAt: 'x', track: false }, true],
  ])('with %j saving is allowed: %s', (patch, allowed) => {
    expect(can_save({ ...initial_form(null), name: 'Bar', price: '250', ...patch }, null)).toBe(allowed);
  });
});
