import { afterEach, describe, expect, it, vi } from 'vitest';
import { chart_period_label, chosen_preset, is_valid_period, PERIOD_PRESETS, preset_range } from '@/lib/periods';

describe('the period presets', () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
    vi.useRealTimers();
  });

  const on_15_march_2024 = {
    thisMonth: { start_date: '2024-03-01', end_date: '2024-03-15' },
    lastMonth: { start_date: '2024-02-01', end_date: '2024-02-29' },
    threeMonths: { start_date: '2024-01-01', end_date: '2024-03-15' },
    thisYear: { start_date: '2024-01-01', end_date: '2024-03-15' },
  };

  // UTC+14 and UTC−11, just after midnight and just before the next one:
  // a date read through UTC lands on another day in one of them.
  it.each([
    ['Pacific/Kiritimati', 0, 5],
    ['Pacific/Kiritimati', 23, 55],
    ['Pacific/Niue', 0, 5],
    ['Pacific/Niue', 23, 55],
  ])('on 15 March 2024 in %s at %i:%i', (tz, hour, minute) => {
    process.env.TZ = tz;
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2024, 2, 15, hour, minute));
    expect(Object.fromEntries(PERIOD_PRESETS.map((key) => [key, preset_range(key)]))).toEqual(on_15_march_2024);
    expect(chart_period_label('2024-03', 'en-GB')).toBe('Mar 24');
    expect(chart_period_label('2024-03-05', 'en-GB')).toBe('5 Mar');
  });

  it.each([
    ['2023-03-15', 'lastMonth', { start_date: '2023-02-01', end_date: '2023-02-28' }],
    ['2024-01-10', 'lastMonth', { start_date: '2023-12-01', end_date: '2023-12-31' }],
    ['2024-02-29', 'threeMonths', { start_date: '2023-12-01', end_date: '2024-02-29' }],
    ['2024-01-01', 'thisYear', { start_date: '2024-01-01', end_date: '2024-01-01' }],
  ] as const)('from %s, %s is %j', (today, key, range) => {
    expect(preset_range(key, today)).toEqual(range);
  });

  it('marks the preset whose range is exactly the period', () => {
    expect(chosen_preset({ start_date: '2024-03-01', end_date: '2024-03-15' }, '2024-03-15')).toBe('thisMonth');
    // 1 January to today is both "Last 3 months" and "This year" in March: the first listed wins.
    expect(chosen_preset({ start_date: '2024-01-01', end_date: '2024-03-15' }, '2024-03-15')).toBe('threeMonths');
    expect(chosen_preset({ start_date: '2024-03-01', end_date: '2024-03-14' }, '2024-03-15')).toBeNull();
  });
});

describe('a valid period', () => {
  it.each([
    [{ start_date: '2024-03-01', end_date: '2024-03-31' }, true],
    [{ start_date: '2024-03-31', end_date: '2024-03-31' }, true],
    [{ start_date: '2024-04-01', end_date: '2024-03-31' }, false],
    [{ start_date: '', end_date: '2024-03-31' }, false],
    [{ start_date: '2024-03-01', end_date: '' }, false],
    [{ start_date: '2023-02-29', end_date: '2023-03-31' }, false],
    [{ start_date: '2024-3-1', end_date: '2024-03-31' }, false],
  ])('%j → %s', (period, valid) => {
    expect(is_valid_period(period)).toBe(valid);
  });
});

describe('the chart date label', () => {
  it.each([
    ['2024-03', 'en-GB', 'Mar 24'],
    ['2024-12', 'en-GB', 'Dec 24'],
    ['2024-03-05', 'en-GB', '5 Mar'],
    ['2024-03-31', 'en-GB', '31 Mar'],
    ['2024-03', 'fr-DZ', 'mars 24'],
  ])('%s in %s reads %s', (period, locale, label) => {
    expect(chart_period_label(period, locale)).toBe(label);
  });
});
