import i18n from '@/lib/i18n';
import { first_by, find_member_by_badge } from '@/lib/checkin/lookup';
import { days_between, gym_local_time, utc_midnight } from '@/lib/checkin/time';
import type { LocalVisit } from '@/lib/offline/types';
import { strip_blanks, trim_blanks } from '@/lib/text';
import type {
  CheckinDecision,
  CheckinList,
  CheckinMember,
  CheckinMethod,
  CheckinResult,
  CheckinStatus,
  LatestMembership,
  ReasonCode,
  RosterMembership,
  ScheduleEntry,
  TimeSlot,
  WarningCode,
} from '@/lib/checkin';

/**
 * The desk's door rules: the same decisions as the gym server's, made on
 * this PC from the downloaded check-in list and the visits let in here that
 * the list does not count yet. Everything here is pure; the stores are read
 * by the callers.
 */

const DAY_MS = 86_400_000;
/** A certificate or licence ending this many days ahead is worth a warning. */
const PAPERS_WARN_DAYS = 14;
const EXPIRES_SOON_DAYS = 3;
const FEW_SESSIONS = 2;

// ---------------------------------------------------------------------------
// Decoding

export type DecodedPayload = { memberId: string; step: number; signature: string } | { cardCode: string };

const PASS = /^KP1:M:([0-9a-f-]{36})\.(\d+)\.([0-9a-f]{20})$/i;
const PREFIXED_CARD = /^KP1:C:([A-Z0-9]{6,32})$/i;
const BARE_CARD = /^[A-Z0-9]{12}$/i;

/** A scanned text as a member pass or a card code, or null when it is neither. */
export function decode_checkin_payload(text: string): DecodedPayload | null {
  const trimmed = trim_blanks(String(text ?? ''));
  const pass = PASS.exec(trimmed);
  if (pass) return { memberId: pass[1].toLowerCase(), step: Number(pass[2]), signature: pass[3].toLowerCase() };
  const card = PREFIXED_CARD.exec(trimmed);
  if (card) return { cardCode: card[1].toUpperCase() };
  if (BARE_CARD.test(trimmed)) return { cardCode: trimmed.toUpperCase() };
  return null;
}

