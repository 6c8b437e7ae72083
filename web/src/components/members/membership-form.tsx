import { useQuery } from '@tanstack/react-query';
import { useEffect, useRef, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { FormField, Input, Select, TextArea } from '@/components/ui';
import { plans_query, type Plan } from '@/lib/plans';
import { currency_sign, format_date, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { change_price, choose_plan, debt_of, membership_defaults, valid_until } from '@/lib/members/membership';
import type { MembershipValues } from '@/lib/members/types';
import { GroupSelect } from './group-select';
import { PaymentMethodField } from './payment-method-field';

type MembershipFormProps = {
  value: MembershipValues;
  onChange(value: MembershipValues): void;
  /** The server's first message per field, by the body's field names. */
  errors?: Record<string, string>;
  /** Shown under the start date (a renewal says where it starts). */
  startHint?: ReactNode;
};

/** The membership sale form shared by every page that sells a membership. */
export function MembershipForm({ value, onChange, errors = {}, startHint }: MembershipFormProps) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const plans = useQuery(plans_query(gymId));
  const active_plans = (plans.data ?? []).filter((p) => p.is_active);

  // When the plans first arrive, an untouched form takes the first plan's
  // defaults; its start date, group and payment method stay as they are.
  const latest = useRef(value);
  latest.current = value;
  const took_defaults = useRef(false);
  const first_plan = active_plans[0];
  useEffect(() => {
    if (took_defaults.current || !first_plan) return;
    took_defaults.current = true;
    const form = latest.current;
    if (form.plan_id || form.amount_paid !== '') return;
    onChange({
      ...membership_defaults(first_plan, form.start_date),
      group_id: form.group_id,
      payment_method: form.payment_method,
    });
  }, [first_plan, onChange]);

  const set = (patch: Partial<MembershipValues>) => onChange({ ...value, ...patch });
  const plan_label = (plan: Plan) =>
    [
      `${plan.name} — ${format_money(plan.price, currency)}`,
      t('terms.days', { count: plan.duration_days }),
      ...(plan.sessions_limit ? [t('terms.sessions', { count: plan.sessions_limit })] : []),
    ].join(' · ');

  const end = valid_until(value);
  const debt = debt_of(value);
  const sign = currency_sign(currency);

  function switch_mode() {
    if (value.mode === 'duration') set({ mode: 'end_date', end_date: end ?? '' });
    else set({ mode: 'duration' });
  }

  return (
    <div className="grid gap-4 sm:grid-cols-2">
      <FormField label={t('terms.plan')} error={errors.plan_id} className="sm:col-span-2">
        <Select value={value.plan_id} onChange={(e) => onChange(choose_plan(value, active_plans.find((p) => String(p.id) === e.target.value) ?? null))}>
          <option value="">{t('terms.customNoPlan')}</option>
          {active_plans.map((plan) => (
            <option key={plan.id} value={String(plan.id)}>
              {plan_label(plan)}
            </option>
          ))}
        </Select>
      </FormField>

      <GroupSelect value={value.group_id} onChange={(group_id) => set({ group_id })} error={errors.group_id} />

      <FormField label={t('terms.startDate')} hint={startHint} error={errors.start_date}>
        <Input type="date" value={value.start_date} onChange={(e) => set({ start_date: e.target.value })} />
      </FormField>

      <div className="flex flex-col gap-1">
        {value.mode === 'duration' ? (
          <FormField
            label={t('terms.durationDays')}
            hint={end ? t('terms.validUntil', { date: format_date(end, { dateStyle: 'long' }) }) : undefined}
            error={errors.duration_days}
          >
            <Input type="number" min={1} inputMode="numeric" value={value.duration_days} onChange={(e) => set({ duration_days: e.target.value })} />
          </FormField>
        ) : (
          <FormField label={t('terms.endDate')} hint={end ? t('terms.validUntil', { date: format_date(end, { dateStyle: 'long' }) }) : undefined} error={errors.end_date}>
            <Input type="date" min={value.start_date || undefined} value={value.end_date} onChange={(e) => set({ end_date: e.target.value })} />
          </FormField>
        )}
        <button type="button" className="self-start text-xs font-semibold text-info hover:underline" onClick={switch_mode}>
          {value.mode === 'duration' ? t('terms.useEndDate') : t('terms.useDuration')}
        </button>
      </div>

      <FormField label={t('terms.price', { currency: sign })} error={errors.price}>
        <Input type="number" min={0} step={50} inputMode="decimal" value={value.price} onChange={(e) => onChange(change_price(value, e.target.value))} />
      </FormField>

      <FormField
        label={t('terms.amountPaid', { currency: sign })}
        hint={debt !== null ? t('terms.debtHint', { amount: format_money(debt, currency) }) : undefined}
        error={errors.amount_paid}
      >
        <Input type="number" min={0} step={50} inputMode="decimal" value={value.amount_paid} onChange={(e) => set({ amount_paid: e.target.value })} />
      </FormField>

      <PaymentMethodField value={value.payment_method} onChange={(e) => set({ payment_method: e.target.value })} error={errors.payment_method} />

      <FormField label={t('terms.sessionsTotal')} hint={t('terms.sessionsHint')} error={errors.sessions_total}>
        <Input type="number" min={1} inputMode="numeric" placeholder="∞" value={value.sessions_total} onChange={(e) => set({ sessions_total: e.target.value })} />
      </FormField>

      <FormField label={`${t('terms.notes')} (${t('common.optional')})`} error={errors.notes} className="sm:col-span-2">
        <TextArea value={value.notes} onChange={(e) => set({ notes: e.target.value })} />
      </FormField>
    </div>
  );
}
