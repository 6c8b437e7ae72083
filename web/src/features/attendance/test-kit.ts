import { http, HttpResponse } from 'msw';
import type { DropIn } from '@/lib/drop-ins';
import { HOSTED, api_url, server } from '@/testing/server';
import { TEST_GYM } from '@/testing/in-gym';
import type { AttendanceDay, DayCheckin, DeviceAlert } from './api';

export const ATTENDANCE = api_url(`/gyms/${TEST_GYM}/attendance`);

/** Amina's card check-in at 09:15 UTC, recorded by Samia. */
export function checkin(patch: Partial<DayCheckin> = {}): DayCheckin {
  return {
    id: 'c1',
    checked_in_at: '2026-12-16T09:15:00Z',
    member: { id: 'm1', full_name: 'Amina Saidi', photo: null },
    method: 'card',
    section_name: null,
    recorded_by: { name: 'Samia' },
    is_voided: false,
    void_reason: null,
    ...patch,
  };
}

/** A 500 DA single session of a guest at 10:00 UTC. */
export function drop_in(patch: Partial<DropIn> = {}): DropIn {
  return {
    id: 'd1',
    occurred_at: '2026-12-16T10:00:00Z',
    name: null,
    type_name: 'With shower',
    phone: null,
    photo: null,
    amount: 500,
    recorded_by: { name: 'Samia' },
    canceled_at: null,
    canceled_by: null,
    ...patch,
  };
}

/** Someone stored on the entrance terminal as "Karim" under number `pin`, not linked to a member. */
export function unknown_scan(pin: number, patch: Partial<DeviceAlert> = {}): DeviceAlert {
  return {
    id: `a${pin}`,
    scanned_at: '2026-12-16T08:00:00Z',
    member: null,
    device_user_name: `Karim ${pin}`,
    pin,
    result: 'unknown_user',
    message: null,
    device: { name: 'Entrance' },
    ...patch,
  };
}

export function day(patch: Partial<AttendanceDay> = {}): AttendanceDay {
  return {
    checkins: [],
    drop_ins: [],
    summary: { total: 0, unique_members: 0, drop_ins: 0, voided: 0, by_hour: {} },
    device_alerts: [],
    ...patch,
  };
}

/**
 * Answers the attendance day from `days` (by the `date` asked, "today" when
 * none is sent; a day missing is empty), read at each request so that a test
 * can change a day between two refetches. Keeps the query strings asked.
 */
export function serve_days(days: Record<string, AttendanceDay>) {
  const asked: URLSearchParams[] = [];
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(ATTENDANCE, ({ request }) => {
      const params = new URL(request.url).searchParams;
      asked.push(params);
      return HttpResponse.json({ data: days[params.get('date') ?? 'today'] ?? day() });
    }),
  );
  return asked;
}
