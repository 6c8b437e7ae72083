import { describe, expect, it } from 'vitest';
import { class_time_valid, sort_class_times } from './schedule';

describe('class times', () => {
  it.each([
    ['19:30', '19:30', false],
    ['18:00', '19:30', true],
    ['19:30', '18:00', false],
    ['00:00', '23:59', true],
    // Unpadded hours are refused: as texts, "9:00" would sort after "18:00".
    ['9:00', '18:00', false],
    ['09:00', '24:00', false],
    ['', '19:30', false],
  ])('%s → %s valid: %s', (start, end, valid) => {
    expect(class_time_valid({ day: 6, start, end })).toBe(valid);
  });

  it('refuses a day outside the week', () => {
    expect(class_time_valid({ day: 7, start: '18:00', end: '19:30' })).toBe(false);
  });

  it('sorts Saturday first, then the days of the week, then by start', () => {
    const entered = [
      { day: 5, start: '10:00', end: '11:00' },
      { day: 6, start: '18:00', end: '19:00' },
      { day: 0, start: '09:00', end: '10:00' },
      { day: 6, start: '08:00', end: '09:00' },
    ];
    expect(sort_class_times(entered).map((t) => [t.day, t.start])).toEqual([
      [6, '08:00'],
      [6, '18:00'],
      [0, '09:00'],
      [5, '10:00'],
    ]);
    expect(entered[0].day).toBe(5);
  });
});
