import { Lock, Minus, Plus, Printer, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, Input, UserText } from '@/components/ui';
import { ProductImage } from '@/components/products';
import { LcdAmount } from '@/components/receipts';
import { print_receipt, printer_problem_text, sale_receipt } from '@/lib/receipts';
import { class_join } from '@/lib/class-join';
import { error_text } from '@/lib/errors';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { Product } from '@/lib/shop/types';
import { format_weight, is_weighed } from '@/lib/shop/units';
import { cart_summary, clear_cart, remove_line, set_line_price, set_quantity, use_cart, type CartTotals, type PricedLine } from '../cart';
import { read_amount } from '../payment';
import { receipt_gym } from '../receipt-gym';
import { MemberChoice } from './member-choice';

export type CartPanelProps = {
  totals: CartTotals;
  onPay(): void;
  onWeigh(product: Product): void;
  /** A cart action is done: the search box takes the focus back. */
  onDone(): void;
};

/** The cart beside the products: the display, the buyer, the lines and Pay. */
export function CartPanel({ totals, onPay, onWeigh, onDone }: CartPanelProps) {
  const { t } = useTranslation();
  const gym = useGym();
  const { gymId, currency, can } = gym;
  const cart = use_cart(gymId);
  const last = cart.last;

  async function reprint() {
    if (!last) return;
    try {
      const problem = await print_receipt(sale_receipt(last.order, receipt_gym(gym), ''));
      if (problem) toast.info(printer_problem_text(problem));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    }
    onDone();
  }

  const empty = cart.lines.length === 0;
  return (
    <Card className="flex min-h-0 flex-col gap-3 p-4">
      {last && empty ? (
        <LcdAmount label={t('shop.changeDue')} amount={last.change} currency={currency} change>
          <div className="flex items-center justify-between gap-2">
            <span>{t('shop.lastSale', { number: last.order.number })}</span>
            <Button variant="outline" size="sm" className="border-current bg-transparent text-current hover:bg-white/10" onClick={() => void reprint()}>
              <Printer className="size-4" aria-hidden />
              {t('shop.reprint')}
            </Button>
          </div>
        </LcdAmount>
      ) : (
        <LcdAmount
          label={t('shop.total')}
          amount={totals.total}
          currency={currency}
          onClear={
            empty && cart.discount === 0 && !cart.member
              ? undefined
              : () => {
                  clear_cart(gymId);
                  onDone();
                }
          }
        >
          {empty ? t('shop.cartEmpty') : cart_summary(t, totals)}
        </LcdAmount>
      )}

      {can('record_attendance') && <MemberChoice onChosen={onDone} />}

      <ul className="flex min-h-0 flex-1 flex-col gap-2 overflow-y-auto" aria-label={t('shop.cart')}>
        {totals.lines.map((priced) => (
          <CartLineRow key={priced.product.id} priced={priced} onWeigh={onWeigh} onDone={onDone} />
        ))}
      </ul>

      <div className="flex flex-col gap-1 border-t border-line pt-3">
        {totals.discount > 0 && (
          <>
            <p className="flex justify-between text-sm">
              <span>{t('shop.subtotal')}</span>
              <span className="tabular-nums">{format_money(totals.subtotal, currency)}</span>
            </p>
            <p className="flex justify-between text-sm text-success">
              <span>{t('shop.discount')}</span>
              <span className="tabular-nums">{format_money(-totals.discount, currency)}</span>
            </p>
          </>
        )}
        <Button size="lg" className="mt-2 w-full justify-between" disabled={totals.lines.length === 0} onClick={onPay}>
          <span>{t('shop.pay')}</span>
          <span className="tabular-nums">{format_money(totals.total, currency)}</span>
          <kbd className="rounded border border-white/40 px-1.5 text-xs font-normal">F9</kbd>
        </Button>
      </div>
    </Card>
  );
}

