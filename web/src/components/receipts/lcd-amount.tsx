import { Trash2 } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { class_join } from '@/lib/class-join';
import { currency_sign, format_money } from '@/lib/format';
import './lcd.css';

type LcdAmountProps = {
  label: ReactNode;
  amount: number;
  currency: string;
  /** Shows the clear button (empties the cart). */
  onClear?: () => void;
  /** The change due to the customer, shown in its own colour. */
  change?: boolean;
  /** Extra controls under the amount. */
  children?: ReactNode;
};

/** Whole units grouped by spaces: 12 345. */
export function lcd_digits(amount: number): string {
  return new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 }).format(Math.round(amount || 0)).replace(/,/g, ' ');
}

/** The till's amount as a seven-segment display, over the faint unlit segments. */
export function LcdAmount({ label, amount, currency, onClear, change = false, children }: LcdAmountProps) {
  const { t } = useTranslation();
  const digits = lcd_digits(amount);
  const unlit = digits.replace(/\d/g, '8');
  return (
    <section
      className={class_join(
        'rounded-2xl border p-4 shadow-inner',
        change ? 'border-emerald-900 bg-[#0b2416] text-emerald-300' : 'border-neutral-800 bg-[#101510] text-lime-300',
      )}
      data-change={change || undefined}
    >
      <div className="flex items-center justify-between gap-2">
        <span className="text-xs font-semibold uppercase tracking-wide opacity-80">{label}</span>
        {onClear && (
          <button
            type="button"
            onClick={onClear}
            aria-label={t('shop.clearCart')}
            title={t('shop.clearCart')}
            className="rounded-lg p-1.5 opacity-80 hover:bg-white/10 hover:opacity-100"
          >
            <Trash2 className="size-4" aria-hidden />
          </button>
        )}
      </div>
      <div className="mt-2 flex items-end justify-end gap-2" dir="ltr" aria-hidden>
        <span className="relative text-4xl leading-none lcd-digits">
          <span className="opacity-10">{unlit}</span>
          <span className="absolute inset-0 text-right" data-testid="lcd-digits">
            {digits}
          </span>
        </span>
        <span className="pb-0.5 text-sm font-semibold">{currency_sign(currency)}</span>
      </div>
      <span className="sr-only">{format_money(amount, currency)}</span>
      <div className="mt-3 border-t border-current opacity-20" aria-hidden />
      {children && <div className="mt-2 text-sm">{children}</div>}
    </section>
  );
}
