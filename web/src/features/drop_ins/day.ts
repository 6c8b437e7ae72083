const CALENDAR_DATE = /^\d{4}-\d{2}-\d{2}$/;

/**
 * The day the page shows after the date input changed to `typed`: a cleared
 * (or half-typed) input keeps the day shown, and a day after today is
 * brought back to today. Dates are "YYYY-MM-DD" texts, which sort as days.
 */
export function chosen_day(shown: string, typed: string, today: string): string {
  if (!CALENDAR_DATE.test(typed)) return shown;
  return typed > today ? today : typed;
}
