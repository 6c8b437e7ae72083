import { useQuery } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Badge, Button, FormError, FormField, Input, Select, TextArea } from '@/components/ui';
import { use_editor } from '@/lib/editor';
import { plans_query, type Plan } from '@/lib/plans';
import { SectionsPicker } from '@/components/plans';
import { currency_sign, format_date, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { MemberMembership } from '../detail';
import { apply_plan, extend_end, price_effect, type MembershipEditValues } from '../member-edit';
import { GroupSelect } from '@/components/members/group-select';
import type { SectionErrors } from './section-errors';

type MembershipEditSectionProps = {
  /** The member's editable memberships. */
  memberships: MemberMembership[];
  /** The stored membership being edited. */
  chosen: MemberMembership;
  value: MembershipEditValues;
  /** The values as stored, which the price hint compares with. */
  stored: MembershipEditValues;
  onChange(value: MembershipEditValues): void;
  onChoose(id: string): void;
  planFilled: boolean;
  onPlanFilled(filled: boolean): void;
  errors: SectionErrors;
};

const EXTEND_BY = [7, 15, 30];

function SectionTitle() {
  const { t } = useTranslation();
  return (
    <h3 id="member-edit-subscription" className="text-base font-semibold text-fg">
      {t('memberEdit.subscription')}
    </h3>
  );
}

/** The membership part of the edit dialog. */
export function MembershipEditSection({ memberships, chosen, value, stored, onChange, onChoose, planFilled, onPlanFilled, errors }: MembershipEditSectionProps) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const plans = useQuery(plans_query(gymId)).data ?? [];
  const set = (patch: Partial<MembershipEditValues>) => onChange({ ...value, ...patch });
  const error = (field: keyof MembershipEditValues) => errors.fields[field];
  const sign = currency_sign(currency);

  // The active plans, with the membership's own plan first when it is no longer offered.
  const own = plans.find((p) => String(p.id) === stored.plan_id);
  const offered = [...(own && !own.is_active ? [own] : []), ...plans.filter((p) => p.is_active)];
  const own_missing = stored.plan_id !== '' && !own;
  const plan_label = (plan: Plan) => `${plan.name} — ${format_money(plan.price, currency)} · ${t('terms.days', { count: plan.duration_days })}`;
  const membership_label = (m: MemberMembership) => `${m.plan?.name ?? t('terms.custom')} · ${format_date(m.start_date)} → ${format_date(m.end_date)}`;

  function choose_plan(id: string) {
    const plan = offered.find((p) => String(p.id) === id) ?? null;
    if (!plan) {
      onChange(apply_plan(value, null));
      return;
    }
    onChange(apply_plan(value, plan));
    onPlanFilled(true);
  }

  const effect = price_effect(Number(stored.price) || 0, value.price, Number(chosen.amount_paid) || 0);
  const money = (amount: number) => format_money(amount, currency);
  const price_hint = [
    t('memberEdit.paidSoFar', { amount: money(chosen.amount_paid) }),
    ...(effect?.kind === 'up' ? [t('memberEdit.priceUp', { amount: money(effect.amount) })] : []),
    ...(effect?.kind === 'down' ? [t('memberEdit.priceDown', { amount: money(effect.amount) })] : []),
    ...(effect?.kind === 'give_back' ? [t('memberEdit.priceGiveBack', { amount: money(effect.amount) })] : []),
  ].join(' · ');

  return (
    <section aria-labelledby="member-edit-subscription" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center gap-2">
        <SectionTitle />
        {chosen.is_upcoming ? (
          <Badge tone="info">{t('members.state.upcoming')}</Badge>
        ) : chosen.status === 'active' ? (
          <Badge tone="success">{t('members.daysLeft', { count: chosen.days_remaining ?? 0 })}</Badge>
        ) : (
          <Badge tone="danger">{t('members.state.expired')}</Badge>
        )}
      </div>
      <FormError message={errors.other} />

      {memberships.length > 1 && (
        <FormField label={t('memberEdit.which')}>
          <Select value={value.id} onChange={(e) => onChoose(e.target.value)}>
            {memberships.map((m) => (
              <option key={m.id} value={String(m.id)}>
                {membership_label(m)}
              </option>
            ))}
          </Select>
        </FormField>
      )}

      <div className="grid gap-4 sm:grid-cols-2">
        <FormField label={t('terms.plan')} error={error('plan_id')} className="sm:col-span-2">
          <Select value={value.plan_id} onChange={(e) => choose_plan(e.target.value)}>
            <option value="">{t('terms.customNoPlan')}</option>
            {own_missing && <option value={stored.plan_id}>{chosen.plan?.name ?? stored.plan_id}</option>}
            {offered.map((plan) => (
              <option key={plan.id} value={String(plan.id)}>
                {plan_label(plan)}
              </option>
            ))}
          </Select>
        </FormField>
        {planFilled && (
          <p role="status" className="rounded-lg border border-info/40 bg-info/10 px-3 py-2 text-sm text-fg sm:col-span-2">
            {t('memberEdit.planFilled')}
          </p>
        )}

        <GroupSelect value={value.group_id} onChange={(group_id) => set({ group_id })} error={error('group_id')} />

        <div className="sm:col-span-2">
          <SectionsPicker value={value.section_ids} onChange={(section_ids) => set({ section_ids })} error={error('section_ids')} />
        </div>

        <FormField label={t('terms.startDate')} error={error('start_date')}>
          <Input type="date" value={value.start_date} onChange={(e) => set({ start_date: e.target.value })} />
        </FormField>
        <FormField label={t('terms.endDate')} error={error('end_date')}>
          <Input type="date" min={value.start_date || undefined} value={value.end_date} onChange={(e) => set({ end_date: e.target.value })} />
        </FormField>
        <div className="flex flex-wrap items-center gap-2 sm:col-span-2">
          <span className="text-sm font-medium text-fg">{t('memberEdit.extend')}</span>
          {EXTEND_BY.map((days) => (
            <Button key={days} variant="outline" size="sm" disabled={!value.end_date} onClick={() => onChange(extend_end(value, days))}>
              {t('memberEdit.days', { count: days })}
            </Button>
          ))}
        </div>

        <FormField label={t('terms.sessionsTotal')} hint={t('terms.sessionsHint')} error={error('sessions_total')}>
          <Input type="number" min={1} inputMode="numeric" placeholder="∞" value={value.sessions_total} onChange={(e) => set({ sessions_total: e.target.value })} />
        </FormField>
        <FormField label={t('members.sessionsUsed')} error={error('sessions_used')}>
          <Input
            type="number"
            min={0}
            inputMode="numeric"
            value={value.sessions_used}
            onChange={(e) => set({ sessions_used: e.target.value })}
            onBlur={() => value.sessions_used.trim() === '' && set({ sessions_used: '0' })}
          />
        </FormField>

        <FormField label={t('terms.price', { currency: sign })} hint={price_hint} error={error('price')} className="sm:col-span-2">
          <Input type="number" min={0} step={50} inputMode="decimal" value={value.price} onChange={(e) => set({ price: e.target.value })} />
        </FormField>

        <FormField label={`${t('terms.notes')} (${t('common.optional')})`} error={error('notes')} className="sm:col-span-2">
          <TextArea value={value.notes} onChange={(e) => set({ notes: e.target.value })} />
        </FormField>
      </div>
      <p className="text-sm text-muted">{t('memberEdit.moneyNote')}</p>
    </section>
  );
}

/** Shown instead of the membership part when the member has nothing to edit. */
export function NoMembershipToEdit({ onAdd }: { onAdd(): void }) {
  const { t } = useTranslation();
  const editor = use_editor();
  return (
    <section aria-labelledby="member-edit-subscription" className="flex flex-col items-start gap-3">
      <SectionTitle />
      <p className="text-sm text-muted">{t('memberEdit.noSubscription')}</p>
      <Button variant="outline" onClick={onAdd} disabled={!editor.canAdd}>
        <Plus className="size-4" aria-hidden />
        {t('members.addMembership')}
      </Button>
    </section>
  );
}
