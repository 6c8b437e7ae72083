import type { LiveEvent, LiveMember } from '@/features/live_screen';

/** Fixtures of the live screen's tests: the clock they read and the server's rows. */

export const LIVE_NOW = Date.parse('2026-03-12T09:00:00Z');

/** Samir Benali, #12, on a monthly plan that ends 19 days after `LIVE_NOW`. */
export const live_member = (patch: Partial<LiveMember> = {}, state: LiveMember['membership']['state'] = 'active'): LiveMember => ({
  id: 'm1',
  member_number: 12,
  full_name: 'Samir Benali',
  photo: null,
  status: 'active',
  balance_due: 0,
  membership: { state, plan_name: 'Monthly', end_date: '2026-03-31', days_remaining: 19, sessions_remaining: null },
  ...patch,
});

/** The server's record of a granted code check-in of `live_member()` at `LIVE_NOW`. */
export const live_event = (patch: Partial<LiveEvent> = {}): LiveEvent => ({
  key: 'c:1',
  at: new Date(LIVE_NOW).toISOString(),
  status: 'granted',
  reason: null,
  message: null,
  method: 'code',
  door: null,
  pin: null,
  device_user_name: null,
  member: live_member(),
  ...patch,
});

/** An instant `s` seconds ago, as the server writes it. */
export const seconds_ago = (s: number) => new Date(Date.now() - s * 1000).toISOString();

/** A granted code check-in of member #7 `name`, whose membership runs for a long time yet. */
export const granted_event = (key: string, at: string, name: string, patch: Partial<LiveEvent> = {}): LiveEvent =>
  live_event({
    key,
    at,
    member: live_member({
      id: name,
      member_number: 7,
      full_name: name,
      membership: { state: 'active', plan_name: 'Monthly', end_date: '2099-01-31', days_remaining: 30, sessions_remaining: null },
    }),
    ...patch,
  });
