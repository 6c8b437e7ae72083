import type { LocalVisit } from '@/lib/offline/types';
import type { CheckinList, CheckinMember, RosterGym, RosterMembership } from '@/lib/checkin';

/** Small check-in lists for the engine's tests: every record with its usual values, changed by overrides. */

export const GYM = '7';
export const POOL = 'sec-pool';
export const HALL = 'sec-hall';

export function membership(overrides: Partial<RosterMembership> = {}): RosterMembership {
  return {
    id: 'ms-1',
    plan_name: 'Monthly',
    group_name: null,
    start_date: '2026-03-01',
    end_date: '2026-03-31',
    sessions_total: null,
    sessions_remaining: null,
    allowed_days: null,
    time_slots: null,
    weekly_limit: null,
    visits_this_week: 0,
    group_schedule: null,
    section_ids: null,
    last_visit_at: null,
    ...overrides,
  };
}

export function member(overrides: Partial<CheckinMember> = {}): CheckinMember {
  return {
    id: 'aaaaaaaa-0000-4000-8000-000000000001',
    member_number: 1,
    full_name: 'Amina Benali',
    phone: '+213555123456',
    photo: null,
    status: 'active',
    card_code: 'CARDAB123456',
    checkin_code: '1234',
    device_pin: null,
    badge_number: null,
    pass_secret: 'secret-1',
    medical_expires_on: null,
    license_expires_on: null,
    last_checkin_at: null,
    memberships: [membership()],
    latest_membership: null,
    ...overrides,
  };
}

export function roster(members: CheckinMember[], gym: RosterGym = {}, overrides: Partial<CheckinList> = {}): CheckinList {
  return {
    generated_at: '2026-03-12T08:00:00Z',
    week_start: '2026-03-07',
    fetched_at: 0,
    clock_offset: 0,
    gym: {
      timezone: 'Africa/Algiers',
      allow_member_qr: true,
      allow_card: true,
      allow_checkin_code: true,
      qr_period: 30,
      qr_window: 1,
      early_entry_minutes: 15,
      sections: [
        { id: POOL, counts_at_door: true },
        { id: HALL, counts_at_door: false },
      ],
      ...gym,
    },
    members,
    ...overrides,
  };
}

export function visit(overrides: Partial<LocalVisit> = {}): LocalVisit {
  return {
    id: 'visit-1',
    gymId: GYM,
    memberId: member().id,
    membershipId: 'ms-1',
    at: '2026-03-12T08:00:00Z',
    consumesSession: false,
    ...overrides,
  };
}

/** Algiers is UTC+1 all year: 16:30 local on Thursday 12 March 2026. */
export const THURSDAY_1630 = Date.parse('2026-03-12T15:30:00Z');

/** The instant of a local Algiers time on a date. */
export function algiers(date: string, time: string): number {
  return Date.parse(`${date}T${time}:00+01:00`);
}
