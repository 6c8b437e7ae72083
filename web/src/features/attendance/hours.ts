/** The first and last hours the charts show: the gym's opening day. */
export const FIRST_HOUR = 6;
export const LAST_HOUR = 23;

export type HourBar = { hour: number; label: string; count: number };

/** One bar per hour from 6 to 23, labelled "6h"; an hour missing from the counts is 0, hours outside are left out. */
export function hour_bars(by_hour: Record<string, number> | null | undefined): HourBar[] {
  const bars: HourBar[] = [];
  for (let hour = FIRST_HOUR; hour <= LAST_HOUR; hour++) {
    const count = Number(by_hour?.[String(hour)] ?? 0);
    bars.push({ hour, label: `${hour}h`, count: Number.isFinite(count) ? count : 0 });
  }
  return bars;
}
