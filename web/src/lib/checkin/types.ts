/** How a visit was asked for, as the server records it. */
export type CheckinMethod = 'member_qr' | 'card' | 'code' | 'manual' | 'face' | 'nfc' | 'biometric';

/** What the desk asks about. */
export type CheckinRequest =
  | { kind: 'scan'; payload: string }
  | { kind: 'code'; payload: string }
  | { kind: 'manual'; memberId: string; label: string }
  | { kind: 'face'; memberId: string; label: string; score: number | null }
  | { kind: 'badge'; payload: string; sectionId: string | null; door: string | null };

export type CheckinKind = CheckinRequest['kind'];

/** A class of a group: weekday 0 (Sunday) to 6, times "HH:MM". */
export type ScheduleEntry = { day: number | string; start: string; end: string };
export type TimeSlot = { start: string; end: string };

/** One current membership of a member in the check-in list. */
export type RosterMembership = {
  id: string;
  plan_name: string | null;
  group_name: string | null;
  start_date: string;
  end_date: string;
  sessions_total: number | null;
  sessions_remaining: number | null;
  allowed_days: (number | string)[] | null;
  time_slots: TimeSlot[] | null;
  weekly_limit: number | null;
  visits_this_week: number;
  group_schedule: ScheduleEntry[] | null;
  section_ids: string[] | null;
  last_visit_at: string | null;
};

export type LatestMembership = {
  id: string;
  plan_name: string | null;
  group_name: string | null;
  start_date: string;
  end_date: string;
  sessions_total: number | null;
  sessions_remaining: number | null;
  sessions_exhausted: boolean;
};

/** A member of the check-in list. */
export type CheckinMember = {
  id: string;
  member_number: number | null;
  full_name: string;
  phone: string | null;
  photo: string | null;
  status: string;
  card_code: string | null;
  checkin_code: string | null;
  device_pin: string | null;
  badge_number: string | null;
  pass_secret: string | null;
  medical_expires_on: string | null;
  license_expires_on: string | null;
  last_checkin_at: string | null;
  memberships: RosterMembership[];
  latest_membership: LatestMembership | null;
};

export type RosterSection = { id: string; counts_at_door: boolean };

export type RosterGym = {
  allow_member_qr?: boolean;
  allow_card?: boolean;
  allow_checkin_code?: boolean;
  qr_period?: number;
  qr_window?: number;
  timezone?: string | null;
  early_entry_minutes?: number;
  sections?: RosterSection[];
};

/** The check-in list as the engine reads it (an `OfflineRoster` of the store). */
export type CheckinList = {
  generated_at: string;
  /** First day of the week whose `visits_this_week` the list carries. */
  week_start: string;
  /** PC time (ms) when the list was received. */
  fetched_at: number;
  full_at?: number;
  /** Server time minus PC time, ms. */
  clock_offset?: number;
  gym?: RosterGym;
  members: CheckinMember[];
  devices?: { serial_number: string; direction: string; section_id: string | null }[];
};

export type CheckinStatus = 'granted' | 'denied' | 'already_checked_in' | 'queued';

export type ReasonCode =
  | 'already_checked_in'
  | 'invalid_code'
  | 'expired_code'
  | 'member_not_found'
  | 'method_disabled'
  | 'member_blocked'
  | 'membership_not_started'
  | 'sessions_exhausted'
  | 'no_active_membership'
  | 'day_not_allowed'
  | 'outside_allowed_hours'
  | 'outside_group_schedule'
  | 'weekly_limit_reached'
  | 'section_not_in_plan'
  // Face check-ins refused by the server only: face check-in off for the gym, or no face saved for the member.
  | 'face_checkin_disabled'
  | 'no_face_template';

export type WarningCode = 'medical_expired' | 'medical_expiring' | 'license_expired' | 'license_expiring' | 'expires_soon' | 'few_sessions_left';

export type ResultMember = { id: string; member_number: number | null; full_name: string; photo: string | null; status: string };

export type ResultMembership = {
  id: string;
  plan_name: string | null;
  start_date: string;
  end_date: string;
  days_remaining: number;
  sessions_total: number | null;
  sessions_remaining: number | null;
};

/** The answer to a check-in, from the server or made on this PC. */
export type CheckinResult = {
  status: CheckinStatus;
  reason: ReasonCode | null;
  message: string;
  warnings: WarningCode[];
  offline: boolean;
  checkin: { id: string; method: CheckinMethod; checked_in_at: string; section_id: string | null } | null;
  reentry: { id: string; method: CheckinMethod; entered_at: string } | null;
  passage: boolean;
  member: ResultMember | null;
  membership: ResultMembership | null;
  instant?: boolean;
};

/** A decision of the engine on the check-in list. */
export type CheckinDecision = {
  member: CheckinMember | null;
  /** The list's membership that carried (or refused) the visit, as shown. */
  membership: RosterMembership | null;
  result: CheckinResult;
  reentry: boolean;
  passage: boolean;
};

/** Gym-local calendar date, minutes since local midnight and weekday (0 = Sunday). */
export type GymLocalTime = { date: string; minutes: number; weekday: number };