/** The first 20 lower-case hexadecimal digits of HMAC-SHA-256(secret, message), both as UTF-8. */
export async function pass_signature(secret: string, message: string): Promise<string> {
  const encoder = new TextEncoder();
  const key = await crypto.subtle.importKey('raw', encoder.encode(secret) as BufferSource, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']);
  const digest = new Uint8Array(await crypto.subtle.sign('HMAC', key, encoder.encode(message) as BufferSource));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0'))
    .join('')
    .slice(0, 20);
}

// ---------------------------------------------------------------------------
// Time in the gym

export function add_days(date: string, days: number): string {
  return new Date(utc_midnight(date) + days * DAY_MS).toISOString().slice(0, 10);
}

/** The Saturday that starts the week of a date. */
export function week_start_of(date: string): string {
  const weekday = new Date(utc_midnight(date)).getUTCDay();
  return add_days(date, -((weekday + 1) % 7));
}

/** "HH:MM" as minutes since midnight; missing parts count 0. */
export function minutes_of(time: unknown): number {
  const [hours, minutes] = String(time ?? '').split(':');
  return (Number(hours) || 0) * 60 + (Number(minutes) || 0);
}

/** Whether a local time falls in one of the slots, entry allowed `early` minutes before each start. */
export function matches_slots(minutes: number, slots: readonly TimeSlot[], early: number): boolean {
  return slots.some((slot) => {
    const start = minutes_of(slot.start);
    const end = minutes_of(slot.end);
    return end >= start && start - early <= minutes && minutes <= end;
  });
}

// ---------------------------------------------------------------------------
// Badges

export { find_member_by_badge, member_by_id } from '@/lib/checkin/lookup';
export { days_between, gym_local_time } from '@/lib/checkin/time';

// ---------------------------------------------------------------------------
// Results

const number_or_null = (value: unknown): number | null => {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
};

const date_of = (value: unknown): string => (typeof value === 'string' ? value.slice(0, 10) : '');

type Shown = { id: string; plan_name: string | null; start_date: string; end_date: string; sessions_total: number | null; sessions_remaining: number | null };

/** The reasons this PC decides on its own; only the server refuses a face check-in. */
type LocalReason = Exclude<ReasonCode, 'face_checkin_disabled' | 'no_face_template'>;

type ResultParts = {
  status: CheckinStatus;
  reason: LocalReason | null;
  message?: string;
  member: CheckinMember | null;
  membership: Shown | null;
  checkin?: CheckinResult['checkin'];
  reentry?: CheckinResult['reentry'];
  passage?: boolean;
};

/** The words of a decision made on this PC, each with its text in the offline.reasons group. */
export function reason_text(code: LocalReason | 'granted' | 'granted_again' | 'granted_pass'): string {
  return i18n.t(`offline.reasons.${code}`);
}

function warnings_of(member: CheckinMember, membership: Shown, days_remaining: number, today: string): WarningCode[] {
  const warnings: WarningCode[] = [];
  const papers: [unknown, 'medical' | 'license'][] = [
    [member.medical_expires_on, 'medical'],
    [member.license_expires_on, 'license'],
  ];
  for (const [value, kind] of papers) {
    const date = date_of(value);
    if (!date) continue;
    if (date < today) warnings.push(`${kind}_expired`);
    else if (date <= add_days(today, PAPERS_WARN_DAYS)) warnings.push(`${kind}_expiring`);
  }
  if (days_remaining <= EXPIRES_SOON_DAYS) warnings.push('expires_soon');
  const left = number_or_null(membership.sessions_remaining);
  if (left !== null && left <= FEW_SESSIONS) warnings.push('few_sessions_left');
  return warnings;
}

/** A result made on this PC: days remaining and warnings worked out for `today`. */
export function build_result(parts: ResultParts, today: string): CheckinResult {
  const { member, membership } = parts;
  const days_remaining = membership ? Math.max(0, days_between(today, date_of(membership.end_date))) : 0;
  const shown_warnings = parts.status !== 'denied' && member && membership ? warnings_of(member, membership, days_remaining, today) : [];
  return {
    status: parts.status,
    reason: parts.reason,
    message: parts.message ?? reason_text(parts.reason ?? 'granted'),
    warnings: shown_warnings,
    offline: true,
    checkin: parts.checkin ?? null,
    reentry: parts.reentry ?? null,
    passage: parts.passage ?? false,
    member: member
      ? { id: member.id, member_number: member.member_number ?? null, full_name: member.full_name, photo: member.photo ?? null, status: member.status }
      : null,
    membership: membership
      ? {
          id: membership.id,
          plan_name: membership.plan_name ?? null,
          start_date: date_of(membership.start_date),
          end_date: date_of(membership.end_date),
          days_remaining,
          sessions_total: number_or_null(membership.sessions_total),
          sessions_remaining: number_or_null(membership.sessions_remaining),
        }
      : null,
  };
}

function list_today(list: CheckinList, now: number): string {
  return gym_local_time(now, list.gym?.timezone).date;
}

/** A refusal before any member rule applies. */
function denied(list: CheckinList, now: number, reason: LocalReason, member: CheckinMember | null = null): CheckinDecision {
  return {
    member,
    membership: null,
    result: build_result({ status: 'denied', reason, member, membership: null }, list_today(list, now)),
    reentry: false,
    passage: false,
  };
}

// ---------------------------------------------------------------------------
// Deciding for a member

const has_items = <T>(value: readonly T[] | null | undefined): value is readonly T[] => Array.isArray(value) && value.length > 0;

/** Decides the entry of one member of the list at `now`, at section `sectionId` (null at a main door). */
export function decide_for_member(
  list: CheckinList,
  visits: readonly LocalVisit[],
  member: CheckinMember,
  now: number,
  method: CheckinMethod,
  sectionId: string | null,
): CheckinDecision {
  const gym = list.gym ?? {};
  const zone = gym.timezone;
  const local_now = gym_local_time(now, zone);
  const today = local_now.date;
  const week_start = week_start_of(today);
  const early = Number(gym.early_entry_minutes) || 0;
  const memberships = Array.isArray(member.memberships) ? member.memberships : [];
  const local = visits.filter((visit) => visit.memberId === member.id);
  const local_date = (at: string) => {
    const ms = Date.parse(at);
    return Number.isNaN(ms) ? '' : gym_local_time(ms, zone).date;
  };

  const left = (m: RosterMembership): number | null => {
    const remaining = number_or_null(m.sessions_remaining);
    if (remaining === null) return null;
    const used = local.filter((visit) => visit.membershipId === m.id && visit.consumesSession).length;
    return Math.max(0, remaining - used);
  };
  const shown = (m: RosterMembership): RosterMembership => ({ ...m, sessions_remaining: left(m) });

  const rules_fail = (m: RosterMembership, weekly: boolean): LocalReason | null => {
    if (has_items(m.allowed_days) && !m.allowed_days.map(Number).includes(local_now.weekday)) return 'day_not_allowed';
    if (has_items(m.time_slots) && !matches_slots(local_now.minutes, m.time_slots, early)) return 'outside_allowed_hours';
    if (Array.isArray(m.group_schedule)) {
      const classes = (m.group_schedule as ScheduleEntry[]).filter((entry) => Number(entry.day) === local_now.weekday);
      if (!matches_slots(local_now.minutes, classes, early)) return 'outside_group_schedule';
    }
    const limit = number_or_null(m.weekly_limit);
    if (weekly && limit !== null) {
      const listed = list.week_start === week_start ? Number(m.visits_this_week) || 0 : 0;
      const here = local.filter((visit) => visit.membershipId === m.id && local_date(visit.at) >= week_start).length;
      if (listed + here >= limit) return 'weekly_limit_reached';
    }
    return null;
  };

  const fits = (m: RosterMembership) => sectionId === null || !has_items(m.section_ids) || m.section_ids.includes(sectionId);
  const valid_today = (m: RosterMembership) => date_of(m.start_date) <= today && today <= date_of(m.end_date);

  const now_iso = new Date(now).toISOString();
  const result_of = (parts: Omit<ResultParts, 'member'>) => build_result({ ...parts, member }, today);
  const deny = (reason: LocalReason, m: RosterMembership | LatestMembership | null): CheckinDecision => {
    const membership = m && 'allowed_days' in m ? shown(m) : (m as RosterMembership | null);
    return { member, membership, result: result_of({ status: 'denied', reason, membership }), reentry: false, passage: false };
  };
  /** Let in on this membership: a counted visit, a second entry of the day (`reentry`) or a passage. */
  const grant = (membership: RosterMembership | null, parts: Pick<ResultParts, 'message' | 'checkin' | 'reentry' | 'passage'>): CheckinDecision => ({
    member,
    membership,
    result: result_of({ status: 'granted', reason: null, membership, ...parts }),
    reentry: Boolean(parts.reentry),
    passage: parts.passage ?? false,
  });

  // 1. Only active members may enter.
  if (member.status !== 'active') return deny('member_blocked', null);

  // 5. Today's earlier entries, oldest first.
  type Entry = { membershipId: string | null; at: number; id: string };
  let entries: Entry[] = local
    .filter((visit) => local_date(visit.at) === today)
    .map((visit) => ({ membershipId: visit.membershipId, at: Date.parse(visit.at), id: visit.id }));
  for (const m of memberships) {
    if (m.last_visit_at && local_date(m.last_visit_at) === today) entries.push({ membershipId: m.id, at: Date.parse(m.last_visit_at), id: '' });
  }
  if (entries.length === 0 && member.last_checkin_at && local_date(member.last_checkin_at) === today) {
    entries = [{ membershipId: null, at: Date.parse(member.last_checkin_at), id: '' }];
  }
  entries.sort((a, b) => a.at - b.at);
  const membership_by_id = (id: string | null) => (id === null ? undefined : memberships.find((m) => m.id === id));
  const earlier = entries.find((entry) => {
    const m = membership_by_id(entry.membershipId);
    return m ? fits(m) : sectionId === null;
  });

  // 6. A second entry the same day: let in again, nothing counted.
  if (earlier) {
    const m = membership_by_id(earlier.membershipId) ?? memberships.find((x) => valid_today(x) && fits(x)) ?? null;
    if (m) {
      const reason = rules_fail(m, false);
      if (reason) return deny(reason, m);
    }
    return grant(m ? shown(m) : null, {
      message: reason_text('granted_again'),
      checkin: { id: earlier.id, method, checked_in_at: new Date(earlier.at).toISOString(), section_id: sectionId },
      reentry: { id: '', method, entered_at: now_iso },
    });
  }

  // 7. Memberships that may carry a visit today.
  const valid = memberships.filter((m) => valid_today(m) && left(m) !== 0);
  if (valid.length === 0) {
    const upcoming = memberships.find((m) => date_of(m.start_date) > today);
    if (upcoming) return deny('membership_not_started', upcoming);
    const used_up = memberships.find((m) => left(m) === 0);
    if (used_up) return deny('sessions_exhausted', used_up);
    const latest = member.latest_membership ?? null;
    return deny(latest?.sessions_exhausted ? 'sessions_exhausted' : 'no_active_membership', latest);
  }

  // 8. Those that cover the section.
  const kept = valid.filter(fits);
  if (kept.length === 0) return deny('section_not_in_plan', valid[0]);

  // 9. At a main door, memberships whose sections all count at their own doors only let people pass.
  const sections = new Map((gym.sections ?? []).map((section) => [String(section.id), section.counts_at_door === true]));
  const is_passage = (m: RosterMembership) => has_items(m.section_ids) && m.section_ids.every((id) => sections.get(String(id)) === true);
  const set_aside = sectionId === null && kept.length > 1;
  const counted = set_aside ? kept.filter((m) => !is_passage(m)) : kept;
  const passages = set_aside ? kept.filter(is_passage) : [];

  // The first failure met in 10 and 11 is the one refused for in 12.
  let first_failure: { reason: LocalReason; membership: RosterMembership } | null = null;
  const first_passing = (list: RosterMembership[], counts: boolean): RosterMembership | null => {
    for (const m of list) {
      const reason = rules_fail(m, counts);
      if (!reason) return m;
      first_failure ??= { reason, membership: m };
    }
    return null;
  };

  // 10. The first membership passing every rule carries a counted visit.
  const visit = first_passing(counted, true);
  if (visit) {
    const remaining = left(visit);
    return grant(
      { ...visit, sessions_remaining: remaining === null ? null : remaining - 1 },
      {
        checkin: { id: '', method, checked_in_at: now_iso, section_id: sectionId },
      },
    );
  }

  // 11. Else a passage membership lets the member through to its own doors.
  const pass = first_passing(passages, false);
  if (pass) return grant(shown(pass), { message: reason_text('granted_pass'), passage: true });

  // 12. Refused for the first failing membership.
  const failure = first_failure ?? { reason: 'no_active_membership' as LocalReason, membership: kept[0] };
  return deny(failure.reason, failure.membership);
}

// ---------------------------------------------------------------------------
// Per request kind

function member_by<K extends keyof CheckinMember>(list: CheckinList, field: K, value: string): CheckinMember | undefined {
  return first_by(list.members, `field:${String(field)}`, (member) => (member[field] !== null && member[field] !== undefined ? String(member[field]) : null), value);
}

const card_key = (member: CheckinMember) => (typeof member.card_code === 'string' ? member.card_code.toUpperCase() : null);
const pass_key = (member: CheckinMember) => String(member.id).toLowerCase();

/** The member of the list with that id (as the list writes it). */

/** A scanned member pass or card code. */
export async function decide_scan(list: CheckinList, visits: readonly LocalVisit[], text: string, now: number, sectionId: string | null): Promise<CheckinDecision> {
  const decoded = decode_checkin_payload(text);
  const gym = list.gym ?? {};
  if (!decoded) return denied(list, now, 'invalid_code');
  if ('cardCode' in decoded) {
    if (gym.allow_card !== true) return denied(list, now, 'method_disabled');
    const member = first_by(list.members, 'card', card_key, decoded.cardCode);
    return member ? decide_for_member(list, visits, member, now, 'card', sectionId) : denied(list, now, 'member_not_found');
  }
  if (gym.allow_member_qr !== true) return denied(list, now, 'method_disabled');
  const member = first_by(list.members, 'pass', pass_key, decoded.memberId);
  if (!member) return denied(list, now, 'member_not_found');
  const period = Number(gym.qr_period) > 0 ? Number(gym.qr_period) : 30;
  const window = Number.isFinite(Number(gym.qr_window)) && gym.qr_window !== undefined ? Number(gym.qr_window) : 1;
  const current = Math.floor(now / 1000 / period);
  const within = Math.abs(current - decoded.step) <= window;
  const secret = typeof member.pass_secret === 'string' && member.pass_secret !== '' ? member.pass_secret : null;
  const signed = within && secret !== null && (await pass_signature(secret, `M:${decoded.memberId}:${decoded.step}`)) === decoded.signature;
  if (!signed) return denied(list, now, within ? 'invalid_code' : 'expired_code', member);
  return decide_for_member(list, visits, member, now, 'member_qr', sectionId);
}

/** A check-in code typed on the pad. */
export function decide_code(list: CheckinList, visits: readonly LocalVisit[], code: string, now: number): CheckinDecision {
  if (list.gym?.allow_checkin_code === false) return denied(list, now, 'method_disabled');
  const member = member_by(list, 'checkin_code', trim_blanks(String(code ?? '')));
  return member ? decide_for_member(list, visits, member, now, 'code', null) : denied(list, now, 'member_not_found');
}

/** A card swiped on a gate (its section) or on the desk reader (null); blanks anywhere in its number are left out. */
export function decide_badge(list: CheckinList, visits: readonly LocalVisit[], number: string, now: number, sectionId: string | null): CheckinDecision {
  const member = find_member_by_badge(list.members, strip_blanks(String(number ?? '')));
  return member ? decide_for_member(list, visits, member, now, 'nfc', sectionId) : denied(list, now, 'member_not_found');
}
