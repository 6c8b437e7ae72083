import { useMutation, useQueryClient } from '@tanstack/react-query';
import { ClipboardList } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, EmptyState, FormField, Input, StatGrid, StatTile, Table, Td, Th, UserText } from '@/components/ui';
import { use_keyboard_burst } from '@/lib/reader';
import { exact_code_match } from '@/lib/products';
import { ProductImage } from '@/components/products';
import { api } from '@/lib/api/client';
import { class_join } from '@/lib/class-join';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { format_quantity, format_weight, is_weighed } from '@/lib/shop/units';
import { count_items, count_summary, counted_value, one_more, type Counted, type Counts } from '../count';
import { use_write_key } from '../write-key';

export type CountDraft = { counts: Counts; note: string };
export const EMPTY_COUNT: CountDraft = { counts: {}, note: '' };

const NOTE_MAX = 255;
/** How long a scanned row stays highlighted. */
export const HIGHLIGHT_MS = 900;

/** The shelf as counted: a row per counted product, the scanner to count pieces, and the summary. */
export function CountTab({ products, draft, onDraft }: { products: readonly Counted[]; draft: CountDraft; onDraft(update: (draft: CountDraft) => CountDraft): void }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const write_key = use_write_key();
  const inputs = useRef(new Map<string, HTMLInputElement>());
  const rows = useRef(new Map<string, HTMLTableRowElement>());
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const highlight_timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const summary = useMemo(() => count_summary(products, draft.counts), [products, draft.counts]);

  useEffect(
    () => () => {
      if (highlight_timer.current !== null) clearTimeout(highlight_timer.current);
    },
    [],
  );

  const save = useMutation({
    mutationFn: () => {
      const body = { note: draft.note.trim() || null, items: count_items(products, draft.counts) };
      return api.post<{ changed: number }>(`/gyms/${gymId}/shop/stock-count`, body, { idempotencyKey: write_key.key_for(body) });
    },
    onSuccess: (answer) => {
      write_key.done();
      toast.success(t('stock.countSaved', { count: answer.changed }));
      onDraft(() => ({ counts: {}, note: '' }));
      void client.invalidateQueries({ queryKey: ['shop-products', gymId] });
      void client.invalidateQueries({ queryKey: ['shop-movements', gymId] });
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  function highlight(id: string) {
    if (highlight_timer.current !== null) clearTimeout(highlight_timer.current);
    setHighlighted(id);
    highlight_timer.current = setTimeout(() => {
      highlight_timer.current = null;
      setHighlighted(null);
    }, HIGHLIGHT_MS);
    rows.current.get(id)?.scrollIntoView?.({ block: 'center', behavior: 'smooth' });
  }

  // A scanned piece counts one more; a weighed product is weighed, so its input takes the focus.
  use_keyboard_burst((code) => {
    const product = exact_code_match(products, code);
    if (!product) {
      toast.error(t('shop.codeNotFound', { code: code.trim() }));
      return;
    }
    if (is_weighed(product)) {
      const input = inputs.current.get(product.id);
      input?.focus();
      input?.select();
    } else {
      onDraft((now) => ({ ...now, counts: { ...now.counts, [product.id]: one_more(product, now.counts[product.id]) } }));
    }
    highlight(product.id);
  }, products.length > 0);

  async function confirm_and_save() {
    if (summary.counted === 0 || save.isPending) return;
    const yes = await ask_confirm({ message: t('stock.countConfirm', { count: summary.counted }), confirm_label: t('stock.saveCount') });
    if (yes) save.mutate();
  }

  if (products.length === 0) {
    return (
      <Card>
        <EmptyState icon={ClipboardList} title={t('stock.nothingToCount')} />
      </Card>
    );
  }

  return (
    <div className="flex flex-col gap-4">
      <StatGrid>
        <StatTile label={t('stock.countedProducts')} value={<span className="tabular-nums">{`${summary.counted} / ${summary.all}`}</span>} />
        <StatTile label={t('stock.productsOff')} value={summary.off} />
        <StatTile label={t('stock.unitsDiff')} value={<span dir="ltr">{format_quantity(summary.units, false, { sign: true })}</span>} />
        {summary.grams !== 0 && <StatTile label={t('weight.weightDiff')} value={<span dir="ltr">{format_weight(summary.grams, { sign: true })}</span>} />}
        <StatTile label={t('stock.valueDiff')} value={format_money(summary.value, currency)} />
      </StatGrid>

      <Card className="p-4">
        <p className="mb-3 text-sm text-muted">{t('stock.countHint')}</p>
        <Table>
          <thead>
            <tr>
              <Th>{t('shop.product')}</Th>
              <Th className="text-end">{t('stock.expected')}</Th>
              <Th>{t('stock.counted')}</Th>
              <Th className="text-end">{t('stock.difference')}</Th>
            </tr>
          </thead>
          <tbody>
            {products.map((product) => {
              const weighed = is_weighed(product);
              const text = draft.counts[product.id] ?? '';
              const counted = counted_value(product, text);
              const difference = counted === null ? null : counted - product.stock;
              return (
                <tr
                  key={product.id}
                  ref={(row) => {
                    if (row) rows.current.set(product.id, row);
                    else rows.current.delete(product.id);
                  }}
                  data-highlighted={highlighted === product.id || undefined}
                  className={class_join('transition-colors', highlighted === product.id && 'bg-primary/15')}
                >
                  <Td>
                    <div className="flex items-center gap-3">
                      <ProductImage product={product} className="size-8" />
                      <UserText className="font-medium">{product.name}</UserText>
                    </div>
                  </Td>
                  <Td className="text-end tabular-nums">{format_quantity(product.stock, weighed)}</Td>
                  <Td>
                    <div className="flex items-center gap-1.5">
                      <Input
                        ref={(input) => {
                          if (input) inputs.current.set(product.id, input);
                          else inputs.current.delete(product.id);
                        }}
                        className="w-24"
                        inputMode={weighed ? 'decimal' : 'numeric'}
                        value={text}
                        invalid={text.trim() !== '' && counted === null}
                        aria-label={`${t('stock.counted')} · ${product.name}`}
                        onChange={(event) => {
                          const value = event.target.value;
                          onDraft((now) => ({ ...now, counts: { ...now.counts, [product.id]: value } }));
                        }}
                      />
                      {weighed && <span className="text-sm text-muted">{t('units.kg')}</span>}
                    </div>
                  </Td>
                  <Td className="text-end tabular-nums" dir="ltr">
                    {difference === null ? '' : difference === 0 ? '✓' : format_quantity(difference, weighed, { sign: true })}
                  </Td>
                </tr>
              );
            })}
          </tbody>
        </Table>
      </Card>

      <Card className="flex flex-wrap items-end justify-between gap-3 p-4">
        <FormField label={`${t('shop.note')} (${t('common.optional')})`} className="min-w-64 flex-1">
          <Input
            value={draft.note}
            maxLength={NOTE_MAX}
            onChange={(event) => {
              const note = event.target.value;
              onDraft((now) => ({ ...now, note }));
            }}
          />
        </FormField>
        <Button disabled={summary.counted === 0} loading={save.isPending} onClick={() => void confirm_and_save()}>
          <ClipboardList className="size-4" aria-hidden />
          {t('stock.saveCount')}
        </Button>
      </Card>
    </div>
  );
}
