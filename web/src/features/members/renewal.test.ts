import { afterEach, describe, expect, it } from 'vitest';
import { next_start_day, sold_just_now } from '@/lib/members/renewal';

describe('the day a renewal starts', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  // UTC+14 and UTC−11: a date read as a local midnight and written back in
  // UTC lands on another day in one of them.
  it.each([
    ['Pacific/Kiritimati', -14 * 60],
    ['Pacific/Niue', 11 * 60],
  ])('is the calendar day after the end in %s', (tz, offset) => {
    process.env.TZ = tz;
    expect(new Date(2024, 2, 31).getTimezoneOffset()).toBe(offset);
    expect(next_start_day('2024-03-31')).toBe('2024-04-01');
    expect(next_start_day('2024-06-30')).toBe('2024-07-01');
  });

  it.each([
    ['2024-02-28', '2024-02-29'],
    ['2023-02-28', '2023-03-01'],
    ['1900-02-28', '1900-03-01'],
    ['2000-02-29', '2000-03-01'],
    ['2024-12-31', '2025-01-01'],
    ['2024-03-31T00:00:00Z', '2024-04-01'],
  ])('%s → %s', (end, start) => {
    expect(next_start_day(end)).toBe(start);
  });

  it.each(['', '2024-02-30', '2023-02-29', '2024-13-01', 'soon', null])('has none for %j', (end) => {
    expect(next_start_day(end)).toBeNull();
  });
});

describe('the sold-just-now check', () => {
  const now = Date.parse('2026-12-16T10:00:00Z');
  const ago = (minutes: number) => new Date(now - minutes * 60_000).toISOString();
  const sale = (minutes: number, status = 'active') => ({ status, created_at: ago(minutes) });

  it.each([
    { what: '3 minutes ago asks', sales: [sale(3)], asks: 3 },
    { what: 'just now asks with 0 minutes', sales: [sale(0.2)], asks: 0 },
    { what: '9 min 59 s ago still asks', sales: [sale(9.99)], asks: 9 },
    { what: '10 minutes ago does not', sales: [sale(10)], asks: null },
    { what: 'a canceled sale a minute ago does not count', sales: [sale(1, 'canceled'), sale(30)], asks: null },
    { what: 'the newer of current and latest counts', sales: [sale(30), sale(2)], asks: 2 },
    { what: 'an unreadable creation time does not count', sales: [{ status: 'active', created_at: 'yesterday' }, null], asks: null },
    { what: 'a creation time in the future does not ask', sales: [sale(-5)], asks: null },
  ])('$what', ({ sales, asks }) => {
    expect(sold_just_now(sales, now)).toBe(asks);
  });
});
