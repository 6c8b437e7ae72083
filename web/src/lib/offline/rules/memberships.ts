import i18n from '@/lib/i18n';
import { new_uuid } from '@/lib/device-id';
import { add_days, day_of, group_of, instant_ms, is_active_on, is_exhausted, membership_answer, plan_of, round_cents } from '../answers';
import type { DeskView, Effect, Row } from '../types';
import {
  current_user_ref,
  date_of,
  field_error,
  has_key,
  id_of,
  is_given,
  is_yes,
  member_or_404,
  membership_or_404,
  money,
  money_of,
  name_of,
  number_of,
  payment_method_of,
  payment_taken,
  refund_all,
  rule_error,
  same_id,
  text_or_null,
  view_time,
  type Rule,
  type StaffRef,
} from './common';

/** The plan a body names: it must be in the copy and not deleted. */
function live_plan(view: DeskView, planId: unknown): Row {
  const plan = plan_of(view, planId);
  if (!plan || plan.deleted === true) throw rule_error('plan_not_found');
  return plan;
}

/**
 * The group a body names, with room for the member: not deleted, and when
 * it has a capacity, fewer other members than that hold a membership of it
 * that is active today.
 */
function group_with_room(view: DeskView, groupId: unknown, memberId: string): Row {
  const group = group_of(view, groupId);
  if (!group || group.deleted === true) throw rule_error('group_not_found');
  const capacity = number_of(group.capacity);
  if (group.capacity !== null && group.capacity !== undefined && capacity !== null) {
    const holders = new Set<string>();
    for (const membership of Object.values(view.memberships)) {
      const holder = String(membership.gym_member_id);
      if (holder === memberId || !view.members[holder]) continue;
      if (same_id(membership.group_id, group.id) && is_active_on(membership, view.today)) holders.add(holder);
    }
    if (holders.size >= capacity) throw rule_error('group_full');
  }
  return group;
}

/** "Membership: <plan>" or "Membership": the text of a sale's payment and debt. */
function sale_description(plan: Row | null): string {
  return plan ? `Membership: ${String(plan.name ?? '')}` : 'Membership';
}

function debt_link(membershipId: string, plan: Row | null): { id: string; plan_name: string | null } {
  return { id: membershipId, plan_name: plan ? String(plan.name ?? '') : null };
}

export type Sale = {
  membershipId: string;
  effects: Effect[];
  /** The sale's body as the server gets it on replay. */
  terms: Record<string, unknown>;
  /** The member already had a membership active today. */
  renewal: boolean;
};

/**
 * A membership sold to a member, by the server's rules: the membership, the
 * payment of what is paid now (above 0) and the debt of the rest (when the
 * price is above what is paid), linked to the membership. `memberships` are
 * the member's memberships before the sale; `prefix` names the body's place
 * in field errors ("membership." inside a member's creation).
 */
