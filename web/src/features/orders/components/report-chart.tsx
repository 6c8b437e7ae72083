import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { BAR_CURSOR, ChartFrame, compact_number, use_chart_style } from '@/components/ui/chart-frame';
import { chart_period_label } from '@/lib/periods';
import { class_join } from '@/lib/class-join';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { ShopReport } from '../api';

export const CHART_METRICS = ['revenue', 'profit', 'sales'] as const;
export type ChartMetric = (typeof CHART_METRICS)[number];

const METRIC_LABELS: Record<ChartMetric, string> = { revenue: 'report.revenue', profit: 'report.profit', sales: 'report.salesChart' };

/**
 * One bar per day or month of the period, for the revenue, the profit or the
 * number of sales. In Arabic the time axis runs right to left and the values
 * stand on the right.
 */
export function ReportChart({ chart }: { chart: ShopReport['chart'] }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const [metric, setMetric] = useState<ChartMetric>('revenue');
  const style = use_chart_style();
  const money = metric !== 'sales';
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap gap-1" role="group" aria-label={t('report.overTime')}>
        {CHART_METRICS.map((key) => (
          <button
            key={key}
            type="button"
            aria-pressed={metric === key}
            onClick={() => setMetric(key)}
            className={class_join(
              'h-8 rounded-lg border px-3 text-sm font-medium transition-colors',
              metric === key ? 'border-primary bg-primary/20 text-fg' : 'border-line text-muted hover:bg-subtle hover:text-fg',
            )}
          >
            {t(METRIC_LABELS[key])}
          </button>
        ))}
      </div>
      <ChartFrame label={`${t('report.overTime')} · ${t(METRIC_LABELS[metric])}`}>
        <BarChart data={chart} margin={style.margin}>
          <CartesianGrid {...style.grid} />
          <XAxis {...style.x_axis} dataKey="date" tickFormatter={(date: string) => chart_period_label(date)} interval="preserveStartEnd" minTickGap={8} />
          <YAxis {...style.y_axis} allowDecimals={money} tickFormatter={(value: number) => compact_number(value, money ? 1 : 0)} width={52} />
          <Tooltip
            cursor={BAR_CURSOR}
            formatter={(value) => [money ? format_money(Number(value), currency) : String(value), t(METRIC_LABELS[metric])]}
            labelFormatter={(date) => chart_period_label(String(date))}
            contentStyle={style.tooltip_box}
          />
          <Bar dataKey={metric} fill="var(--color-primary)" radius={[4, 4, 0, 0]} />
        </BarChart>
      </ChartFrame>
    </div>
  );
}
