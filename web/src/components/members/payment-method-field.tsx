import type { ComponentProps } from 'react';
import { useTranslation } from 'react-i18next';
import { FormField, Select } from '@/components/ui';
import { PAYMENT_METHODS } from '@/lib/members/membership';

type PaymentMethodFieldProps = ComponentProps<typeof Select> & { error?: string };

/** How the money was paid: one of the methods the gym takes. The select's own props pass through. */
export function PaymentMethodField({ error, ...select }: PaymentMethodFieldProps) {
  const { t } = useTranslation();
  return (
    <FormField label={t('terms.paymentMethod')} error={error}>
      <Select {...select}>
        {PAYMENT_METHODS.map((method) => (
          <option key={method} value={method}>
            {t(`paymentMethods.${method}`)}
          </option>
        ))}
      </Select>
    </FormField>
  );
}
