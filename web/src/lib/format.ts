import { DEFAULT_GYM_ZONE, wall_clock } from './time-zone';
import { current_language } from './i18n';

/** The formatting locale of the page's language. */
export function app_locale(language: string = current_language()): string {
  if (language === 'ar') return 'ar-DZ';
  if (language === 'fr') return 'fr-DZ';
  return 'en-GB';
}

/** A number as the page's language writes it: "69,3" in French, "69.3" in English. */
export function format_number(value: number, options: Intl.NumberFormatOptions = {}, language: string = current_language()): string {
  return new Intl.NumberFormat(app_locale(language), options).format(value);
}

/** An amount in whole units of the gym's currency, followed by its sign. */
export function format_money(amount: number | null | undefined, currency = 'DZD', language = current_language()): string {
  const number = new Intl.NumberFormat(app_locale(language), {
    maximumFractionDigits: 0,
    signDisplay: 'negative',
  }).format(Number(amount ?? 0) || 0);
  return `${number} ${currency_sign(currency, language)}`;
}

/** The sign written after amounts: "DA" (Arabic "دج") for the dinar, else the currency's code. */
export function currency_sign(currency: string, language: string = current_language()): string {
  if (currency !== 'DZD') return currency;
  return language === 'ar' ? 'دج' : 'DA';
}

type DateInput = string | number | Date | null | undefined;

/**
 * Reads a date; a bare calendar date ("2024-05-01") is that day in the PC's
 * time zone, never shifted to the day before by a UTC midnight.
 */
export function read_date(value: DateInput): Date | null {
  if (value === null || value === undefined || value === '') return null;
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value === 'string') {
    const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
    if (day) return new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
  }
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date;
}

const EMPTY = '—';

export function format_date(value: DateInput, options: Intl.DateTimeFormatOptions = { dateStyle: 'medium' }): string {
  const date = read_date(value);
  return date ? new Intl.DateTimeFormat(app_locale(), options).format(date) : EMPTY;
}

// Times on the 24-hour clock in every language: the French and Arabic
// locales of Algeria would otherwise give "1:18 PM".
export function format_time(value: DateInput): string {
  return format_date(value, { timeStyle: 'short', hourCycle: 'h23' });
}

export function format_date_time(value: DateInput): string {
  return format_date(value, { dateStyle: 'medium', timeStyle: 'short', hourCycle: 'h23' });
}

/** "3 minutes ago", "in 2 hours": seconds below a minute, then minutes, hours, days. */
export function relative_time(value: DateInput, now: number = Date.now()): string {
  const date = read_date(value);
  if (!date) return EMPTY;
  const seconds = (date.getTime() - now) / 1000;
  const format = new Intl.RelativeTimeFormat(app_locale(), { numeric: 'auto' });
  const size = Math.abs(seconds);
  if (size < 60) return format.format(Math.round(seconds), 'second');
  if (size < 3600) return format.format(Math.round(seconds / 60), 'minute');
  if (size < 86_400) return format.format(Math.round(seconds / 3600), 'hour');
  return format.format(Math.round(seconds / 86_400), 'day');
}

/** Today's date in the PC's time zone, "YYYY-MM-DD". */
/**
 * The gym's date (YYYY-MM-DD) at an instant: what the desk calls "today".
 * The computer may keep another zone (an owner abroad, a PC left in UTC); a
 * gym without a known zone is on the default gym zone, as on the server.
 */
export function gym_today(zone: string | null | undefined, now: number = Date.now()): string {
  return wall_clock(now, zone, DEFAULT_GYM_ZONE).date;
}

export function today_local(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** The first letters of the first two words, upper case. */
export function initials(name: string | null | undefined): string {
  return (name ?? '')
    .trim()
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => Array.from(word)[0] ?? '')
    .join('')
    .toUpperCase();
}
