import { useTranslation } from 'react-i18next';
import { use_gym_currency } from '@/lib/gym';
import { format_money } from '@/lib/format';

export type ShareRow = { key: string; label: string; amount: number; count: number };

/** The part of the total a row stands for, 0–100; 0 when there is no total to share. */
export function share_percent(amount: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.max(0, (Number(amount) / total) * 100));
}

/**
 * One line per row: its label and amount above a bar filled to its share of
 * the total. The bar grows from the reading start, so it reads right to left
 * in Arabic.
 */
export function Shares({ rows, total }: { rows: readonly ShareRow[]; total: number }) {
  const { t } = useTranslation();
  const currency = use_gym_currency();
  if (rows.length === 0) return <p className="py-6 text-center text-sm text-muted">{t('finances.nothing')}</p>;
  return (
    <ul className="space-y-3">
      {rows.map((row) => {
        const percent = share_percent(row.amount, total);
        return (
          <li key={row.key}>
            <div className="flex items-baseline justify-between gap-3 text-sm">
              <span className="min-w-0 truncate text-fg">{row.label}</span>
              <span className="whitespace-nowrap font-semibold tabular-nums text-fg">{format_money(row.amount, currency)}</span>
            </div>
            <div
              className="mt-1 h-2 overflow-hidden rounded-full bg-subtle"
              role="meter"
              aria-label={row.label}
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={Math.round(percent)}
            >
              <div className="h-full rounded-full bg-primary" style={{ width: `${percent}%` }} />
            </div>
          </li>
        );
      })}
    </ul>
  );
}