export function sell_membership(view: DeskView, memberId: string, memberships: Row[], terms: Record<string, unknown>, prefix = ''): Sale {
  const now = view_time(view);
  const by: StaffRef = current_user_ref();
  const today = view.today;

  const plan = is_given(terms.plan_id) ? live_plan(view, terms.plan_id) : null;
  const group = is_given(terms.group_id) ? group_with_room(view, terms.group_id, memberId) : null;

  let start: string;
  if (is_given(terms.start_date)) start = date_of(terms.start_date, `${prefix}start_date`);
  else {
    let running = '';
    for (const membership of memberships) {
      const end = day_of(membership.end_date);
      if (membership.status === 'active' && end >= today && end > running) running = end;
    }
    start = running !== '' ? add_days(running, 1) : today;
  }

  let end: string;
  if (is_given(terms.end_date)) end = date_of(terms.end_date, `${prefix}end_date`);
  else {
    const days = Math.trunc(number_of(terms.duration_days) ?? number_of(plan?.duration_days) ?? 0);
    if (days < 1) throw rule_error('duration_required');
    end = add_days(start, days);
  }
  if (end < start) throw rule_error('end_before_start');

  const price = is_given(terms.price) ? money_of(terms.price, `${prefix}price`) : null;
  const paid = is_given(terms.amount_paid) ? money_of(terms.amount_paid, `${prefix}amount_paid`) : (price ?? (plan ? money(plan.price) : 0));
  const final = price ?? paid;
  if (paid > final) throw rule_error('paid_more_than_price');

  const method = payment_method_of(terms.payment_method, `${prefix}payment_method`);
  const description = sale_description(plan);
  const id = id_of(terms.id);
  const debtId = id_of(terms.debt_id);

  let sessions_total: unknown = plan ? (plan.sessions_limit ?? null) : null;
  if (has_key(terms, 'sessions_total')) {
    sessions_total = terms.sessions_total === null || terms.sessions_total === '' ? null : Math.trunc(number_of(terms.sessions_total) ?? 0);
    if (sessions_total !== null && (sessions_total as number) < 1) throw field_error(`${prefix}sessions_total`, 'generic');
  }
  let section_ids: unknown = plan ? (plan.section_ids ?? null) : null;
  if (has_key(terms, 'section_ids')) {
    section_ids = Array.isArray(terms.section_ids) && terms.section_ids.length > 0 ? [...terms.section_ids] : null;
  }

  const membership: Row = {
    id,
    user_id: null,
    gym_id: view.mirror.gym?.id ?? view.gymId,
    gym_member_id: memberId,
    plan_id: plan ? plan.id : null,
    group_id: group ? group.id : null,
    start_date: start,
    end_date: end,
    status: 'active',
    payment_status: 'paid',
    payment_method: method,
    amount_paid: paid,
    price: final,
    discount_amount: 0,
    sessions_total,
    sessions_used: 0,
    allowed_days: plan ? (plan.allowed_days ?? null) : null,
    time_slots: plan ? (plan.time_slots ?? null) : null,
    weekly_limit: plan ? (plan.weekly_limit ?? null) : null,
    section_ids,
    visits_this_week: 0,
    notes: text_or_null(terms.notes),
    canceled_at: null,
    cancellation_reason: null,
    approved_by: by,
    created_at: now,
  };
  const effects: Effect[] = [{ table: 'memberships', op: 'put', row: membership }];

  if (paid > 0) {
    effects.push(
      payment_taken(view, {
        gym_member_id: memberId,
        membership_id: id,
        gym_drop_in_id: null,
        amount: paid,
        payment_method: method,
        description,
        source: 'membership',
        at: now,
        by,
      }),
    );
  }
  if (final > paid) {
    const owed = round_cents(final - paid);
    effects.push({
      table: 'debts',
      op: 'put',
      row: {
        id: debtId,
        gym_member_id: memberId,
        membership_id: id,
        membership: debt_link(id, plan),
        amount: owed,
        paid_amount: 0,
        remaining: owed,
        description,
        created_by: by,
        settled_at: null,
        created_at: now,
      },
    });
  }

  return {
    membershipId: id,
    effects,
    terms: { ...terms, id, debt_id: debtId, start_date: start, end_date: end, duration_days: null, at: now },
    renewal: memberships.some((m) => is_active_on(m, today)),
  };
}

export const new_membership_offline: Rule = ({ view }, { memberId }, body) => {
  const member = member_or_404(view, memberId);
  const sale = sell_membership(view, memberId, view.membershipsOf[memberId] ?? [], body);
  const name = name_of(member);
  return {
    label: sale.renewal ? i18n.t('offline.change.renewal', { name }) : i18n.t('offline.change.membership', { name }),
    effects: sale.effects,
    memberIds: [memberId],
    body: sale.terms,
    answer: (next) => answer_membership(next, sale.membershipId),
  };
};

function answer_membership(view: DeskView, membershipId: string) {
  const membership = view.memberships[membershipId];
  return membership ? membership_answer(view, membership) : null;
}

/** The member's newest debt for the membership, or null. */
function newest_debt_of(view: DeskView, memberId: string, membershipId: string): Row | null {
  let found: Row | null = null;
  for (const debt of view.debtsOf[memberId] ?? []) {
    const linked = same_id(debt.membership_id, membershipId) || same_id((debt.membership as { id?: unknown } | null)?.id, membershipId);
    if (!linked) continue;
    if (!found || (instant_ms(debt.created_at) ?? 0) > (instant_ms(found.created_at) ?? 0)) found = debt;
  }
  return found;
}

