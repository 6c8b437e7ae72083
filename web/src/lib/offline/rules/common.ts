import { query_client } from '@/lib/api/query-client';
import { ApiError, type FieldErrors } from '@/lib/api/error';
import type { WriteMethod } from '@/lib/api/client';
import { new_uuid } from '@/lib/device-id';
import i18n from '@/lib/i18n';
import { amount, day_of, not_in_copy, round_cents } from '../answers';
import type { DeskView, Effect, Row } from '../types';

/** What an offline rule works on: the gym's desk view and the request as the page made it. */
export type RuleContext = {
  view: DeskView;
  gymId: string;
  method: WriteMethod;
  /** Path under "/api/v1" ("/gyms/{gymId}/..."). */
  url: string;
  body: unknown;
  /** The change's id, also the idempotency key of its replay. */
  key: string;
};

/**
 * What a rule decided: the change to queue (its label, its effects on the
 * desk view, the members it touches and the body the server gets on replay)
 * and how to answer once the change is in the view.
 */
export type RuleOutcome = {
  label: string;
  effects: Effect[];
  memberIds: string[];
  /** The body the server gets on replay. */
  body: unknown;
  answer: (view: DeskView) => unknown;
};

/** The request's path parameters by name ("memberId", "membershipId", ...). */
export type RuleParams = Record<string, string>;

export type Rule = (context: RuleContext, params: RuleParams, body: Record<string, unknown>) => RuleOutcome;

export type StaffRef = { id: number | string; name: string } | null;

/** The view's server-corrected time as an ISO text: "now" of every row a rule makes. */
export function view_time(view: DeskView): string {
  return new Date(view.now).toISOString();
}

/** The signed-in user as rows name who recorded something, from the cached `me`; null when unknown. */
export function current_user_ref(): StaffRef {
  const me = query_client.getQueryData<{ id?: unknown; name?: unknown } | null>(['me']);
  if (!me || (typeof me.id !== 'number' && typeof me.id !== 'string')) return null;
  return { id: me.id, name: typeof me.name === 'string' ? me.name : '' };
}

/** What a payment taken at the desk is for; the rest of its row is the same for all of them. */
export type TakenPayment = {
  gym_member_id: string | null;
  membership_id: string | null;
  gym_drop_in_id: string | null;
  amount: number;
  payment_method: string;
  description: unknown;
  source: string;
  at: string;
  by: StaffRef;
};

/** The new row of a payment taken now, in the gym's currency: succeeded, nothing of it refunded. */
export function payment_taken(view: DeskView, { at, by, ...payment }: TakenPayment): Effect {
  return {
    table: 'payments',
    op: 'put',
    row: {
      id: new_uuid(),
      gym_member_id: payment.gym_member_id,
      membership_id: payment.membership_id,
      gym_drop_in_id: payment.gym_drop_in_id,
      amount: payment.amount,
      currency: view.mirror.gym?.currency ?? 'DZD',
      status: 'succeeded',
      payment_method: payment.payment_method,
      description: payment.description,
      source: payment.source,
      paid_at: at,
      recorded_by: by,
      refunded_at: null,
      refund_reason: null,
      created_at: at,
    },
  };
}

/** Every succeeded payment whose `field` names `id`, marked refunded now with the reason given. */
export function refund_all(view: DeskView, field: 'membership_id' | 'gym_drop_in_id', id: string, now: string, reason: string): Effect[] {
  const effects: Effect[] = [];
  for (const payment of Object.values(view.payments)) {
    if (!same_id(payment[field], id) || payment.status !== 'succeeded') continue;
    effects.push({ table: 'payments', op: 'patch', id: String(payment.id), fields: { status: 'refunded', refunded_at: now, refund_reason: reason } });
  }
  return effects;
}

/** The refusals the rules give, each with its text in the offline errors of the dictionaries (and the same code as the server's). */
export const OFFLINE_ERROR_CODES = [
  'generic',
  'plan_not_found',
  'duration_required',
  'end_before_start',
  'paid_more_than_price',
  'membership_not_active',
  'no_debt',
  'payment_exceeds_debt',
  'debt_has_payments',
  'nameRequired',
  'phoneInvalid',
  'birthDateInvalid',
  'checkinCodeFormat',
  'checkinCodeTaken',
  'badgeNumberFormat',
  'badgeNumberTaken',
  'amountInvalid',
  'membership_locked',
  'price_below_paid',
  'drop_in_type_not_found',
  'drop_in_already_canceled',
  'group_not_found',
  'group_full',
] as const;
export type OfflineErrorCode = (typeof OFFLINE_ERROR_CODES)[number];

const refusal_text = (code: OfflineErrorCode): string => i18n.t(`offline.errors.${code}`);

/** A refusal of the rules, with its code (422, like the server's). */
export function rule_error(code: OfflineErrorCode): ApiError {
  return new ApiError(refusal_text(code), 422, code);
}

/** Fields to correct: {field: the code of its refusal}. */
export type FieldProblems = Record<string, OfflineErrorCode>;

