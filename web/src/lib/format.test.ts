import { describe, expect, it } from 'vitest';
import { format_date_time, format_money, format_time, gym_today, initials, read_date, relative_time, today_local } from './format';
import { shrink_plan } from './images';
import i18n from './i18n';

describe('format_money', () => {
  it.each([
    { language: 'fr', amount: 1234.5, currency: 'DZD', text: '1\u202f235 DA' },
    { language: 'ar', amount: 1234.5, currency: 'DZD', text: '1.235 دج' },
    { language: 'en', amount: 1234.5, currency: 'DZD', text: '1,235 DA' },
    { language: 'fr', amount: undefined, currency: 'DZD', text: '0 DA' },
    { language: 'en', amount: -0.4, currency: 'DZD', text: '0 DA' },
    { language: 'en', amount: 99.6, currency: 'EUR', text: '100 EUR' },
  ])('$amount $currency in $language is "$text"', ({ language, amount, currency, text }) => {
    expect(format_money(amount, currency, language as 'fr' | 'ar' | 'en')).toBe(text);
  });
});

describe('dates', () => {
  it.each(['fr', 'ar', 'en'])('times are on the 24-hour clock in %s', async (language) => {
    const before = i18n.language;
    await i18n.changeLanguage(language);
    try {
      const afternoon = new Date(2026, 0, 5, 13, 18);
      expect(format_time(afternoon)).toContain('13:18');
      expect(format_date_time(afternoon)).toContain('13:18');
    } finally {
      await i18n.changeLanguage(before);
    }
  });

  it('a calendar date is that day wherever the PC is', () => {
    const date = read_date('2024-03-01')!;
    expect([date.getFullYear(), date.getMonth(), date.getDate()]).toEqual([2024, 2, 1]);
    expect(today_local(new Date(2024, 0, 9, 23, 59))).toBe('2024-01-09');
  });

  it('relative time switches from seconds to minutes at one minute', () => {
    const now = Date.UTC(2024, 0, 1, 12, 0, 0);
    expect(relative_time(now - 59_000, now)).toMatch(/59/);
    expect(relative_time(now - 61_000, now)).toMatch(/1 min|il y a 1|minute/);
    expect(relative_time(null, now)).toBe('—');
  });

  it('initials take the first letter of the first two words', () => {
    expect(initials('  amel   ben ali ')).toBe('AB');
    expect(initials('')).toBe('');
  });
});

describe('gym_today', () => {
  // 23:30 UTC: already the next day in Algiers, still the same day in UTC and in Montreal.
  const late = Date.UTC(2026, 11, 17, 23, 30);
  it.each([
    ['Africa/Algiers', '2026-12-18'],
    ['UTC', '2026-12-17'],
    ['America/Toronto', '2026-12-17'],
    [null, '2026-12-18'],
    ['Not/AZone', '2026-12-18'],
  ])('in %s', (zone, day) => {
    expect(gym_today(zone, late)).toBe(day);
  });
});

describe('shrink_plan', () => {
  it.each([
    { picture: '3000 x 2000', width: 3000, height: 2000, bytes: 900_000, plan: { width: 1600, height: 1067 } },
    { picture: '1200 x 800 of 2 MB', width: 1200, height: 800, bytes: 2_000_000, plan: { width: 1200, height: 800 } },
    { picture: '1200 x 800 of 1 MB', width: 1200, height: 800, bytes: 1_000_000, plan: null },
  ])('$picture', ({ width, height, bytes, plan }) => {
    expect(shrink_plan(width, height, bytes)).toEqual(plan);
  });
});
