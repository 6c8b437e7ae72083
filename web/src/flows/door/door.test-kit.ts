import { vi } from 'vitest';
import type { CheckinList, CheckinMember, CheckinRequest, CheckinResult } from '@/lib/checkin';
import { open_gates_for, type Gate } from '@/lib/gates';
import { create_door_flow, type KnownList } from './flow';

/** Shared fixtures of the swipe-source tests: gym 4 in Algiers at 10:00 on 12 March 2026. */

export const GYM = '4';
export const NOW = Date.parse('2026-03-12T09:00:00Z'); // 10:00 in Algiers
export const PANEL = '192.168.1.201:4370';

export function member(overrides: Partial<CheckinMember> = {}): CheckinMember {
  return {
    id: 'm-1',
    member_number: 1,
    full_name: 'Amina Benali',
    phone: null,
    photo: null,
    status: 'active',
    card_code: null,
    checkin_code: null,
    device_pin: '17',
    badge_number: '333',
    pass_secret: null,
    medical_expires_on: null,
    license_expires_on: null,
    last_checkin_at: null,
    memberships: [
      {
        id: 'ms-1',
        plan_name: 'Monthly',
        group_name: null,
        start_date: '2026-03-01',
        end_date: '2026-03-31',
        sessions_total: 12,
        sessions_remaining: 5,
        allowed_days: null,
        time_slots: null,
        weekly_limit: null,
        visits_this_week: 0,
        group_schedule: null,
        section_ids: null,
        last_visit_at: null,
      },
    ],
    latest_membership: null,
    ...overrides,
  };
}

export function list(members: CheckinMember[], overrides: Partial<CheckinList> = {}): CheckinList {
  return {
    generated_at: '2026-03-12T08:59:00Z',
    week_start: '2026-03-07',
    fetched_at: Date.now(),
    clock_offset: 0,
    gym: { timezone: 'Africa/Algiers', sections: [] },
    members,
    devices: [{ serial_number: 'CGXK2', direction: 'in', section_id: null }],
    ...overrides,
  };
}

export const c3_gate = (overrides: Partial<Gate> = {}): Gate => ({
  id: 'c',
  name: 'Hall',
  driver: { kind: 'c3', host: ' 192.168.1.201 ', port: 4370, password: '', door: 1 },
  pulseMs: 1000,
  exitDoor: 2,
  desk: false,
  fingerprint: 'none',
  sectionId: 's1',
  ...overrides,
});

export const box_gate = (id: string, host: string, extra: Record<string, unknown> = {}): Gate => ({
  id,
  name: `Box ${id}`,
  driver: { kind: 'web_box', host, port: 80, openPath: '/open', exitPath: '/close', ...extra },
  pulseMs: 1000,
  exitDoor: null,
  desk: false,
  fingerprint: 'none',
  sectionId: null,
});

export const relay_gate: Gate = {
  id: 'r',
  name: 'Turnstile',
  driver: { kind: 'modbus', host: '10.0.0.50', port: 502, unit: 1, coil: 0 },
  pulseMs: 1000,
  exitDoor: null,
  desk: false,
  fingerprint: 'all',
  sectionId: null,
};

/**
 * A door flow whose decision, arrivals and list are recorded stand-ins; the
 * gates open through the shell as in the program. Granted unless told.
 */
export function door_under_test(the_list: CheckinList | null = list([member()])) {
  const deps = {
    decide: vi.fn(async (_gymId: string, _request: CheckinRequest, _known?: KnownList): Promise<CheckinResult> => ({ status: 'granted' }) as CheckinResult),
    open_gates: vi.fn(open_gates_for),
    publish_arrival: vi.fn(async () => null),
    read_list: vi.fn(async () => the_list),
    opens_doors: true,
  };
  return { deps, flow: create_door_flow(deps) };
}
