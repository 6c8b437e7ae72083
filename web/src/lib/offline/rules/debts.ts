import i18n from '@/lib/i18n';
import { not_in_copy, debts_answer, instant_ms, round_cents } from '../answers';
import type { Effect, Row } from '../types';
import {
  current_user_ref,
  field_error,
  id_of,
  member_or_404,
  money,
  name_of,
  number_of,
  payment_method_of,
  payment_taken,
  rule_error,
  same_id,
  text_or_null,
  view_time,
  type Rule,
} from './common';

/** An amount of money of at least 1, to the cent, else the field error on `amount`. */
function amount_of(value: unknown): number {
  const n = number_of(value);
  const rounded = n === null ? null : round_cents(n);
  if (rounded === null || rounded < 1) throw field_error('amount', 'amountInvalid');
  return rounded;
}

const is_open = (debt: Row) => debt.settled_at === null || debt.settled_at === undefined;

export const add_debt_offline: Rule = ({ view }, { memberId }, body) => {
  const member = member_or_404(view, memberId);
  const owed = amount_of(body.amount);
  const now = view_time(view);
  const id = id_of(body.id);
  const row: Row = {
    id,
    gym_member_id: memberId,
    membership_id: null,
    membership: null,
    amount: owed,
    paid_amount: 0,
    remaining: owed,
    description: text_or_null(body.description),
    created_by: current_user_ref(),
    settled_at: null,
    created_at: now,
  };
  return {
    label: i18n.t('offline.change.debtAdded', { name: name_of(member) }),
    effects: [{ table: 'debts', op: 'put', row }],
    memberIds: [memberId],
    body: { ...body, id },
    answer: (next) => debts_answer(next, memberId),
  };
};

/**
 * A payment on what the member owes, spread over the open debts oldest
 * first; a debt for a membership adds its part to what that membership was
 * paid, and the payment is filed under the first such membership.
 */
export const pay_debt_offline: Rule = ({ view }, { memberId }, body) => {
  const member = member_or_404(view, memberId);
  const paying = amount_of(body.amount);
  const debts = (view.debtsOf[memberId] ?? []).filter(is_open).sort((a, b) => (instant_ms(a.created_at) ?? 0) - (instant_ms(b.created_at) ?? 0));
  const owed = round_cents(debts.reduce((sum, debt) => sum + money(debt.amount) - money(debt.paid_amount), 0));
  if (owed <= 0) throw rule_error('no_debt');
  if (paying > owed) throw rule_error('payment_exceeds_debt');
  const method = payment_method_of(body.payment_method, 'payment_method');

  const now = view_time(view);
  const by = current_user_ref();
  const effects: Effect[] = [];
  const paid_on: Record<string, number> = {};
  let membershipId: string | null = null;
  let left = paying;
  for (const debt of debts) {
    if (left <= 0) break;
    const open = round_cents(money(debt.amount) - money(debt.paid_amount));
    const part = round_cents(Math.min(left, open));
    if (part <= 0) continue;
    left = round_cents(left - part);
    const paid = round_cents(money(debt.paid_amount) + part);
    const remaining = round_cents(money(debt.amount) - paid);
    effects.push({ table: 'debts', op: 'patch', id: String(debt.id), fields: { paid_amount: paid, remaining, settled_at: remaining <= 0 ? now : null } });

    const linked = debt.membership_id ?? (debt.membership as { id?: unknown } | null)?.id;
    const membership = linked !== null && linked !== undefined ? view.memberships[String(linked)] : undefined;
    if (membership) {
      const key = String(membership.id);
      paid_on[key] = round_cents((paid_on[key] ?? money(membership.amount_paid)) + part);
      membershipId ??= key;
    }
  }
  for (const [id, amount_paid] of Object.entries(paid_on)) {
    effects.push({ table: 'memberships', op: 'patch', id, fields: { amount_paid } });
  }
  effects.push(
    payment_taken(view, {
      gym_member_id: memberId,
      membership_id: membershipId,
      gym_drop_in_id: null,
      amount: paying,
      payment_method: method,
      description: 'Debt payment',
      source: 'debt',
      at: now,
      by,
    }),
  );
  return {
    label: i18n.t('offline.change.debtPaid', { name: name_of(member) }),
    effects,
    memberIds: [memberId],
    body: { ...body, at: now },
    answer: (next) => debts_answer(next, memberId),
  };
};

export const remove_debt_offline: Rule = ({ view }, { memberId, debtId }, body) => {
  const member = member_or_404(view, memberId);
  const debt = view.debts[debtId];
  if (!debt || !same_id(debt.gym_member_id, memberId)) throw not_in_copy();
  if (money(debt.paid_amount) > 0) throw rule_error('debt_has_payments');
  return {
    label: i18n.t('offline.change.debtRemoved', { name: name_of(member) }),
    effects: [{ table: 'debts', op: 'remove', id: debtId }],
    memberIds: [memberId],
    body,
    answer: (next) => debts_answer(next, memberId),
  };
};