/** A refused form (422 with the field errors and no code); the message is the first field's. */
export function fields_error(problems: FieldProblems): ApiError {
  const errors: FieldErrors = {};
  for (const [field, code] of Object.entries(problems)) errors[field] = [refusal_text(code)];
  const first = Object.values(errors)[0]?.[0] ?? i18n.t('offline.errors.generic');
  return new ApiError(first, 422, undefined, errors);
}

export function field_error(field: string, key: OfflineErrorCode): ApiError {
  return fields_error({ [field]: key });
}

/** Something only the server can do. */
export function needs_internet(): ApiError {
  return new ApiError(i18n.t('offline.needsInternet'), 0, 'needs_internet');
}

export function member_or_404(view: DeskView, memberId: string): Row {
  const member = view.members[memberId];
  if (!member) throw not_in_copy();
  return member;
}

/** The member's membership; one of another member counts as missing. */
export function membership_or_404(view: DeskView, memberId: string, membershipId: string): Row {
  const membership = view.memberships[membershipId];
  if (!membership || String(membership.gym_member_id) !== memberId) throw not_in_copy();
  return membership;
}

export function has_key(body: Record<string, unknown>, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(body, key);
}

/** A value the body gives: present, not null and not an empty text. */
export function is_given(value: unknown): boolean {
  return value !== undefined && value !== null && !(typeof value === 'string' && value.trim() === '');
}

/** A yes as forms send it (true, 1, "1", "true", "on", "yes"). */
export function is_yes(value: unknown): boolean {
  return value === true || value === 1 || (typeof value === 'string' && ['1', 'true', 'on', 'yes'].includes(value.toLowerCase()));
}

/** A number from a body value (numbers or numeric texts), else null. */
export function number_of(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value.trim());
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

/**
 * A money amount of the body rounded to cents; a value that is no number
 * or is below 0 is a field error on `field`.
 */
export function money_of(value: unknown, field: string): number {
  const n = number_of(value);
  if (n === null || n < 0) throw field_error(field, 'generic');
  return round_cents(n);
}

/** A trimmed text, or null when empty or absent. */
export function text_or_null(value: unknown): string | null {
  if (value === undefined || value === null) return null;
  const text = String(value).trim();
  return text === '' ? null : text;
}

/** A calendar date the body gives ("YYYY-MM-DD", a real day); anything else is a field error. */
export function date_of(value: unknown, field: string): string {
  const day = typeof value === 'string' && value.length >= 10 ? day_of(value) : '';
  const [y, m, d] = day.split('-').map(Number);
  const real = day !== '' && new Date(Date.UTC(y, m - 1, d)).toISOString().slice(0, 10) === day;
  if (!real) throw field_error(field, 'generic');
  return day;
}

/** The ways of paying the gym server knows. */
export const PAYMENT_METHODS = ['cash', 'ccp', 'baridimob', 'card', 'bank_transfer', 'other'];

/** The body's payment method ("cash" when none is given); one the server does not know is a field error. */
export function payment_method_of(value: unknown, field: string): string {
  if (!is_given(value)) return 'cash';
  const method = String(value);
  if (!PAYMENT_METHODS.includes(method)) throw field_error(field, 'generic');
  return method;
}

/** The body's id for a new row, or a new random one when it has none. */
export function id_of(value: unknown): string {
  return typeof value === 'string' && value !== '' ? value : new_uuid();
}

/** Money columns of a row as numbers (the server may send decimals as text). */
export function money(value: unknown): number {
  return round_cents(amount(value));
}

export function same_id(a: unknown, b: unknown): boolean {
  return a !== null && a !== undefined && b !== null && b !== undefined && String(a) === String(b);
}

/** The display name of a member for a change's label. */
export function name_of(member: Row): string {
  return typeof member.full_name === 'string' ? member.full_name : '';
}

const CARD_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
export const CARD_CODE_LENGTH = 12;

/**
 * A random text of `length` symbols of `alphabet`, from the platform's
 * secure random source. Bytes at or above the largest multiple of the
 * alphabet's size are drawn again, so that every symbol is equally likely.
 */
export function random_code(alphabet: string, length: number, random: (bytes: Uint8Array<ArrayBuffer>) => void = (b) => crypto.getRandomValues(b)): string {
  const size = alphabet.length;
  if (size < 1 || size > 256) throw new RangeError('alphabet size');
  const limit = 256 - (256 % size);
  let code = '';
  const bytes = new Uint8Array(length * 2);
  while (code.length < length) {
    random(bytes);
    for (const byte of bytes) {
      if (byte >= limit) continue;
      code += alphabet[byte % size];
      if (code.length === length) break;
    }
  }
  return code;
}

/** A member's card code (12 symbols that are easy to read) that no member of the view has. */
export function random_card_code(view: DeskView, random?: (bytes: Uint8Array<ArrayBuffer>) => void): string {
  const taken = new Set(Object.values(view.members).map((member) => member.card_code));
  for (;;) {
    const code = random_code(CARD_ALPHABET, CARD_CODE_LENGTH, random);
    if (!taken.has(code)) return code;
  }
}
