import { zodResolver } from '@hookform/resolvers/zod';
import { useQueryClient } from '@tanstack/react-query';
import { useMemo, useState } from 'react';
import { useForm, type FieldValues, type Path, type UseFormReturn } from 'react-hook-form';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { z } from 'zod';
import { FormDialog, FormField, Input, Select, UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { new_uuid } from '@/lib/device-id';
import { error_text } from '@/lib/errors';
import { currency_sign, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { refresh_revenue_queries } from '../api';
import { add_debt, debts_changed, pay_debts } from '../debts-api';
import { PAYMENT_METHODS } from '../membership';

type DebtDialogProps = { memberId: string; onClose(): void };

const DESCRIPTION_MAX = 255;

const amount_number = (text: string) => (text.trim() === '' ? NaN : Number(text));

/**
 * Shows the server's field errors under the form's own fields; anything else
 * (another field, or no field at all) becomes an error toast.
 */
function show_failure<T extends FieldValues>(form: UseFormReturn<T>, fields: Path<T>[], error: unknown) {
  const found = field_errors(error);
  const others: string[] = [];
  for (const [field, message] of Object.entries(found)) {
    if ((fields as string[]).includes(field)) form.setError(field as Path<T>, { type: 'server', message });
    else others.push(message);
  }
  if (!Object.keys(found).length) toast.error(<UserText>{error_text(error)}</UserText>);
  else if (others.length) toast.error(<UserText>{others.join(' ')}</UserText>);
}

/** Adds a debt to the member: an amount of at least 1 and what it is for. */
export function AddDebtDialog({ memberId, onClose }: DebtDialogProps) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const { key, renew } = use_idempotency_key();
  // The debt's id goes with the key: a retry names the same debt.
  const [debtId, setDebtId] = useState(new_uuid);
  const schema = useMemo(
    () =>
      z.object({
        amount: z
          .string()
          .trim()
          .refine((text) => amount_number(text) >= 1, t('debts.amountMin')),
        description: z.string().max(DESCRIPTION_MAX),
      }),
    [t],
  );
  const form = useForm<z.infer<typeof schema>>({ resolver: zodResolver(schema), mode: 'onChange', defaultValues: { amount: '', description: '' } });
  const { errors, isSubmitting } = form.formState;
  const amount = form.watch('amount');

  const submit = form.handleSubmit(async (values) => {
    try {
      const answer = await add_debt(gymId, memberId, { id: debtId, amount: Number(values.amount), description: values.description.trim() || null }, key());
      renew();
      setDebtId(new_uuid());
      debts_changed(client, gymId, memberId, answer);
      toast.success(t('debts.addedToast'));
      onClose();
    } catch (error) {
      show_failure(form, ['amount', 'description'], error);
    }
  });

  return (
    <FormDialog
      formId="add-debt"
      title={t('debts.addTitle')}
      size="sm"
      busy={isSubmitting}
      canSave={amount.trim() !== ''}
      lockWhileBusy
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      <FormField label={t('debts.amount', { currency: currency_sign(currency) })} error={errors.amount?.message}>
        <Input type="number" min={1} step={50} inputMode="decimal" autoFocus {...form.register('amount')} />
      </FormField>
      <FormField label={`${t('debts.description')} (${t('common.optional')})`} error={errors.description?.message}>
        <Input maxLength={DESCRIPTION_MAX} placeholder={t('debts.descriptionPlaceholder')} {...form.register('description')} />
      </FormField>
    </FormDialog>
  );
}

/**
 * Takes a payment on what the member owes, at most the whole balance (the
 * server spreads it over the debts, oldest first).
 */
export function PayDebtsDialog({ memberId, balance, onClose }: DebtDialogProps & { balance: number }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const { key, renew } = use_idempotency_key();
  const schema = useMemo(
    () =>
      z.object({
        amount: z
          .string()
          .trim()
          .refine((text) => amount_number(text) >= 1, t('debts.amountMin'))
          // A cent of slack: the balance may carry cents that the field rounds.
          .refine((text) => !(amount_number(text) > balance + 0.005), t('debts.amountAboveBalance', { amount: format_money(balance, currency) })),
        payment_method: z.enum(PAYMENT_METHODS),
      }),
    [t, balance, currency],
  );
  const form = useForm<z.infer<typeof schema>>({
    resolver: zodResolver(schema),
    mode: 'onChange',
    defaultValues: { amount: String(balance), payment_method: 'cash' },
  });
  const { errors, isSubmitting } = form.formState;
  const amount = form.watch('amount');

  const submit = form.handleSubmit(async (values) => {
    try {
      const answer = await pay_debts(gymId, memberId, { amount: Number(values.amount), payment_method: values.payment_method }, key());
      renew();
      debts_changed(client, gymId, memberId, answer);
      refresh_revenue_queries(client, gymId);
      toast.success(t('debts.paidToast'));
      onClose();
    } catch (error) {
      show_failure(form, ['amount', 'payment_method'], error);
    }
  });

  return (
    <FormDialog
      formId="pay-debts"
      title={t('debts.payTitle')}
      description={t('debts.owesAmount', { amount: format_money(balance, currency) })}
      size="sm"
      busy={isSubmitting}
      canSave={amount.trim() !== '' && !errors.amount}
      lockWhileBusy
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      <FormField label={t('debts.amount', { currency: currency_sign(currency) })} error={errors.amount?.message}>
        <Input type="number" min={1} max={balance} step={50} inputMode="decimal" autoFocus {...form.register('amount')} />
      </FormField>
      <FormField label={t('terms.paymentMethod')} error={errors.payment_method?.message}>
        <Select {...form.register('payment_method')}>
          {PAYMENT_METHODS.map((method) => (
            <option key={method} value={method}>
              {t(`paymentMethods.${method}`)}
            </option>
          ))}
        </Select>
      </FormField>
    </FormDialog>
  );
}
