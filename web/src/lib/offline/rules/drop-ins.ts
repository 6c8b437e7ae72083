import i18n from '@/lib/i18n';
import { not_in_copy } from '../answers';
import type { DeskView, Effect, Row } from '../types';
import { current_user_ref, field_error, id_of, money, payment_taken, refund_all, rule_error, same_id, text_or_null, view_time, type Rule } from './common';
import { MIN_PHONE_LENGTH, normalise_phone } from './phone';

function drop_in_name(row: Row): string {
  return String(row.name ?? '') || String(row.type_name ?? '');
}

function answer_drop_in(view: DeskView, id: string): Row | null {
  return view.dropIns[id] ?? null;
}

/** A session sold at the desk to a visitor who is not a member, paid cash at the type's price. */
export const sell_drop_in_offline: Rule = ({ view }, _params, body) => {
  const type = (view.mirror.drop_in_types ?? []).find((row) => same_id(row.id, body.gym_drop_in_type_id));
  if (!type || type.deleted === true) throw rule_error('drop_in_type_not_found');
  const phone = normalise_phone(body.phone);
  if (phone !== null && phone.length < MIN_PHONE_LENGTH) throw field_error('phone', 'phoneInvalid');

  const now = view_time(view);
  const by = current_user_ref();
  const id = id_of(body.id);
  const price = money(type.price);
  const row: Row = {
    id,
    gym_id: view.mirror.gym?.id ?? view.gymId,
    gym_drop_in_type_id: type.id,
    type_name: type.name ?? null,
    amount: price,
    name: text_or_null(body.name),
    phone,
    photo: body.photo ?? null,
    occurred_at: now,
    recorded_by: by,
    canceled_at: null,
    canceled_by: null,
  };
  const effects: Effect[] = [{ table: 'drop_ins', op: 'put', row }];
  if (price > 0) {
    effects.push(
      payment_taken(view, {
        gym_member_id: null,
        membership_id: null,
        gym_drop_in_id: id,
        amount: price,
        payment_method: 'cash',
        description: type.name ?? null,
        source: 'drop_in',
        at: now,
        by,
      }),
    );
  }
  return {
    label: i18n.t('offline.change.dropIn', { name: drop_in_name(row) }),
    effects,
    memberIds: [],
    body: { ...body, id, phone, amount: price, at: now },
    answer: (next) => answer_drop_in(next, id),
  };
};

export const cancel_drop_in_offline: Rule = ({ view }, { dropInId }, body) => {
  const drop_in = view.dropIns[dropInId];
  if (!drop_in) throw not_in_copy();
  if (drop_in.canceled_at !== null && drop_in.canceled_at !== undefined) throw rule_error('drop_in_already_canceled');
  const now = view_time(view);
  const effects: Effect[] = [{ table: 'drop_ins', op: 'patch', id: dropInId, fields: { canceled_at: now, canceled_by: current_user_ref() } }];
  effects.push(...refund_all(view, 'gym_drop_in_id', dropInId, now, 'Session canceled'));
  return {
    label: i18n.t('offline.change.dropInCanceled', { name: drop_in_name(drop_in) }),
    effects,
    memberIds: [],
    body,
    answer: (next) => answer_drop_in(next, dropInId),
  };
};
