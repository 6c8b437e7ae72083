import { z } from 'zod';
import { badge_numbers_match } from '@/lib/reader';
import type { Plan } from '@/lib/plans';
import type { MemberDetail, MemberMembership } from './detail';
import { add_days } from '@/lib/members/membership';

/** The member's own fields as the edit dialog holds them: every value as text. */
export type PersonalValues = {
  full_name: string;
  phone: string;
  gender: string;
  date_of_birth: string;
  notes: string;
  checkin_code: string;
  badge_number: string;
  status: string;
};

/** One membership as the edit dialog holds it. */
export type MembershipEditValues = {
  id: string;
  plan_id: string;
  group_id: string;
  /** null: every section. */
  section_ids: string[] | null;
  start_date: string;
  end_date: string;
  /** Empty: unlimited. */
  sessions_total: string;
  sessions_used: string;
  price: string;
  notes: string;
};

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value));

export function personal_values(member: MemberDetail): PersonalValues {
  return {
    full_name: text(member.full_name),
    phone: text(member.phone),
    gender: text(member.gender),
    date_of_birth: text(member.date_of_birth),
    notes: text(member.notes),
    checkin_code: text(member.checkin_code),
    badge_number: text(member.badge_number),
    status: text(member.status) || 'active',
  };
}

export function membership_edit_values(membership: MemberMembership): MembershipEditValues {
  return {
    id: String(membership.id),
    plan_id: text(membership.plan_id),
    group_id: text(membership.group_id),
    section_ids: membership.section_ids ? membership.section_ids.map(String) : null,
    start_date: text(membership.start_date),
    end_date: text(membership.end_date),
    sessions_total: text(membership.sessions_total),
    sessions_used: text(membership.sessions_used ?? 0),
    price: text(membership.price),
    notes: text(membership.notes),
  };
}

/**
 * The checks made before anything is sent. Messages are translation keys.
 * A check-in code is either absent or exactly 4 digits: 1 to 3 digits are
 * refused here rather than by the server after the member's other changes.
 */
export const personal_schema = z.object({
  full_name: z.string().trim().min(1, 'validation.required'),
  checkin_code: z.string().regex(/^(\d{4})?$/, 'offline.errors.checkinCodeFormat'),
});

export const membership_schema = z
  .object({ start_date: z.string(), end_date: z.string() })
  .refine((m) => !m.start_date || !m.end_date || m.end_date >= m.start_date, { path: ['end_date'], message: 'offline.errors.end_before_start' });

/** The first message key of each failing field, or null when everything passes. */
export function check_form(schema: z.ZodType, values: unknown): Record<string, string> | null {
  const result = schema.safeParse(values);
  if (result.success) return null;
  const found: Record<string, string> = {};
  for (const issue of result.error.issues) {
    const field = String(issue.path[0] ?? '');
    found[field] ??= issue.message;
  }
  return found;
}

const trimmed = (value: string) => value.trim();
const or_null = (value: string) => trimmed(value) || null;

/**
 * The member fields to send: only those that differ from `before` (a
 * missing value counts as empty text). Emptied optional fields are sent as
 * null; an emptied check-in code is sent as "", which the server reads as
 * "no code".
 */
export function personal_changes(before: PersonalValues, after: PersonalValues): Record<string, unknown> {
  const changes: Record<string, unknown> = {};
  if (trimmed(after.full_name) !== trimmed(before.full_name)) changes.full_name = trimmed(after.full_name);
  for (const field of ['phone', 'gender', 'date_of_birth', 'notes', 'badge_number'] as const) {
    if (trimmed(after[field]) !== trimmed(before[field])) changes[field] = or_null(after[field]);
  }
  if (after.checkin_code !== before.checkin_code) changes.checkin_code = after.checkin_code;
  if (after.status !== before.status) changes.status = after.status;
  return changes;
}

function same_sections(a: string[] | null, b: string[] | null): boolean {
  if (a === null || b === null) return a === b;
  const left = new Set(a.map(String));
  const right = new Set(b.map(String));
  return left.size === right.size && [...left].every((id) => right.has(id));
}

const filled = (value: string) => value.trim() !== '';
const number_or_null = (value: string) => (filled(value) ? Number(value) : null);

