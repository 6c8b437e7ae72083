import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { PackageOpen, Trash2 } from 'lucide-react';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, EmptyState, FormField, Input, Table, Td, Th, UserText } from '@/components/ui';
import { is_tracked } from '@/lib/products';
import { ProductImage } from '@/components/products';
import { api } from '@/lib/api/client';
import { error_text } from '@/lib/errors';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { Product } from '@/lib/shop/types';
import { format_quantity, is_weighed } from '@/lib/shop/units';
import { suppliers_query } from '../api';
import { add_to_lines, can_receive, line_quantity, parse_cost, purchase_body, receive_line_total, receive_total, type ReceiveLine } from '../receive';
import { use_write_key } from '../write-key';
import { ProductPicker } from './product-picker';

export type ReceiveDraft = { lines: ReceiveLine[]; supplier: string; note: string };
export const EMPTY_RECEIVE: ReceiveDraft = { lines: [], supplier: '', note: '' };

const NOTE_MAX = 500;

/** A delivery: the products that arrived, their quantities and costs, the supplier and a note. */
export function ReceiveTab({
  products,
  draft,
  onDraft,
  onReceived,
}: {
  products: readonly Product[];
  draft: ReceiveDraft;
  onDraft(update: (draft: ReceiveDraft) => ReceiveDraft): void;
  onReceived(): void;
}) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const suppliers = useQuery(suppliers_query(gymId));
  const write_key = use_write_key();
  const suggestions_id = useId();
  const { lines } = draft;

  const receive = useMutation({
    mutationFn: () => {
      const body = purchase_body(lines, draft.supplier, suppliers.data ?? [], draft.note);
      return api.post<{ number: number }>(`/gyms/${gymId}/shop/purchases`, body, { idempotencyKey: write_key.key_for(body) });
    },
    onSuccess: (delivery) => {
      write_key.done();
      toast.success(t('stock.received', { number: delivery.number }));
      onDraft((now) => ({ ...now, lines: [], note: '' }));
      for (const key of ['shop-products', 'shop-movements', 'shop-purchases', 'shop-suppliers']) {
        void client.invalidateQueries({ queryKey: [key, gymId] });
      }
      onReceived();
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  const set_line = (id: string, patch: Partial<ReceiveLine>) =>
    onDraft((now) => ({ ...now, lines: now.lines.map((line) => (line.product.id === id ? { ...line, ...patch } : line)) }));
  const remove_line = (id: string) => onDraft((now) => ({ ...now, lines: now.lines.filter((line) => line.product.id !== id) }));
  const add = (product: Product) => onDraft((now) => ({ ...now, lines: add_to_lines(now.lines, product) }));

  const ready = can_receive(lines);
  return (
    <div className="flex flex-col gap-4">
      <Card className="p-4">
        <ProductPicker products={products} onPick={add} />
        {lines.length === 0 ? (
          <EmptyState icon={PackageOpen} title={t('stock.receiveEmpty')} description={t('stock.receiveEmptyHint')} />
        ) : (
          <div className="mt-4">
            <Table>
              <thead>
                <tr>
                  <Th>{t('shop.product')}</Th>
                  <Th>{t('stock.quantity')}</Th>
                  <Th>{t('stock.unitCost')}</Th>
                  <Th>{t('shop.expiresOn')}</Th>
                  <Th className="text-end">{t('shop.total')}</Th>
                  <Th>
                    <span className="sr-only">{t('common.remove')}</span>
                  </Th>
                </tr>
              </thead>
              <tbody>
                {lines.map((line) => (
                  <LineRow
                    key={line.product.id}
                    line={line}
                    currency={currency}
                    onChange={(patch) => set_line(line.product.id, patch)}
                    onRemove={() => remove_line(line.product.id)}
                  />
                ))}
              </tbody>
            </Table>
          </div>
        )}
      </Card>

      <Card className="flex flex-col gap-4 p-4">
        <div className="grid gap-4 md:grid-cols-2">
          <FormField label={t('stock.supplier')} hint={t('stock.supplierHint')}>
            <Input
              value={draft.supplier}
              list={suggestions_id}
              autoComplete="off"
              onChange={(event) => {
                const supplier = event.target.value;
                onDraft((now) => ({ ...now, supplier }));
              }}
            />
          </FormField>
          <datalist id={suggestions_id}>
            {(suppliers.data ?? []).map((supplier) => (
              <option key={supplier.id} value={supplier.name} />
            ))}
          </datalist>
          <FormField label={`${t('shop.note')} (${t('common.optional')})`}>
            <Input
              value={draft.note}
              maxLength={NOTE_MAX}
              placeholder={t('stock.notePlaceholder')}
              onChange={(event) => {
                const note = event.target.value;
                onDraft((now) => ({ ...now, note }));
              }}
            />
          </FormField>
        </div>
        <div className="flex flex-wrap items-end justify-between gap-3">
          <div className="flex flex-col gap-1">
            <p className="text-sm font-semibold text-fg" aria-live="polite">
              {t('stock.linesCount', { count: lines.length })} · <span className="tabular-nums">{format_money(receive_total(lines), currency)}</span>
            </p>
            <p className="text-xs text-muted">{t('stock.costAverageHint')}</p>
          </div>
          <Button disabled={!ready} loading={receive.isPending} onClick={() => ready && !receive.isPending && receive.mutate()}>
            <PackageOpen className="size-4" aria-hidden />
            {t('stock.receiveGoods')}
          </Button>
        </div>
      </Card>
    </div>
  );
}

function LineRow({ line, currency, onChange, onRemove }: { line: ReceiveLine; currency: string; onChange(patch: Partial<ReceiveLine>): void; onRemove(): void }) {
  const { t } = useTranslation();
  const { product } = line;
  const weighed = is_weighed(product);
  const quantity = line_quantity(line);
  const cost = parse_cost(line.unit_cost);
  const total = receive_line_total(line);
  const cost_title = weighed ? t('weight.costPerKg') : t('stock.unitCost');
  return (
    <tr>
      <Td>
        <div className="flex items-center gap-3">
          <ProductImage product={product} />
          <div className="flex min-w-0 flex-col gap-0.5">
            <UserText className="font-semibold">{product.name}</UserText>
            <span className="text-xs text-muted tabular-nums">
              {is_tracked(product)
                ? t('stock.nowThen', {
                    now: format_quantity(product.stock, weighed),
                    then: format_quantity(product.stock + (quantity ?? 0), weighed),
                  })
                : t('shop.noStockTracking')}
            </span>
          </div>
        </div>
      </Td>
      <Td>
        <div className="flex items-center gap-1.5">
          <Input
            className="w-24"
            inputMode={weighed ? 'decimal' : 'numeric'}
            value={line.quantity}
            invalid={quantity === null}
            aria-label={`${t('shop.quantity')} · ${product.name}`}
            placeholder={weighed ? '0.001' : '1'}
            onChange={(event) => onChange({ quantity: event.target.value })}
          />
          {weighed && <span className="text-sm text-muted">{t('units.kg')}</span>}
        </div>
      </Td>
      <Td>
        <Input
          className="w-28"
          type="number"
          min={0}
          step="any"
          value={line.unit_cost}
          invalid={line.unit_cost.trim() !== '' && cost === null}
          placeholder="—"
          title={cost_title}
          aria-label={`${weighed ? t('weight.costPerKg') : t('stock.unitCost')} · ${product.name}`}
          onChange={(event) => onChange({ unit_cost: event.target.value })}
        />
      </Td>
      <Td>
        <Input
          className="w-40"
          type="date"
          value={line.expires_on}
          aria-label={`${t('shop.expiresOn')} · ${product.name}`}
          onChange={(event) => onChange({ expires_on: event.target.value })}
        />
      </Td>
      <Td className="whitespace-nowrap text-end tabular-nums">{total === null ? '' : format_money(total, currency)}</Td>
      <Td>
        <Button variant="ghost" size="icon" onClick={onRemove} aria-label={`${t('common.remove')} · ${product.name}`} title={t('common.remove')}>
          <Trash2 className="size-4" aria-hidden />
        </Button>
      </Td>
    </tr>
  );
}
