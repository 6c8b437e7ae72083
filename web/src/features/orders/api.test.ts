import { describe, expect, it } from 'vitest';
import { write_key } from './api';

describe('write_key', () => {
  it('keeps the key while the request is the same and takes a new one when it changes', () => {
    let n = 0;
    const make = () => `k${++n}`;
    const held = { current: null };
    expect(write_key(held, { amount_paid: null, payment_method: 'cash' }, make)).toBe('k1');
    expect(write_key(held, { amount_paid: null, payment_method: 'cash' }, make)).toBe('k1');
    expect(write_key(held, { amount_paid: 1000, payment_method: 'cash' }, make)).toBe('k2');
  });
});