/** The membership's succeeded payments, newest `paid_at` first. */
function succeeded_payments(view: DeskView, membershipId: string): Row[] {
  return Object.values(view.payments)
    .filter((payment) => same_id(payment.membership_id, membershipId) && payment.status === 'succeeded')
    .sort((a, b) => (instant_ms(b.paid_at) ?? 0) - (instant_ms(a.paid_at) ?? 0));
}

/**
 * Gives `total` back from the payments, newest first: a payment not larger
 * than what is left is refunded whole; a larger one is split into a
 * refunded part of what is left (a new row) and the rest, which stays paid.
 */
function refund_payments(payments: Row[], total: number, reason: string, now: string): Effect[] {
  const effects: Effect[] = [];
  let left = round_cents(total);
  for (const payment of payments) {
    if (left <= 0) break;
    const paid = money(payment.amount);
    if (paid <= 0) continue;
    if (paid <= left) {
      effects.push({ table: 'payments', op: 'patch', id: String(payment.id), fields: { status: 'refunded', refunded_at: now, refund_reason: reason } });
      left = round_cents(left - paid);
    } else {
      effects.push({
        table: 'payments',
        op: 'put',
        row: { ...payment, id: new_uuid(), amount: left, status: 'refunded', refunded_at: now, refund_reason: reason, created_at: now },
      });
      effects.push({ table: 'payments', op: 'patch', id: String(payment.id), fields: { amount: round_cents(paid - left) } });
      left = 0;
    }
  }
  return effects;
}

/**
 * Edits a membership's terms. Only the keys the body has change (a null
 * given clears a value that may be empty, such as the notes or the session
 * limit); dates and the sessions used are never cleared, so that a price
 * change alone leaves the rest of the membership as it was. A new price
 * moves the membership's debt (or makes one), and a price below what was
 * paid gives the difference back from the newest payments.
 */
