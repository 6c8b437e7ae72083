import { zodResolver } from '@hookform/resolvers/zod';
import { useQueryClient } from '@tanstack/react-query';
import { useMemo, useState, type ComponentProps, type ReactNode } from 'react';
import { useForm, type FieldValues, type Path, type UseFormReturn } from 'react-hook-form';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { z } from 'zod';
import { FormDialog, FormField, Input, UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { new_uuid } from '@/lib/device-id';
import { error_text } from '@/lib/errors';
import { currency_sign, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { refresh_revenue_queries } from '../api';
import { add_debt, debts_changed, pay_debts, type DebtsAnswer } from '../debts-api';
import { PAYMENT_METHODS } from '@/lib/members/membership';
import { PaymentMethodField } from '@/components/members/payment-method-field';

type DebtDialogProps = { memberId: string; onClose(): void };

const DESCRIPTION_MAX = 255;

const amount_number = (text: string) => (text.trim() === '' ? NaN : Number(text));

/** An amount typed as text: at least 1. */
const amount_text = (at_least_one: string) =>
  z
    .string()
    .trim()
    .refine((text) => amount_number(text) >= 1, at_least_one);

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

type DebtFormDialogProps<T extends FieldValues> = {
  memberId: string;
  formId: string;
  title: string;
  description?: string;
  form: UseFormReturn<T>;
  /** The fields the dialog shows. */
  fields: Path<T>[];
  canSave: boolean;
  /** Sends the form's values with the dialog's idempotency key. */
  send(values: T, idempotencyKey: string): Promise<DebtsAnswer>;
  /** The success toast. */
  done: string;
  /** Runs once the server has taken the write, before the dialog closes. */
  onSent?(): void;
  onClose(): void;
  children: ReactNode;
};

/**
 * The frame of a write on the member's debts: one idempotency key until the
 * server takes the write; then its answer becomes the member's debts, a toast
 * says so and the dialog closes. A failure keeps the dialog open.
 */
function DebtFormDialog<T extends FieldValues>({
  memberId,
  formId,
  title,
  description,
  form,
  fields,
  canSave,
  send,
  done,
  onSent,
  onClose,
  children,
}: DebtFormDialogProps<T>) {
  const { gymId } = useGym();
  const client = useQueryClient();
  const { key, renew } = use_idempotency_key();

  const submit = form.handleSubmit(async (values) => {
    try {
      const answer = await send(values, key());
      renew();
      debts_changed(client, gymId, memberId, answer);
      onSent?.();
      toast.success(done);
      onClose();
    } catch (error) {
      show_failure(form, fields, error);
    }
  });

  return (
    <FormDialog
      formId={formId}
      title={title}
      description={description}
      size="sm"
      busy={form.formState.isSubmitting}
      canSave={canSave}
      lockWhileBusy
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      {children}
    </FormDialog>
  );
}

/** The amount field of both dialogs, in the gym's currency. */
function AmountField({ error, ...input }: ComponentProps<typeof Input> & { error?: string }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  return (
    <FormField label={t('debts.amount', { currency: currency_sign(currency) })} error={error}>
      <Input type="number" min={1} step={50} inputMode="decimal" autoFocus {...input} />
    </FormField>
  );
}

/** Adds a debt to the member: an amount of at least 1 and what it is for. */
export function AddDebtDialog({ memberId, onClose }: DebtDialogProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  // The debt's id goes with the key: a retry names the same debt.
  const [debtId, setDebtId] = useState(new_uuid);
  const schema = useMemo(() => z.object({ amount: amount_text(t('offline.errors.amountInvalid')), description: z.string().max(DESCRIPTION_MAX) }), [t]);
  const form = useForm<z.infer<typeof schema>>({ resolver: zodResolver(schema), mode: 'onChange', defaultValues: { amount: '', description: '' } });
  const { errors } = form.formState;
  const amount = form.watch('amount');

  return (
    <DebtFormDialog
      memberId={memberId}
      formId="add-debt"
      title={t('debts.addTitle')}
      form={form}
      fields={['amount', 'description']}
      canSave={amount.trim() !== ''}
      send={(values, key) => add_debt(gymId, memberId, { id: debtId, amount: Number(values.amount), description: values.description.trim() || null }, key)}
      done={t('debts.addedToast')}
      onSent={() => setDebtId(new_uuid())}
      onClose={onClose}
    >
      <AmountField error={errors.amount?.message} {...form.register('amount')} />
      <FormField label={`${t('debts.description')} (${t('common.optional')})`} error={errors.description?.message}>
        <Input maxLength={DESCRIPTION_MAX} placeholder={t('debts.descriptionPlaceholder')} {...form.register('description')} />
      </FormField>
    </DebtFormDialog>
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
  const schema = useMemo(
    () =>
      z.object({
        amount: amount_text(t('offline.errors.amountInvalid'))
          // A cent of slack: the balance may carry cents that the field rounds.
          .refine((text) => !(amount_number(text) > balance + 0.005), t('offline.errors.payment_exceeds_debt')),
        payment_method: z.enum(PAYMENT_METHODS),
      }),
    [t, balance],
  );
  const form = useForm<z.infer<typeof schema>>({
    resolver: zodResolver(schema),
    mode: 'onChange',
    defaultValues: { amount: String(balance), payment_method: 'cash' },
  });
  const { errors } = form.formState;
  const amount = form.watch('amount');

  return (
    <DebtFormDialog
      memberId={memberId}
      formId="pay-debts"
      title={t('debts.payTitle')}
      description={t('debts.owesAmount', { amount: format_money(balance, currency) })}
      form={form}
      fields={['amount', 'payment_method']}
      canSave={amount.trim() !== '' && !errors.amount}
      send={(values, key) => pay_debts(gymId, memberId, { amount: Number(values.amount), payment_method: values.payment_method }, key)}
      done={t('debts.paidToast')}
      onSent={() => refresh_revenue_queries(client, gymId)}
      onClose={onClose}
    >
      <AmountField max={balance} error={errors.amount?.message} {...form.register('amount')} />
      <PaymentMethodField error={errors.payment_method?.message} {...form.register('payment_method')} />
    </DebtFormDialog>
  );
}
