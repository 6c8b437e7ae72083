import i18n from '@/lib/i18n';
import { amount, member_answer } from '../answers';
import type { DeskView, Effect, Row } from '../types';
import { id_of, is_given, member_or_404, name_of, needs_internet, random_card_code, view_time, type Rule } from './common';
import { member_fields_from_body } from './member-fields';
import { sell_membership } from './memberships';

/** The next member number: one more than the gym's counter and every number the copy holds. */
export function next_member_number(view: DeskView): number {
  let highest = Math.trunc(amount(view.mirror.gym?.next_member_number));
  for (const member of Object.values(view.members)) highest = Math.max(highest, Math.trunc(amount(member.member_number)));
  return highest + 1;
}

function answer_member(view: DeskView, memberId: string) {
  const member = view.members[memberId];
  return member ? member_answer(view, member) : null;
}

function is_object(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Registers a member on this PC: the number and card code are proposals the
 * server keeps unless another PC took them meanwhile. A membership sold in
 * the same form is made with it.
 */
export const create_member_offline: Rule = ({ view }, _params, body) => {
  // Enrolling on a fingerprint device needs the server.
  if (is_given(body.device_pin)) throw needs_internet();
  const fields = member_fields_from_body(view, body);
  const now = view_time(view);
  const id = id_of(body.id);
  const member_number = next_member_number(view);
  const card_code = random_card_code(view);

  const row: Row = {
    id,
    gym_id: view.mirror.gym?.id ?? view.gymId,
    member_number,
    checkin_code: null,
    gender: null,
    date_of_birth: null,
    guardian_name: null,
    guardian_phone: null,
    license_number: null,
    license_expires_on: null,
    medical_expires_on: null,
    phone: null,
    notes: null,
    ...fields,
    full_name: fields.full_name,
    document_issues: [],
    photo: null,
    card_code,
    badge_number: fields.badge_number ?? null,
    device_pin: null,
    status: is_given(fields.status) ? fields.status : 'active',
    has_app: false,
    joined_at: now,
    last_checkin_at: null,
    checkins_count: 0,
    created_at: now,
  };
  const effects: Effect[] = [{ table: 'members', op: 'put', row }];
  const replay: Record<string, unknown> = { ...body, id, member_number, card_code, at: now };

  if (is_object(body.membership)) {
    const sale = sell_membership(view, id, [], body.membership, 'membership.');
    effects.push(...sale.effects);
    replay.membership = sale.terms;
  }

  return {
    label: i18n.t('offline.change.memberCreated', { name: String(fields.full_name) }),
    effects,
    memberIds: [id],
    body: replay,
    answer: (next) => answer_member(next, id),
  };
};

export const update_member_offline: Rule = ({ view }, { memberId }, body) => {
  const member = member_or_404(view, memberId);
  const fields = member_fields_from_body(view, body, memberId);
  const name = typeof fields.full_name === 'string' ? fields.full_name : name_of(member);
  let label = i18n.t('offline.change.memberUpdated', { name });
  if ('status' in fields && fields.status !== member.status) {
    label = fields.status === 'blocked' ? i18n.t('offline.change.memberBlocked', { name }) : i18n.t('offline.change.memberUnblocked', { name });
  }
  return {
    label,
    effects: [{ table: 'members', op: 'patch', id: memberId, fields }],
    memberIds: [memberId],
    body,
    answer: (next) => answer_member(next, memberId),
  };
};

export const archive_member_offline: Rule = ({ view }, { memberId }, body) => {
  const member = member_or_404(view, memberId);
  return {
    label: i18n.t('offline.change.memberArchived', { name: name_of(member) }),
    effects: [{ table: 'members', op: 'remove', id: memberId }],
    memberIds: [memberId],
    body,
    answer: () => null,
  };
};
