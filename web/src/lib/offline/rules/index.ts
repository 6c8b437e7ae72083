import { new_uuid } from '@/lib/device-id';
import { match_route } from '../routes';
import { needs_internet, type Rule, type RuleContext, type RuleOutcome, type RuleParams } from './common';
import { add_debt_offline, pay_debt_offline, remove_debt_offline } from './debts';
import { cancel_drop_in_offline, sell_drop_in_offline } from './drop-ins';
import { archive_member_offline, create_member_offline, update_member_offline } from './members';
import { cancel_membership_offline, edit_membership_offline, new_membership_offline } from './memberships';

export { badge_numbers_match, normalise_badge } from './badge';
export { random_card_code, random_code, type RuleContext, type RuleOutcome } from './common';
export { member_fields_from_body } from './member-fields';
export { next_member_number } from './members';
export { normalise_phone } from './phone';
export {
  add_debt_offline,
  archive_member_offline,
  cancel_drop_in_offline,
  cancel_membership_offline,
  create_member_offline,
  edit_membership_offline,
  new_membership_offline,
  pay_debt_offline,
  remove_debt_offline,
  sell_drop_in_offline,
  update_member_offline,
};

type Method = 'post' | 'put' | 'delete';

export type OfflineWriteRule = {
  method: Method;
  path: string;
  name: string;
  rule: Rule;
  /** Adds the ids of the rows the write makes that the body has not (a copy; the caller's object is left as it is). */
  ids?: (body: Record<string, unknown>) => Record<string, unknown>;
};

/** The writes this PC can make without the gym server, by method and path under "/gyms/{gymId}". */
export const offline_write_rules: readonly OfflineWriteRule[] = [
  {
    method: 'post',
    path: '/members',
    name: 'create_member_offline',
    rule: create_member_offline,
    ids: (body) => {
      const prepared = with_ids(body, ['id']);
      if (is_plain_object(prepared.membership)) prepared.membership = with_ids(prepared.membership, ['id', 'debt_id']);
      return prepared;
    },
  },
  { method: 'put', path: '/members/{memberId}', name: 'update_member_offline', rule: update_member_offline },
  { method: 'post', path: '/members/{memberId}/update', name: 'update_member_offline', rule: update_member_offline },
  { method: 'delete', path: '/members/{memberId}', name: 'archive_member_offline', rule: archive_member_offline },
  {
    method: 'post',
    path: '/members/{memberId}/memberships',
    name: 'new_membership_offline',
    rule: new_membership_offline,
    ids: (body) => with_ids(body, ['id', 'debt_id']),
  },
  {
    method: 'put',
    path: '/members/{memberId}/memberships/{membershipId}',
    name: 'edit_membership_offline',
    rule: edit_membership_offline,
    // A new price may leave a debt.
    ids: (body) => ('price' in body ? with_ids(body, ['debt_id']) : body),
  },
  {
    method: 'post',
    path: '/members/{memberId}/memberships/{membershipId}/cancel',
    name: 'cancel_membership_offline',
    rule: cancel_membership_offline,
  },
  { method: 'post', path: '/members/{memberId}/debts', name: 'add_debt_offline', rule: add_debt_offline, ids: (body) => with_ids(body, ['id']) },
  { method: 'post', path: '/members/{memberId}/debts/pay', name: 'pay_debt_offline', rule: pay_debt_offline },
  { method: 'delete', path: '/members/{memberId}/debts/{debtId}', name: 'remove_debt_offline', rule: remove_debt_offline },
  { method: 'post', path: '/drop-ins', name: 'sell_drop_in_offline', rule: sell_drop_in_offline, ids: (body) => with_ids(body, ['id']) },
  { method: 'post', path: '/drop-ins/{dropInId}/cancel', name: 'cancel_drop_in_offline', rule: cancel_drop_in_offline },
];

function is_form_data(body: unknown): boolean {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

function is_plain_object(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && !is_form_data(value);
}

export type RuleMatch = { gymId: string; name: string; rule: Rule; params: RuleParams };

/** The offline rule of a write, or null when the rules do not handle it (form data never matches). */
export function match_offline_rule(method: string, path: string, body?: unknown): RuleMatch | null {
  if (is_form_data(body)) return null;
  const found = match_route(offline_write_rules, method, path);
  return found ? { gymId: found.gymId, name: found.route.name, rule: found.route.rule, params: found.params } : null;
}

/** Adds the ids named by `keys` that `body` has not (a copy; the caller's object is left as it is). */
function with_ids(body: Record<string, unknown>, keys: string[]): Record<string, unknown> {
  const result = { ...body };
  for (const key of keys) {
    const value = result[key];
    if (value === undefined || value === null || value === '') result[key] = new_uuid();
  }
  return result;
}

/**
 * The body of a write with the ids of the rows it makes, chosen by the page:
 * online and offline alike, so that a write queued offline and replayed
 * later, or sent twice, makes the same rows under the same ids. Bodies that
 * are not plain objects (form data among them) are left alone.
 */
export function prepare_write_body(method: string, path: string, body: unknown): unknown {
  if (!is_plain_object(body)) return body;
  const ids = match_route(offline_write_rules, method, path)?.route.ids;
  return ids ? ids(body) : body;
}

/**
 * Runs the offline rule of a write on the desk view: every check is made
 * before anything is decided, so a refused write changes nothing. The
 * caller queues the outcome's change and answers with `answer` on the view
 * that holds it.
 */
export async function run_offline_rule(context: RuleContext): Promise<RuleOutcome> {
  const found = match_offline_rule(context.method, context.url, context.body);
  if (!found || found.gymId !== String(context.gymId)) throw needs_internet();
  const body = is_plain_object(context.body) ? context.body : {};
  return found.rule(context, found.params, body);
}
