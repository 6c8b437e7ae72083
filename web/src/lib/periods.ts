import { app_locale, today_local } from '@/lib/format';

/** A span of calendar days, both ends included, as "YYYY-MM-DD". */
export type Period = { start_date: string; end_date: string };

export const PERIOD_PRESETS = ['thisMonth', 'lastMonth', 'threeMonths', 'thisYear'] as const;
export type PeriodPreset = (typeof PERIOD_PRESETS)[number];

const CALENDAR_DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * The calendar day of a year, month (1–12, overflow rolls into the next or
 * previous year) and day (0 is the last day of the month before). Taken at
 * 12:00 local so no time-zone offset can move it to a neighbouring day.
 */
export function calendar_day(year: number, month: number, day: number): string {
  return today_local(new Date(year, month - 1, day, 12));
}

/** The days a preset covers, counted from `today` ("YYYY-MM-DD", the local calendar date). */
export function preset_range(key: PeriodPreset, today: string = today_local()): Period {
  const [year, month] = today.split('-').map(Number) as [number, number];
  switch (key) {
    case 'thisMonth':
      return { start_date: calendar_day(year, month, 1), end_date: today };
    case 'lastMonth':
      return { start_date: calendar_day(year, month - 1, 1), end_date: calendar_day(year, month, 0) };
    case 'threeMonths':
      return { start_date: calendar_day(year, month - 2, 1), end_date: today };
    case 'thisYear':
      return { start_date: calendar_day(year, 1, 1), end_date: today };
  }
}

/** The preset whose range is exactly this period, if any. */
export function chosen_preset(period: Period, today: string = today_local()): PeriodPreset | null {
  return (
    PERIOD_PRESETS.find((key) => {
      const range = preset_range(key, today);
      return range.start_date === period.start_date && range.end_date === period.end_date;
    }) ?? null
  );
}

function is_calendar_day(value: string | null | undefined): value is string {
  const match = CALENDAR_DAY.exec(value ?? '');
  if (!match) return false;
  return calendar_day(Number(match[1]), Number(match[2]), Number(match[3])) === value;
}

/** Both ends are real calendar days and the start is not after the end. */
export function is_valid_period(period: Partial<Period> | null | undefined): period is Period {
  if (!period || !is_calendar_day(period.start_date) || !is_calendar_day(period.end_date)) return false;
  return period.start_date <= period.end_date;
}

/**
 * A chart bar's label: "2024-03" → "Mar 24" (the month, read on its 15th),
 * "2024-03-05" → "5 Mar", in the page's language.
 */
export function chart_period_label(period: string, locale: string = app_locale()): string {
  const [year, month, day] = period.split('-').map(Number) as [number, number, number | undefined];
  if (period.length === 7) {
    return new Intl.DateTimeFormat(locale, { month: 'short', year: '2-digit' }).format(new Date(year, month - 1, 15, 12));
  }
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short' }).format(new Date(year, month - 1, day ?? 1, 12));
}
