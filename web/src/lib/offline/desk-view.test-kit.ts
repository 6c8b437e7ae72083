import { zone_instant } from '@/lib/time-zone';
import type { DeskCopy, Row } from './types';

/** Helpers shared by the desk view's tests: gym-local instants and small desk copies. */

/** The instant of a gym-local date and "HH:MM" time, as the server writes instants ("…Z", no fraction). */
export function local_instant(date: string, time: string, zone: string): string {
  return new Date(zone_instant(Date.parse(`${date}T${time}:00Z`), zone)).toISOString().replace('.000Z', 'Z');
}

export function plus_days(date: string, days: number): string {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}

/** A desk copy of one gym from a few rows (lists are indexed by id). */
export function desk_copy(parts: {
  gymId?: string;
  timezone?: string;
  plans?: Row[];
  groups?: Row[];
  debts?: Row[];
  drop_in_types?: Row[];
  members?: Row[];
  memberships?: Row[];
  payments?: Row[];
  checkins?: Row[];
  drop_ins?: Row[];
  requested_at?: number;
  clock_offset?: number;
}): DeskCopy {
  const by_id = (rows: Row[] = []) => Object.fromEntries(rows.map((row) => [row.id, row]));
  const gymId = parts.gymId ?? '7';
  return {
    gymId,
    generated_at: '2026-03-15T10:00:00Z',
    fetched_at: parts.requested_at ?? 1_000,
    full_at: parts.requested_at ?? 1_000,
    requested_at: parts.requested_at ?? 1_000,
    clock_offset: parts.clock_offset ?? 0,
    gym: { id: gymId, name: 'Atlas Gym', code: 'ATL', logo: null, phone: '+213555123456', timezone: parts.timezone ?? 'Africa/Algiers', currency: 'DZD' },
    plans: parts.plans ?? [],
    groups: parts.groups ?? [],
    debts: parts.debts ?? [],
    drop_in_types: parts.drop_in_types ?? [],
    members: by_id(parts.members),
    memberships: by_id(parts.memberships),
    payments: by_id(parts.payments),
    checkins: by_id(parts.checkins),
    drop_ins: by_id(parts.drop_ins),
  };
}