/** The membership fields to send: only those that differ from the stored membership. */
export function membership_changes(before: MembershipEditValues, after: MembershipEditValues): Record<string, unknown> {
  const changes: Record<string, unknown> = {};
  if (after.plan_id !== before.plan_id) changes.plan_id = after.plan_id || null;
  if (after.group_id !== before.group_id) changes.group_id = after.group_id || null;
  if (!same_sections(before.section_ids, after.section_ids)) changes.section_ids = after.section_ids;
  if (after.start_date !== before.start_date) changes.start_date = after.start_date;
  if (after.end_date !== before.end_date) changes.end_date = after.end_date;
  if (number_or_null(after.sessions_total) !== number_or_null(before.sessions_total)) changes.sessions_total = number_or_null(after.sessions_total);
  const used = number_or_null(after.sessions_used) ?? 0;
  if (used !== (number_or_null(before.sessions_used) ?? 0)) changes.sessions_used = used;
  // An emptied price keeps the stored one.
  if (filled(after.price) && Number(after.price) !== number_or_null(before.price)) changes.price = Number(after.price);
  if (trimmed(after.notes) !== trimmed(before.notes)) changes.notes = or_null(after.notes);
  return changes;
}

/**
 * What a price change means for the member. `up`: the new price is higher,
 * the difference is added to their debt. `down`: lower, and what they paid
 * is still within it. `give_back`: lower than what they already paid, the
 * excess is refunded.
 */
export type PriceEffect = { kind: 'up' | 'down' | 'give_back'; amount: number } | null;

export function price_effect(oldPrice: number, newPrice: string, amountPaid: number): PriceEffect {
  const change = filled(newPrice) && Number.isFinite(Number(newPrice)) ? Number(newPrice) - oldPrice : 0;
  if (change > 0) return { kind: 'up', amount: change };
  if (change === 0) return null;
  const give_back = Math.max(0, amountPaid - Number(newPrice));
  return give_back > 0 ? { kind: 'give_back', amount: give_back } : { kind: 'down', amount: -change };
}

/**
 * The form after choosing a plan: its length from the start date, its
 * sessions, price and sections. Choosing no plan (custom) only forgets it.
 */
export function apply_plan(values: MembershipEditValues, plan: Plan | null): MembershipEditValues {
  if (!plan) return { ...values, plan_id: '' };
  return {
    ...values,
    plan_id: String(plan.id),
    end_date: add_days(values.start_date, plan.duration_days) ?? values.end_date,
    sessions_total: plan.sessions_limit ? String(plan.sessions_limit) : '',
    price: String(plan.price),
    section_ids: plan.section_ids ? plan.section_ids.map(String) : null,
  };
}

/** The end date moved on by whole calendar days; unchanged while it is not a date. */
export function extend_end(values: MembershipEditValues, days: number): MembershipEditValues {
  const end = add_days(values.end_date, days);
  return end ? { ...values, end_date: end } : values;
}

/** The memberships that can still be edited (a canceled one cannot). */
export const editable_memberships = (memberships: MemberMembership[]) => memberships.filter((m) => m.status !== 'canceled');

/** The membership edited first: the one asked for, else the current one, else the first editable. */
export function first_membership(editable: MemberMembership[], wanted: string | null | undefined, current: string | null | undefined): MemberMembership | null {
  const find = (id: string | null | undefined) => (id ? editable.find((m) => String(m.id) === String(id)) : undefined);
  return find(wanted) ?? find(current) ?? editable[0] ?? null;
}

/** A card seen at a door: the card number, when (ms) and whose it is. */
export type DoorSwipe = { card: string; at: number; member: string | null };

export const SWIPE_OFFER_MS = 5 * 60_000;

/** Two card numbers naming the same card: equal as numbers ("0042" is 42), or the same card as a panel's 24 bits. */
export function same_card(a: string, b: string): boolean {
  if (/^\d{1,20}$/.test(a) && /^\d{1,20}$/.test(b) && BigInt(a) === BigInt(b)) return true;
  return badge_numbers_match(a, b);
}

/**
 * The card to offer for the card-number field: the newer of the doors' last
 * swipes, while it is under 5 minutes old and is not the card already in
 * the field.
 */
export function swipe_offer(swipes: (DoorSwipe | null | undefined)[], field: string, now: number): DoorSwipe | null {
  const seen = swipes.filter((s): s is DoorSwipe => !!s && !!s.card && Number.isFinite(s.at));
  if (seen.length === 0) return null;
  const newest = seen.reduce((a, b) => (b.at > a.at ? b : a));
  // A door's clock a little ahead of this PC's still counts as just now.
  if (Math.abs(now - newest.at) >= SWIPE_OFFER_MS) return null;
  if (field && same_card(field, newest.card)) return null;
  return newest;
}
