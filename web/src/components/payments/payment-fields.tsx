import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { FormField, Input } from '@/components/ui';
import { PAYMENT_METHODS, type PaymentMethod } from '@/lib/members';
import { class_join } from '@/lib/class-join';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';

/** The payment method of a shop sale, one pressed chip among cash, card and the others. */
export function MethodChips({ value, onChange }: { value: PaymentMethod; onChange(method: PaymentMethod): void }) {
  const { t } = useTranslation();
  const label_id = useId();
  const chip = (on: boolean) =>
    class_join(
      'h-10 rounded-lg border px-3 text-sm font-semibold transition-colors',
      on ? 'border-primary bg-primary/15 text-fg' : 'border-line text-muted hover:bg-subtle',
    );
  return (
    <div className="flex flex-col gap-1.5">
      <span className="text-sm font-medium" id={label_id}>
        {t('shop.paymentMethod')}
      </span>
      <div className="flex flex-wrap gap-2" role="group" aria-labelledby={label_id}>
        {PAYMENT_METHODS.map((option) => (
          <button key={option} type="button" aria-pressed={value === option} className={chip(value === option)} onClick={() => onChange(option)}>
            {t(`paymentMethods.${option}`)}
          </button>
        ))}
      </div>
    </div>
  );
}

/**
 * What a member pays now of a shop sale, empty for all of it; the hint says
 * how much stays as the member's debt, or that a part may be paid.
 */
export function PaidNowField({
  label,
  value,
  onChange,
  total,
  rest,
  error,
}: {
  label: string;
  value: string;
  onChange(text: string): void;
  /** The whole amount, shown as the placeholder. */
  total: number;
  /** What stays owed after the typed amount. */
  rest: number;
  error?: string | null;
}) {
  const { t } = useTranslation();
  const { currency } = useGym();
  return (
    <FormField label={label} error={error} hint={rest > 0 ? t('shop.restAsDebt', { amount: format_money(rest, currency) }) : t('shop.partialHint')}>
      <Input inputMode="decimal" value={value} placeholder={String(total)} onChange={(event) => onChange(event.target.value)} />
    </FormField>
  );
}
