import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { FormDialog, Spinner, UserText } from '@/components/ui';
import { plans_query, type Plan } from '@/lib/plans';
import { field_errors } from '@/lib/api/error';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { ask_confirm } from '@/lib/confirm';
import { new_uuid } from '@/lib/device-id';
import { error_text } from '@/lib/errors';
import { format_date } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { refresh_revenue_queries } from '../api';
import { debts_key, sell_membership } from '../debts-api';
import { refresh_member, type MemberDetail } from '../detail';
import { membership_body, membership_defaults } from '@/lib/members/membership';
import { next_start_day, sold_just_now } from '@/lib/members/renewal';
import type { MembershipValues } from '@/lib/members/types';
import { MembershipForm } from '@/components/members/membership-form';

export type RenewDialogProps = {
  member: MemberDetail;
  open: boolean;
  onOpenChange(open: boolean): void;
};

/**
 * The form a renewal starts from: the current membership's plan (when it is
 * still sold) and group, from the day after it ends. A custom membership is
 * renewed at its own price. Without a current membership the form takes the
 * first plan, as any first sale does.
 */
export function renewal_values(member: MemberDetail, plans: Plan[], zone?: string | null): MembershipValues {
  const current = member.current_membership;
  if (!current) return membership_defaults(null, undefined, zone);
  const plan_id = current.plan?.id ?? (current as { plan_id?: string | null }).plan_id ?? null;
  const plan = plan_id !== null ? plans.find((p) => p.is_active && String(p.id) === String(plan_id)) : undefined;
  const values = membership_defaults(plan ?? null, next_start_day(current.end_date) ?? undefined);
  values.group_id = current.group_id ? String(current.group_id) : '';
  if (!plan && current.price !== undefined && current.price !== null) {
    values.price = String(current.price);
    values.amount_paid = String(current.price);
    values.sessions_total = current.sessions_total ? String(current.sessions_total) : '';
  }
  return values;
}

/** Sells the next membership (or a first one) to a member. */
export function RenewDialog({ member, open, onOpenChange }: RenewDialogProps) {
  // Mounted afresh on each opening: a new form, a new idempotency key.
  return open ? <RenewForm member={member} onClose={() => onOpenChange(false)} /> : null;
}

function use_title(member: MemberDetail): string {
  const { t } = useTranslation();
  return member.current_membership ? t('members.renewTitle', { name: member.full_name }) : t('members.addMembership');
}

/** The fields the membership form shows an error under. */
const FORM_FIELDS = new Set(['plan_id', 'group_id', 'start_date', 'duration_days', 'end_date', 'price', 'amount_paid', 'payment_method', 'sessions_total', 'notes']);

const sale_ids = () => ({ id: new_uuid(), debt_id: new_uuid() });

function RenewForm({ member, onClose }: { member: MemberDetail; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId, gym } = useGym();
  const plans = useQuery(plans_query(gymId));
  const client = useQueryClient();
  const { key, renew } = use_idempotency_key();
  // The rows the sale makes are named once per key: a retry after a lost
  // answer sends the very same request, which the server answers once.
  const [ids, setIds] = useState(sale_ids);
  // The form starts once the plans are known (or failed to load), so that it
  // can start from the current membership's plan.
  const [values, setValues] = useState<MembershipValues | null>(null);
  if (values === null && !plans.isPending) setValues(renewal_values(member, plans.data ?? [], gym.timezone));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [saving, setSaving] = useState(false);
  const current = member.current_membership;
  const title = use_title(member);

  async function save() {
    if (saving || !values) return;
    const minutes = sold_just_now([member.current_membership, member.latest_membership], Date.now());
    if (minutes !== null) {
      const again = await ask_confirm({
        message: t('members.soldJustNow', { name: member.full_name, minutes }),
        confirm_label: t('members.addMembership'),
      });
      if (!again) return;
    }
    setSaving(true);
    setErrors({});
    try {
      await sell_membership(gymId, member.id, { ...membership_body(values), ...ids }, key());
      renew();
      setIds(sale_ids());
      toast.success(t('members.membershipAdded'));
      refresh_revenue_queries(client, gymId);
      refresh_member(client, gymId, member.id);
      void client.invalidateQueries({ queryKey: debts_key(gymId, member.id) });
      onClose();
    } catch (error) {
      const found = field_errors(error);
      const shown = Object.fromEntries(Object.entries(found).filter(([field]) => FORM_FIELDS.has(field)));
      const others = Object.entries(found)
        .filter(([field]) => !FORM_FIELDS.has(field))
        .map(([, message]) => message);
      setErrors(shown);
      if (!Object.keys(found).length) toast.error(<UserText>{error_text(error)}</UserText>);
      else if (others.length) toast.error(<UserText>{others.join(' ')}</UserText>);
    } finally {
      setSaving(false);
    }
  }

  return (
    <FormDialog formId="renew-membership" title={title} size="lg" busy={saving} canSave={values !== null} lockWhileBusy onClose={onClose} onSubmit={() => void save()}>
      {values ? (
        <MembershipForm
          value={values}
          onChange={setValues}
          errors={errors}
          startHint={current ? t('requests.renewalStartHint', { date: format_date(current.end_date, { dateStyle: 'long' }) }) : undefined}
        />
      ) : (
        <div className="flex justify-center py-10" role="status">
          <Spinner className="size-7" />
        </div>
      )}
    </FormDialog>
  );
}