function CartLineRow({ priced, onWeigh, onDone }: { priced: PricedLine; onWeigh(product: Product): void; onDone(): void }) {
  const { t } = useTranslation();
  const { gymId, currency, can } = useGym();
  const { product, line, price, total, repriced } = priced;
  const weighed = is_weighed(product);
  const [quantityDraft, setQuantityDraft] = useState<string | null>(null);
  const [priceDraft, setPriceDraft] = useState<string | null>(null);
  const counted = product.stock !== null && product.stock !== undefined;

  function change_quantity(quantity: number) {
    if (!set_quantity(gymId, product, quantity)) toast.error(t('shop.onlyLeft', { count: product.stock ?? 0, name: product.name }));
  }

  function commit_price() {
    if (priceDraft === null) return;
    const value = read_amount(priceDraft);
    if (value !== null && Number.isFinite(value) && value >= 0) set_line_price(gymId, product, value);
    setPriceDraft(null);
  }

  return (
    <li className="flex items-start gap-3 rounded-lg border border-line p-2" aria-label={product.name}>
      <ProductImage product={product} />
      <div className="flex min-w-0 flex-1 flex-col gap-1.5">
        <div className="flex items-baseline justify-between gap-2">
          <UserText truncate className="text-sm font-semibold">
            {product.name}
          </UserText>
          <span className="shrink-0 text-sm font-semibold tabular-nums">{format_money(total, currency)}</span>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {weighed ? (
            <Button
              variant="outline"
              size="sm"
              title={t('weight.change', { name: product.name })}
              aria-label={t('weight.change', { name: product.name })}
              onClick={() => onWeigh(product)}
            >
              {format_weight(line.quantity)}
            </Button>
          ) : (
            <div className="flex items-center gap-1">
              <Button
                variant="outline"
                size="icon"
                className="size-8"
                aria-label={t('shop.less')}
                onClick={() => {
                  change_quantity(line.quantity - 1);
                  onDone();
                }}
              >
                <Minus className="size-4" aria-hidden />
              </Button>
              <Input
                className="h-8 w-12 px-1 text-center"
                inputMode="numeric"
                aria-label={`${t('shop.quantity')} · ${product.name}`}
                value={quantityDraft ?? String(line.quantity)}
                onFocus={(event) => event.currentTarget.select()}
                onChange={(event) => {
                  const digits = event.target.value.replace(/\D/g, '');
                  setQuantityDraft(digits);
                  if (digits !== '') change_quantity(Number(digits));
                }}
                onBlur={() => setQuantityDraft(null)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') {
                    event.preventDefault();
                    setQuantityDraft(null);
                    onDone();
                  }
                }}
              />
              <Button
                variant="outline"
                size="icon"
                className="size-8"
                aria-label={t('shop.more')}
                onClick={() => {
                  change_quantity(line.quantity + 1);
                  onDone();
                }}
              >
                <Plus className="size-4" aria-hidden />
              </Button>
            </div>
          )}
          <span className="text-xs text-muted">×</span>
          {can('manage_shop') ? (
            <Input
              className={class_join('h-8 w-24 px-2 text-end', repriced && 'border-warning')}
              inputMode="decimal"
              aria-label={`${t('shop.unitPrice')} · ${product.name}`}
              title={repriced ? t('shop.repriced') : undefined}
              value={priceDraft ?? String(price)}
              onFocus={(event) => event.currentTarget.select()}
              onChange={(event) => setPriceDraft(event.target.value)}
              onBlur={commit_price}
              onKeyDown={(event) => {
                if (event.key === 'Enter') {
                  event.preventDefault();
                  commit_price();
                  onDone();
                }
              }}
            />
          ) : (
            <span className="inline-flex items-center gap-1 text-xs text-muted" title={t('shop.priceLocked')}>
              <Lock className="size-3" aria-hidden />
              {format_money(price, currency)}
            </span>
          )}
          {counted && (
            <span className="text-xs text-muted">
              {weighed
                ? t('shop.leftWeight', { weight: format_weight(Math.max(0, (product.stock ?? 0) - line.quantity)) })
                : t('shop.left', { count: Math.max(0, (product.stock ?? 0) - line.quantity) })}
            </span>
          )}
        </div>
      </div>
      <Button
        variant="ghost"
        size="icon"
        className="size-8 text-muted"
        aria-label={`${t('common.remove')} · ${product.name}`}
        onClick={() => {
          remove_line(gymId, product.id);
          onDone();
        }}
      >
        <Trash2 className="size-4" aria-hidden />
      </Button>
    </li>
  );
}
