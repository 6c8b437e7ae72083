import { describe, expect, it } from 'vitest';
import { can_close, counted_cash, difference_kind, notes_total } from './count';

describe('the count', () => {
  it('adds every banknote and coin by its value, ignoring untouched fields', () => {
    expect(notes_total({ 2000: '2', 100: '3', 50: '' })).toBe(4300);
    expect(notes_total({ 5: '7', 10: '1', 20: '1', 200: '1', 500: '1', 1000: '1' })).toBe(1765);
  });

  it('sends the typed amount, 0 when it is empty', () => {
    expect(counted_cash({ by_notes: false, counts: { 2000: '9' }, amount: '1250.5' })).toBe(1250.5);
    expect(counted_cash({ by_notes: false, counts: {}, amount: ' ' })).toBe(0);
    expect(can_close({ by_notes: false, counts: { 2000: '9' }, amount: '' })).toBe(false);
  });

  it.each([
    [0, 'balanced'],
    [0.004, 'balanced'],
    [-0.009, 'balanced'],
    [-0.01, 'short'],
    [-150, 'short'],
    [0.01, 'over'],
    [200, 'over'],
    [null, 'balanced'],
  ] as const)('reads a difference of %s as %s', (difference, kind) => {
    expect(difference_kind(difference)).toBe(kind);
  });
});
