import type { ClassTime } from '@/lib/plans/types';

/** The days as the week is shown and chosen here: Saturday first (0 = Sunday … 6 = Saturday). */
export const WEEK_ORDER: readonly number[] = [6, 0, 1, 2, 3, 4, 5];

/** The dictionary key of each day, by day number. */
export const DAY_KEYS: readonly string[] = ['days.sunday', 'days.monday', 'days.tuesday', 'days.wednesday', 'days.thursday', 'days.friday', 'days.saturday'];

/** The colours a group may be marked with, in the order they are offered. */
export const GROUP_COLORS: readonly string[] = ['#65a30d', '#0891b2', '#2563eb', '#7c3aed', '#db2777', '#dc2626', '#ea580c', '#ca8a04'];

/** The class time a new group starts with, and that a new line copies when there is none. */
export const DEFAULT_CLASS_TIME: ClassTime = { day: 6, start: '18:00', end: '19:30' };

const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

/**
 * A class time the server accepts: a day 0..6 and two zero-padded 24-hour
 * "HH:MM" times, the end after the start. The format is checked first, since
 * comparing unpadded texts goes wrong ("9:00" sorts after "18:00").
 */
export function class_time_valid(time: ClassTime): boolean {
  if (!Number.isInteger(time.day) || time.day < 0 || time.day > 6) return false;
  if (!TIME.test(time.start) || !TIME.test(time.end)) return false;
  return time.end > time.start;
}

function week_position(day: number): number {
  const index = WEEK_ORDER.indexOf(day);
  return index === -1 ? WEEK_ORDER.length : index;
}

/** "9:00" and "09:00" sort alike. */
function sortable_time(time: string): string {
  return /^\d:/.test(time) ? `0${time}` : time;
}

/** The class times in the week order (Saturday first), then by start; the list given is left as it is. */
export function sort_class_times<T extends ClassTime>(times: readonly T[]): T[] {
  return [...times].sort((a, b) => week_position(a.day) - week_position(b.day) || sortable_time(a.start).localeCompare(sortable_time(b.start)));
}
