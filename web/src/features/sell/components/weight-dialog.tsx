import { useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, FormField, Input, UserText } from '@/components/ui';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { Product } from '@/lib/shop/types';
import { DEFAULT_WEIGHTS, format_weight, line_total, price_label } from '@/lib/shop/units';
import { class_join } from '@/lib/class-join';
import { available_grams, grams_of, too_much, type WeightMode } from '../weight';

export type WeightDialogProps = {
  product: Product;
  /** Grams the cart holds of it already. */
  held: number;
  /** Adding to the line, or changing its weight. */
  adding: boolean;
  onConfirm(grams: number): void;
  onClose(): void;
};

/** How much of a loose product: by weight in grams, or by the money the customer wants to spend. */
export function WeightDialog({ product, held, adding, onConfirm, onClose }: WeightDialogProps) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const [mode, setMode] = useState<WeightMode>('weight');
  const [text, setText] = useState('');
  const grams = grams_of(mode, text, product.price);
  const available = available_grams(product.stock, held, adding);
  const over = too_much(grams, available);
  const can_confirm = grams > 0 && !over;
  const presets = product.weight_presets?.length ? product.weight_presets : DEFAULT_WEIGHTS;
  const counted = product.stock !== null && product.stock !== undefined;

  function confirm() {
    if (can_confirm) onConfirm(grams);
  }

  function choose_mode(next: WeightMode) {
    if (next === mode) return;
    setMode(next);
    setText('');
  }

  function pick(preset: number) {
    if (!too_much(preset, available)) onConfirm(preset);
    else {
      setMode('weight');
      setText(String(preset));
    }
  }

  function on_key(event: KeyboardEvent<HTMLFormElement>) {
    if (event.key !== 'Enter' || event.target instanceof HTMLButtonElement) return;
    event.preventDefault();
    confirm();
  }

  const tab = (on: boolean) => class_join('h-9 flex-1 rounded-md text-sm font-semibold transition-colors', on ? 'bg-surface text-fg shadow' : 'text-muted hover:text-fg');

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title={<UserText>{product.name}</UserText>}
      description={price_label(product.price, currency, true)}
      size="sm"
      footer={
        <>
          <Button variant="outline" onClick={onClose}>
            {t('common.cancel')}
          </Button>
          <Button type="submit" form="sell-weight" disabled={!can_confirm}>
            {adding ? t('weight.add') : t('common.save')}
          </Button>
        </>
      }
    >
      <form
        id="sell-weight"
        noValidate
        className="flex flex-col gap-4"
        onKeyDown={on_key}
        onSubmit={(event) => {
          event.preventDefault();
          confirm();
        }}
      >
        <div className="flex gap-1 rounded-lg bg-subtle p-1" role="group">
          <button type="button" className={tab(mode === 'weight')} aria-pressed={mode === 'weight'} onClick={() => choose_mode('weight')}>
            {t('weight.byWeight')}
          </button>
          <button type="button" className={tab(mode === 'amount')} aria-pressed={mode === 'amount'} onClick={() => choose_mode('amount')}>
            {t('weight.byAmount')}
          </button>
        </div>
        <FormField label={mode === 'weight' ? t('weight.grams') : t('weight.amount')}>
          <Input autoFocus inputMode="decimal" value={text} invalid={over} onChange={(event) => setText(event.target.value)} className="text-lg" />
        </FormField>
        {mode === 'weight' && (
          <div className="flex flex-wrap gap-2">
            {presets.map((preset) => (
              <Button key={preset} variant="secondary" size="sm" onClick={() => pick(preset)}>
                {format_weight(preset)}
              </Button>
            ))}
          </div>
        )}
        {over ? (
          <p className="text-sm font-medium text-danger" role="alert">
            {t('weight.notEnough', { weight: format_weight(Math.max(0, available)) })}
          </p>
        ) : (
          grams > 0 && (
            <p className="flex items-baseline justify-between gap-3 text-sm" role="status">
              <span className="font-semibold">{mode === 'amount' ? t('weight.weigh', { weight: format_weight(grams) }) : format_weight(grams)}</span>
              <span className="tabular-nums">{format_money(line_total(product.price, grams, true), currency)}</span>
            </p>
          )
        )}
        {counted && <p className="text-xs text-muted">{t('weight.onShelf', { weight: format_weight(product.stock ?? 0) })}</p>}
      </form>
    </Dialog>
  );
}