export const edit_membership_offline: Rule = ({ view }, { memberId, membershipId }, body) => {
  const member = member_or_404(view, memberId);
  const membership = membership_or_404(view, memberId, membershipId);
  if (membership.status === 'canceled') throw rule_error('membership_locked');
  const now = view_time(view);
  const by = current_user_ref();

  const patch: Record<string, unknown> = {};
  let plan = plan_of(view, membership.plan_id);
  if (has_key(body, 'plan_id') && !same_ref(body.plan_id, membership.plan_id)) {
    plan = is_given(body.plan_id) ? live_plan(view, body.plan_id) : null;
    Object.assign(patch, {
      plan_id: plan ? plan.id : null,
      allowed_days: plan ? (plan.allowed_days ?? null) : null,
      time_slots: plan ? (plan.time_slots ?? null) : null,
      weekly_limit: plan ? (plan.weekly_limit ?? null) : null,
      section_ids: plan ? (plan.section_ids ?? null) : null,
    });
  }
  if (has_key(body, 'group_id') && !same_ref(body.group_id, membership.group_id)) {
    patch.group_id = is_given(body.group_id) ? group_with_room(view, body.group_id, memberId).id : null;
  }
  if (is_given(body.start_date)) patch.start_date = date_of(body.start_date, 'start_date');
  if (is_given(body.end_date)) patch.end_date = date_of(body.end_date, 'end_date');
  if (has_key(body, 'sessions_total')) {
    const total = body.sessions_total === null || body.sessions_total === '' ? null : number_of(body.sessions_total);
    if (total !== null && (!Number.isInteger(total) || total < 1)) throw field_error('sessions_total', 'generic');
    patch.sessions_total = total;
  }
  if (is_given(body.sessions_used)) {
    const used = number_of(body.sessions_used);
    if (used === null || !Number.isInteger(used) || used < 0) throw field_error('sessions_used', 'generic');
    patch.sessions_used = used;
  }
  if (has_key(body, 'notes')) patch.notes = text_or_null(body.notes);
  if (has_key(body, 'section_ids')) {
    patch.section_ids = Array.isArray(body.section_ids) && body.section_ids.length > 0 ? [...body.section_ids] : null;
  }

  const edited: Row = { ...membership, ...patch };
  if (day_of(edited.end_date) < day_of(edited.start_date)) throw rule_error('end_before_start');

  const money_effects: Effect[] = [];
  let debtId: string | null = null;
  if (is_given(body.price)) {
    const price = money_of(body.price, 'price');
    const old_price = money(membership.price);
    const change = round_cents(price - old_price);
    if (change !== 0) {
      const debt = newest_debt_of(view, memberId, membershipId);
      if (debt) {
        const paid_on_debt = money(debt.paid_amount);
        const owed = Math.max(round_cents(money(debt.amount) + change), paid_on_debt);
        const settled = owed <= paid_on_debt;
        money_effects.push({
          table: 'debts',
          op: 'patch',
          id: String(debt.id),
          fields: { amount: owed, remaining: round_cents(owed - paid_on_debt), settled_at: settled ? (debt.settled_at ?? now) : null },
        });
      } else if (change > 0) {
        debtId = id_of(body.debt_id);
        const description = sale_description(plan);
        money_effects.push({
          table: 'debts',
          op: 'put',
          row: {
            id: debtId,
            gym_member_id: memberId,
            membership_id: membershipId,
            membership: debt_link(membershipId, plan),
            amount: change,
            paid_amount: 0,
            remaining: change,
            description,
            created_by: by,
            settled_at: null,
            created_at: now,
          },
        });
      }
    }
    const over = round_cents(money(membership.amount_paid) - price);
    if (over > 0) {
      money_effects.push(...refund_payments(succeeded_payments(view, membershipId), over, 'Price lowered', now));
      patch.amount_paid = price;
    }
    patch.price = price;
  }

  const after: Row = { ...membership, ...patch };
  if (after.status === 'expired' && day_of(after.end_date) >= view.today && !is_exhausted(after)) patch.status = 'active';

  const replay: Record<string, unknown> = { ...body, at: now };
  if (debtId !== null) replay.debt_id = debtId;
  return {
    label: i18n.t('offline.change.membershipEdited', { name: name_of(member) }),
    effects: [{ table: 'memberships', op: 'patch', id: membershipId, fields: patch }, ...money_effects],
    memberIds: [memberId],
    body: replay,
    answer: (next) => answer_membership(next, membershipId),
  };
};

/** Whether a body's plan or group id names the one the membership has (null and "" are none). */
function same_ref(given: unknown, held: unknown): boolean {
  const a = is_given(given) ? String(given) : null;
  const b = is_given(held) ? String(held) : null;
  return a === b;
}

/**
 * Cancels an active membership. With `refund`, its succeeded payments are
 * refunded and each of its open debts is settled at what was paid on it,
 * or removed when nothing was.
 */
export const cancel_membership_offline: Rule = ({ view }, { memberId, membershipId }, body) => {
  const member = member_or_404(view, memberId);
  const membership = membership_or_404(view, memberId, membershipId);
  if (membership.status !== 'active') throw rule_error('membership_not_active');
  const now = view_time(view);
  const reason = text_or_null(body.reason);

  const effects: Effect[] = [{ table: 'memberships', op: 'patch', id: membershipId, fields: { status: 'canceled', canceled_at: now, cancellation_reason: reason } }];
  if (is_yes(body.refund)) {
    effects.push(...refund_all(view, 'membership_id', membershipId, now, reason ?? 'Membership canceled'));
    for (const debt of view.debtsOf[memberId] ?? []) {
      const linked = same_id(debt.membership_id, membershipId) || same_id((debt.membership as { id?: unknown } | null)?.id, membershipId);
      if (!linked || (debt.settled_at !== null && debt.settled_at !== undefined)) continue;
      const paid = money(debt.paid_amount);
      effects.push(
        paid > 0
          ? { table: 'debts', op: 'patch', id: String(debt.id), fields: { amount: paid, remaining: 0, settled_at: now } }
          : { table: 'debts', op: 'remove', id: String(debt.id) },
      );
    }
  }
  return {
    label: i18n.t('offline.change.membershipCanceled', { name: name_of(member) }),
    effects,
    memberIds: [memberId],
    body: { ...body, at: now },
    answer: (next) => answer_membership(next, membershipId),
  };
};
