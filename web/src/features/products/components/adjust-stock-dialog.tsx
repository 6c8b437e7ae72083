import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { FormDialog, FormField, Input, Select, UserText } from '@/components/ui';
import { api } from '@/lib/api/client';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import type { Product } from '@/lib/shop/types';
import { format_weight, is_weighed } from '@/lib/shop/units';
import { class_join } from '@/lib/class-join';
import { ADJUST_REASONS, products_query } from '@/lib/products/catalog';
import { adjust_plan, default_reason, type AdjustDirection } from '../stock';
import { SegmentedTabs } from '@/components/ui/segmented-tabs';

export type AdjustStockDialogProps = {
  product: Product;
  onClose(): void;
};

/** "12 in stock" or "1.5 kg in stock". */
function in_stock_text(t: (key: string, options?: Record<string, unknown>) => string, product: Product): string {
  const stock = product.stock ?? 0;
  return is_weighed(product) ? t('shop.inStockWeight', { weight: format_weight(stock) }) : t('shop.inStock', { count: stock });
}

/**
 * Adds to or removes from a counted stock, with a reason. A removal of more
 * than is in stock is refused here, as the server refuses it.
 */
export function AdjustStockDialog({ product, onClose }: AdjustStockDialogProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const idempotency = use_idempotency_key();
  const weighed = is_weighed(product);
  const [direction, setDirection] = useState<AdjustDirection>('out');
  const [reason, setReason] = useState<string>(default_reason('out'));
  const [quantity, setQuantity] = useState('');
  const [note, setNote] = useState('');
  const plan = adjust_plan(product, direction, quantity);
  const stock = product.stock ?? 0;

  const save = useMutation({
    mutationFn: () =>
      api.post<Product>(
        `/gyms/${gymId}/shop/products/${product.id}/stock`,
        { change: plan.change, reason, note: note.trim() || null },
        { idempotencyKey: idempotency.key() },
      ),
    onSuccess: (saved) => {
      idempotency.renew();
      client.setQueryData(products_query(gymId).queryKey, (list) => list?.map((item) => (item.id === saved.id ? saved : item)));
      void client.invalidateQueries({ queryKey: ['shop-movements', gymId] });
      toast.success(t('common.saved'));
      onClose();
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  function switch_direction(next: AdjustDirection) {
    setDirection(next);
    setReason(default_reason(next));
  }

  const refusal = plan.beyondStock ? t('weight.notEnough', { weight: weighed ? format_weight(stock) : String(stock) }) : null;

  return (
    <FormDialog
      formId="adjust-stock"
      title={t('shop.restock')}
      description={
        <>
          <UserText>{product.name}</UserText> · {in_stock_text(t, product)}
        </>
      }
      size="sm"
      busy={save.isPending}
      canSave={plan.valid}
      onClose={onClose}
      onSubmit={() => plan.valid && !save.isPending && save.mutate()}
    >
      <SegmentedTabs
        value={direction}
        onChange={switch_direction}
        items={[
          { value: 'out', label: t('shop.adjust.out') },
          { value: 'in', label: t('shop.adjust.in') },
        ]}
      />
      <FormField label={weighed ? `${t('weight.howMuch')} (${t('units.kg')})` : t('shop.adjust.quantity')} error={refusal}>
        <Input type="text" inputMode="decimal" autoFocus value={quantity} onChange={(event) => setQuantity(event.target.value)} placeholder={weighed ? '0.001' : '1'} />
      </FormField>
      <FormField label={t('shop.adjust.reason')}>
        <Select value={reason} onChange={(event) => setReason(event.target.value)}>
          {ADJUST_REASONS[direction].map((key) => (
            <option key={key} value={key}>
              {t(`stock.reasons.${key}`)}
            </option>
          ))}
        </Select>
      </FormField>
      <FormField label={`${t('shop.note')} (${t('common.optional')})`}>
        <Input value={note} maxLength={255} onChange={(event) => setNote(event.target.value)} />
      </FormField>
      {!refusal && (
        <p className={class_join('text-sm font-medium', plan.quantity === null ? 'text-muted' : 'text-fg')} aria-live="polite">
          {weighed ? t('shop.stockAfterWeight', { weight: format_weight(plan.after) }) : t('shop.stockAfter', { count: plan.after })}
        </p>
      )}
    </FormDialog>
  );
}
