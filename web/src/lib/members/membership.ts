import type { Plan } from '@/lib/plans';
import { gym_today } from '@/lib/format';
import type { MembershipBody, MembershipValues } from './types';

/** Every way a payment can be made, in the order the selects offer them. */
export const PAYMENT_METHODS = ['cash', 'ccp', 'baridimob', 'card', 'bank_transfer', 'other'] as const;
export type PaymentMethod = (typeof PAYMENT_METHODS)[number];

const DEFAULT_DURATION_DAYS = 30;

/** A fresh sale form for a plan (or none), starting on `start` or today. */
export function membership_defaults(plan?: Plan | null, start?: string, zone?: string | null): MembershipValues {
  return {
    plan_id: plan ? String(plan.id) : '',
    group_id: '',
    start_date: start || gym_today(zone),
    mode: 'duration',
    duration_days: String(plan?.duration_days ?? DEFAULT_DURATION_DAYS),
    end_date: '',
    sessions_total: plan?.sessions_limit ? String(plan.sessions_limit) : '',
    price: plan ? String(plan.price) : '',
    amount_paid: plan ? String(plan.price) : '',
    payment_method: 'cash',
    notes: '',
  };
}

/** The form after choosing a plan; `null` (custom) only forgets the plan. */
export function choose_plan(values: MembershipValues, plan: Plan | null): MembershipValues {
  if (!plan) return { ...values, plan_id: '' };
  return {
    ...values,
    plan_id: String(plan.id),
    duration_days: String(plan.duration_days),
    sessions_total: plan.sessions_limit ? String(plan.sessions_limit) : '',
    price: String(plan.price),
    amount_paid: String(plan.price),
  };
}

/** A new price; the paid amount follows it while both were the same. */
export function change_price(values: MembershipValues, price: string): MembershipValues {
  return { ...values, price, amount_paid: values.amount_paid === values.price ? price : values.amount_paid };
}

const filled = (text: string) => text.trim() !== '';
const number_or_null = (text: string) => (filled(text) && Number.isFinite(Number(text)) ? Number(text) : null);

/** What the server receives for the form. */
export function membership_body(values: MembershipValues): MembershipBody {
  const price = number_or_null(values.price);
  const paid = number_or_null(values.amount_paid);
  return {
    plan_id: values.plan_id || null,
    group_id: values.group_id || null,
    start_date: values.start_date || null,
    duration_days: values.mode === 'duration' ? number_or_null(values.duration_days) : null,
    end_date: values.mode === 'end_date' && filled(values.end_date) ? values.end_date : null,
    sessions_total: number_or_null(values.sessions_total),
    price,
    amount_paid: paid ?? price,
    payment_method: values.payment_method,
    notes: values.notes.trim() || null,
  };
}

/**
 * A calendar date plus whole days, worked out on the date itself (in UTC
 * arithmetic), so that the PC's time zone and its daylight-saving changes
 * never move the result by a day.
 */
export function add_days(date: string, days: number): string | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  if (!match || !Number.isFinite(days)) return null;
  const moved = new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]) + Math.trunc(days)));
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${moved.getUTCFullYear()}-${pad(moved.getUTCMonth() + 1)}-${pad(moved.getUTCDate())}`;
}

/** The last day the form's membership covers, or null while it cannot be told. */
export function valid_until(values: MembershipValues): string | null {
  if (values.mode === 'end_date') return filled(values.end_date) ? values.end_date : null;
  if (!values.start_date || !filled(values.duration_days)) return null;
  return add_days(values.start_date, Number(values.duration_days));
}

/** What the sale leaves owing (price minus paid), when both are filled and it is above 0. */
export function debt_of(values: MembershipValues): number | null {
  const price = number_or_null(values.price);
  const paid = number_or_null(values.amount_paid);
  if (price === null || paid === null) return null;
  const rest = price - paid;
  return rest > 0 ? rest : null;
}
