import { useQueryClient } from '@tanstack/react-query';
import { Minus, Plus } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, FormField, Input, Switch, TextArea, UserText } from '@/components/ui';
import { new_uuid } from '@/lib/device-id';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { Order, OrderItem } from '@/lib/shop/types';
import { format_weight, is_weighed, price_label } from '@/lib/shop/units';
import { use_one_send } from '@/lib/use-one-send';
import { refresh_shop, refund_order, write_key } from '../api';
import { choose_everything, held_quantity, left_to_return, refund_items, refund_value, returnable_items, type RefundChoice } from '../refund';

export const REASON_MAX = 255;

/** Takes back items of a sale: what is chosen, at the price paid after the sale's discount. */
export function RefundDialog({ order, onClose }: { order: Order; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const [choice, setChoice] = useState<RefundChoice>({});
  // What was typed in each weighed item's grams field, so that it can be emptied.
  const [gramsText, setGramsText] = useState<Record<string, string>>({});
  const [restock, setRestock] = useState(true);
  const [reason, setReason] = useState('');
  const { busy, send } = use_one_send();
  const key = useRef<{ body: string; key: string } | null>(null);
  const items = returnable_items(order);
  const value = refund_value(order, choice);
  const chosen = refund_items(order, choice);
  const owes = order.member !== null && (Number(order.amount_paid) || 0) < order.total;

  function choose(item: OrderItem, wanted: number) {
    setChoice((current) => ({ ...current, [item.id]: held_quantity(item, wanted) }));
  }

  function type_grams(item: OrderItem, text: string) {
    const digits = text.replace(/\D/g, '');
    const held = held_quantity(item, Number(digits || 0));
    setGramsText((current) => ({ ...current, [item.id]: digits === '' ? '' : String(held) }));
    setChoice((current) => ({ ...current, [item.id]: held }));
  }

  function choose_all() {
    const all = choose_everything(order);
    setChoice(all);
    setGramsText(Object.fromEntries(items.filter(is_weighed).map((item) => [item.id, String(all[item.id])])));
  }

  async function submit() {
    if (chosen.length === 0) return;
    const body = { items: chosen, restock, reason: reason.trim() || null };
    const sent = await send(() => refund_order(gymId, order.id, body, write_key(key, body, new_uuid)));
    if (!sent) return;
    const money_back = Number(sent.answer.money_back) || 0;
    const debt_canceled = Number(sent.answer.debt_canceled) || 0;
    toast.success(money_back > 0 ? t('shop.giveBack', { amount: format_money(money_back, currency) }) : t('shop.refundRecorded'), {
      description: debt_canceled > 0 ? t('shop.debtCanceled', { amount: format_money(debt_canceled, currency) }) : undefined,
      duration: 10_000,
    });
    refresh_shop(client, gymId, ['shop-orders', 'shop-products', 'shop-movements', 'shop-cash']);
    onClose();
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !busy && onClose()}
      title={t('shop.refundTitle', { number: order.number })}
      description={t('shop.refundHint')}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" form="orders-refund" variant="danger" loading={busy} disabled={chosen.length === 0}>
            {t('shop.refundValue', { amount: format_money(value, currency) })}
          </Button>
        </>
      }
    >
      <form
        id="orders-refund"
        noValidate
        className="flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <div className="flex justify-end">
          <Button variant="secondary" size="sm" onClick={choose_all}>
            {t('shop.refundAll')}
          </Button>
        </div>
        <ul className="divide-y divide-line rounded-xl border border-line">
          {items.map((item) => {
            const weighed = is_weighed(item);
            const left = left_to_return(item);
            const quantity = choice[item.id] ?? 0;
            return (
              <li key={item.id} className="flex flex-wrap items-center justify-between gap-3 px-4 py-3" role="group" aria-label={item.name}>
                <div className="min-w-0">
                  <UserText className="block font-medium">{item.name}</UserText>
                  <p className="text-xs text-muted">
                    {price_label(item.unit_price, currency, weighed)} ·{' '}
                    {weighed ? t('shop.refundLeftWeight', { weight: format_weight(left) }) : t('shop.refundLeft', { count: left })}
                  </p>
                </div>
                {weighed ? (
                  <div className="flex items-center gap-2">
                    <Input
                      className="w-28 text-end tabular-nums"
                      inputMode="numeric"
                      aria-label={`${t('weight.grams')} · ${item.name}`}
                      value={gramsText[item.id] ?? ''}
                      placeholder="0"
                      onChange={(event) => type_grams(item, event.target.value)}
                    />
                    <span className="text-sm text-muted">{t('units.g')}</span>
                  </div>
                ) : (
                  <div className="flex items-center gap-2">
                    <Button variant="outline" size="icon" aria-label={t('shop.less')} disabled={quantity <= 0} onClick={() => choose(item, quantity - 1)}>
                      <Minus className="size-4" aria-hidden />
                    </Button>
                    <output className="w-8 text-center font-semibold tabular-nums" aria-label={`${t('shop.quantity')} · ${item.name}`}>
                      {quantity}
                    </output>
                    <Button variant="outline" size="icon" aria-label={t('shop.more')} disabled={quantity >= left} onClick={() => choose(item, quantity + 1)}>
                      <Plus className="size-4" aria-hidden />
                    </Button>
                  </div>
                )}
              </li>
            );
          })}
        </ul>

        <Switch checked={restock} onCheckedChange={setRestock} label={t('shop.restockRefund')} description={t('shop.restockRefundHint')} />

        <FormField label={`${t('shop.refundReason')} (${t('common.optional')})`}>
          <TextArea maxLength={REASON_MAX} value={reason} onChange={(event) => setReason(event.target.value.slice(0, REASON_MAX))} />
        </FormField>

        {owes && <p className="rounded-lg bg-warning/15 px-3 py-2 text-sm text-warning">{t('shop.refundDebtFirst')}</p>}
      </form>
    </Dialog>
  );
}
