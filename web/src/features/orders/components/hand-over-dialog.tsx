import { useQueryClient } from '@tanstack/react-query';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, UserText } from '@/components/ui';
import type { PaymentMethod } from '@/lib/members';
import { print_after_sale, sale_receipt, use_receipt_settings } from '@/lib/receipts';
import { MethodChips, PaidNowField } from '@/components/payments';
import { new_uuid } from '@/lib/device-id';
import { currency_sign, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { Order } from '@/lib/shop/types';
import { use_one_send } from '@/lib/use-one-send';
import { format_weight, is_weighed } from '@/lib/shop/units';
import { complete_order, refresh_shop, write_key } from '../api';
import { receipt_gym } from '../receipt';

/** The amount typed for "paid now": null when empty, NaN when not a number. */
export function typed_amount(text: string): number | null {
  const cleaned = text.trim().replace(',', '.');
  if (cleaned === '') return null;
  return /^\d+(\.\d*)?$|^\.\d+$/.test(cleaned) ? Number(cleaned) : Number.NaN;
}

/** How much of an item a line holds, before its name: "2×", "750 g×"; kept left to right in every language. */
export function ItemQuantity({ item }: { item: Order['items'][number] }) {
  return (
    <bdi dir="ltr" className="tabular-nums">
      {is_weighed(item) ? format_weight(item.quantity) : item.quantity}×
    </bdi>
  );
}

/** Gives an app order's products and takes its payment; a member may pay part and owe the rest. */
export function HandOverDialog({ order, onClose }: { order: Order; onClose(): void }) {
  const { t } = useTranslation();
  const gym = useGym();
  const { gymId, currency } = gym;
  const client = useQueryClient();
  const settings = use_receipt_settings();
  const [paidText, setPaidText] = useState('');
  const [method, setMethod] = useState<PaymentMethod>('cash');
  const { busy, send } = use_one_send();
  const key = useRef<{ body: string; key: string } | null>(null);
  const member = order.member;
  const typed = member ? typed_amount(paidText) : null;
  const invalid = typed !== null && !(typed >= 0 && typed <= order.total);
  const rest = invalid ? 0 : Math.max(0, Math.round((order.total - (typed ?? order.total)) * 100) / 100);

  async function submit() {
    if (invalid) return;
    const body = { amount_paid: typed, payment_method: method };
    const sent = await send(() => complete_order(gymId, order.id, body, write_key(key, body, new_uuid)));
    if (!sent) return;
    const done = sent.answer;
    toast.success(t('shop.saleDone'));
    refresh_shop(client, gymId, ['shop-orders', 'shop-products', 'shop-cash']);
    onClose();
    const warning = await print_after_sale(sale_receipt(done, receipt_gym(gym), settings.footer), method === 'cash' && Number(done.amount_paid) > 0);
    if (warning) toast.warning(<UserText>{warning}</UserText>);
  }

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && !busy && onClose()}
      title={`${t('shop.handOver')} · #${order.number}`}
      description={t('shop.handOverBody', { total: format_money(order.total, currency) })}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" form="orders-hand-over" loading={busy} disabled={invalid}>
            {t('shop.confirmHandOver')}
          </Button>
        </>
      }
    >
      <form
        id="orders-hand-over"
        noValidate
        className="flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <ul className="divide-y divide-line rounded-xl bg-subtle px-4">
          {order.items.map((item) => (
            <li key={item.id} className="flex items-baseline justify-between gap-3 py-2 text-sm">
              <span className="min-w-0">
                <ItemQuantity item={item} /> <UserText>{item.name}</UserText>
              </span>
              <span className="whitespace-nowrap font-semibold tabular-nums">{format_money(item.total, currency)}</span>
            </li>
          ))}
        </ul>

        {member && (
          <PaidNowField
            label={t('shop.amountPaid', { currency: currency_sign(currency) })}
            value={paidText}
            onChange={setPaidText}
            total={order.total}
            rest={rest}
            error={invalid ? t('offline.errors.paid_more_than_price') : null}
          />
        )}

        <MethodChips value={method} onChange={setMethod} />
      </form>
    </Dialog>
  );
}
