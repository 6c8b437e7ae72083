import { useQueryClient } from '@tanstack/react-query';
import { useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, FormField, Input, TextArea, UserText } from '@/components/ui';
import type { PaymentMethod } from '@/lib/members';
import { print_after_sale, sale_receipt, use_receipt_settings } from '@/lib/receipts';
import { api } from '@/lib/api/client';
import { class_join } from '@/lib/class-join';
import { new_uuid } from '@/lib/device-id';
import { currency_sign, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { Order } from '@/lib/shop/types';
import { use_one_send } from '@/lib/use-one-send';
import { cart_summary, checkout_key, finish_sale, set_discount, use_cart, type CartTotals } from '../cart';
import { receipt_gym } from '../receipt-gym';
import { percent_discount, quick_amounts, read_amount, sale_request, settle } from '../payment';
import { MethodChips, PaidNowField } from '@/components/payments/payment-fields';

export const NOTE_MAX = 500;

type DiscountMode = 'amount' | 'percent';

export type PaymentDialogProps = {
  totals: CartTotals;
  onClose(): void;
  /** The sale is recorded and the cart emptied. */
  onDone(order: Order): void;
};

/** Refreshes what a sale changes: stock, the orders, the drawer and the buying member. */
export function refresh_after_sale(client: ReturnType<typeof useQueryClient>, gymId: string, memberId: string | null) {
  for (const key of ['shop-products', 'shop-orders', 'shop-cash']) void client.invalidateQueries({ queryKey: [key, gymId] });
  if (memberId) void client.invalidateQueries({ queryKey: ['member', gymId, memberId] });
}

/** Takes the payment of the cart and records the sale. */
export function PaymentDialog({ totals, onClose, onDone }: PaymentDialogProps) {
  const { t } = useTranslation();
  const gym = useGym();
  const { gymId, currency, can } = gym;
  const client = useQueryClient();
  const cart = use_cart(gymId);
  const receipt_settings = use_receipt_settings();
  const [method, setMethod] = useState<PaymentMethod>('cash');
  const [discountMode, setDiscountMode] = useState<DiscountMode>('amount');
  const [discountText, setDiscountText] = useState(cart.discount > 0 ? String(cart.discount) : '');
  const [paidText, setPaidText] = useState('');
  const [receivedText, setReceivedText] = useState('');
  const [note, setNote] = useState('');
  const { busy, send } = use_one_send();
  const member = cart.member;
  const cash = method === 'cash';
  const money = settle(totals.total, member !== null, paidText, cash, receivedText);

  function change_discount(text: string, mode: DiscountMode) {
    setDiscountText(text);
    const value = read_amount(text) ?? 0;
    set_discount(gymId, mode === 'percent' ? percent_discount(totals.subtotal, value) : value);
  }

  async function submit() {
    if (busy) return;
    if (money.received !== null && money.received < money.paid) {
      toast.error(t('shop.notEnoughCash'));
      return;
    }
    const sent = await send(() => {
      const body = sale_request(totals, { member, method, paidText, receivedText, note });
      return api.post<Order>(`/gyms/${gymId}/shop/orders`, body, { idempotencyKey: checkout_key(gymId, body, new_uuid) });
    });
    if (!sent) return;
    const order = sent.answer;
    const change = order.cash_received !== null && order.cash_received !== undefined ? Math.max(0, order.cash_received - order.amount_paid) : 0;
    finish_sale(gymId, { order, change });
    toast.success(t('shop.saleRecorded', { number: order.number }));
    refresh_after_sale(client, gymId, member?.id ?? null);
    onDone(order);
    const warning = await print_after_sale(sale_receipt(order, receipt_gym(gym), receipt_settings.footer), cash && order.amount_paid > 0);
    if (warning) toast.warning(<UserText>{warning}</UserText>);
  }

  function on_key(event: KeyboardEvent<HTMLFormElement>) {
    if (event.key !== 'Enter' || event.target instanceof HTMLButtonElement || event.target instanceof HTMLTextAreaElement) return;
    event.preventDefault();
    void submit();
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !busy && onClose()}
      title={t('shop.payment')}
      size="md"
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" form="sell-payment" loading={busy}>
            {money.rest > 0 ? t('shop.completeOnCredit', { amount: format_money(money.rest, currency) }) : t('shop.completeSale')}
          </Button>
        </>
      }
    >
      <form
        id="sell-payment"
        noValidate
        className="flex flex-col gap-4"
        onKeyDown={on_key}
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <div className="rounded-xl bg-subtle px-4 py-3">
          {totals.discount > 0 && (
            <>
              <Row label={t('shop.subtotal')} value={format_money(totals.subtotal, currency)} />
              <Row label={t('shop.discount')} value={format_money(-totals.discount, currency)} />
            </>
          )}
          <div className="flex items-baseline justify-between gap-3">
            <span className="text-sm text-muted">{cart_summary(t, totals)}</span>
            <span className="text-2xl font-bold tabular-nums" aria-label={t('shop.total')}>
              {format_money(totals.total, currency)}
            </span>
          </div>
        </div>

        <MethodChips value={method} onChange={setMethod} />

        {can('manage_shop') && (
          <div className="flex items-end gap-2">
            <FormField
              label={t('shop.discount')}
              className="flex-1"
              hint={discountMode === 'percent' && totals.discount > 0 ? t('shop.discountOf', { amount: format_money(totals.discount, currency) }) : undefined}
            >
              <Input inputMode="decimal" value={discountText} onChange={(event) => change_discount(event.target.value, discountMode)} />
            </FormField>
            <div className={class_join('flex gap-1 rounded-lg bg-subtle p-1', discountMode === 'percent' && totals.discount > 0 && 'mb-5')} role="group">
              {(['amount', 'percent'] as const).map((mode) => (
                <button
                  key={mode}
                  type="button"
                  aria-pressed={discountMode === mode}
                  className={class_join('h-8 min-w-10 rounded-md px-2 text-sm font-semibold', discountMode === mode ? 'bg-surface shadow' : 'text-muted')}
                  onClick={() => {
                    setDiscountMode(mode);
                    change_discount(discountText, mode);
                  }}
                >
                  {mode === 'amount' ? currency_sign(currency) : '%'}
                </button>
              ))}
            </div>
          </div>
        )}

        {member && <PaidNowField label={t('shop.paidNowBy', { name: member.name })} value={paidText} onChange={setPaidText} total={totals.total} rest={money.rest} />}

        {cash && (
          <div className="flex flex-col gap-2">
            <FormField label={t('shop.cashReceived')} hint={t('shop.cashReceivedHint')}>
              <Input autoFocus inputMode="decimal" value={receivedText} placeholder={String(money.paid)} onChange={(event) => setReceivedText(event.target.value)} />
            </FormField>
            <div className="flex flex-wrap gap-2">
              {quick_amounts(money.paid).map((amount) => (
                <Button key={amount} variant="secondary" size="sm" onClick={() => setReceivedText(String(amount))}>
                  {format_money(amount, currency)}
                </Button>
              ))}
            </div>
            {money.missing > 0 ? (
              <Row label={t('shop.missing')} value={format_money(money.missing, currency)} tone="text-danger" />
            ) : (
              <Row label={t('shop.changeDue')} value={format_money(money.change, currency)} tone="text-success" />
            )}
          </div>
        )}

        <FormField label={`${t('shop.note')} (${t('common.optional')})`}>
          <TextArea maxLength={NOTE_MAX} value={note} onChange={(event) => setNote(event.target.value.slice(0, NOTE_MAX))} />
        </FormField>
      </form>
    </Dialog>
  );
}

function Row({ label, value, tone }: { label: string; value: string; tone?: string }) {
  return (
    <p className={class_join('flex items-baseline justify-between gap-3 text-sm', tone)}>
      <span>{label}</span>
      <span className="font-semibold tabular-nums">{value}</span>
    </p>
  );
}
