import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import type { DropIn } from '@/lib/drop-ins';
import { api } from '@/lib/api/client';

export type DayMember = { id: string; full_name: string; photo: string | null };

/** One visit of the day, voided ones included. */
export type DayCheckin = {
  id: string;
  checked_in_at: string;
  member: DayMember | null;
  method: string;
  section_name: string | null;
  /** null: the member checked in from the app. */
  recorded_by: { name: string } | null;
  is_voided: boolean;
  void_reason: string | null;
};

/** A fingerprint scan the terminal let through but that did not become a visit. */
export type DeviceAlert = {
  id: string | number;
  scanned_at: string;
  member: DayMember | null;
  /** The person's name as typed on the terminal. */
  device_user_name: string | null;
  /** The person's number on the terminal. */
  pin: string | number;
  result: 'denied' | 'unknown_user';
  message: string | null;
  device: { name: string } | null;
};

export type AttendanceDay = {
  date?: string;
  checkins: DayCheckin[];
  drop_ins?: DropIn[];
  summary: {
    total: number;
    unique_members: number;
    drop_ins?: number;
    voided: number;
    /** Hour of the day ("0"…"23") to the number of entries. */
    by_hour: Record<string, number>;
  };
  device_alerts?: DeviceAlert[];
};

/** The attendance page: one day, asked again every 15 s while it is today. */
export const attendance_query = (gymId: string, date: string, is_today: boolean) =>
  queryOptions({
    queryKey: ['attendance', gymId, date],
    queryFn: ({ signal }) => api.get<AttendanceDay>(`/gyms/${gymId}/attendance`, { date }, { signal }),
    refetchInterval: is_today ? 15_000 : false,
    placeholderData: keepPreviousData,
  });

/** Voids a visit; an empty reason is left out. */
export function void_checkin(gymId: string, id: string, reason: string): Promise<unknown> {
  return api.post(`/gyms/${gymId}/attendance/${id}/void`, reason ? { reason } : {});
}

export type DayEntry = { kind: 'checkin'; at: string; checkin: DayCheckin } | { kind: 'drop_in'; at: string; drop_in: DropIn };

const instant = (at: string) => {
  const ms = Date.parse(at);
  return Number.isNaN(ms) ? 0 : ms;
};

/** The day's visits and single sessions in one list, newest first. */
export function merged_entries(day: AttendanceDay): DayEntry[] {
  const entries: DayEntry[] = [
    ...day.checkins.map((checkin): DayEntry => ({ kind: 'checkin', at: checkin.checked_in_at, checkin })),
    ...(day.drop_ins ?? []).map((drop_in): DayEntry => ({ kind: 'drop_in', at: drop_in.occurred_at, drop_in })),
  ];
  return entries.sort((a, b) => instant(b.at) - instant(a.at));
}
