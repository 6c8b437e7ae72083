import { Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { BAR_CURSOR, ChartFrame, use_chart_style } from '@/components/ui/chart-frame';
import { format_money, format_number } from '@/lib/format';
import { use_gym_currency } from '@/lib/gym';
import { chart_period_label } from '@/lib/periods';

type MoneyChartProps = {
  data: readonly { period: string; amount: number }[];
  /** The accessible name of the chart. */
  label: string;
  height?: number;
};

const compact = (value: number) => format_number(value, { notation: 'compact', maximumFractionDigits: 1 });

/**
 * One bar per period, labelled by its month or day, the tooltip in money. In
 * Arabic the time axis runs right to left and the amounts stand on the right.
 */
export function MoneyChart({ data, label, height = 260 }: MoneyChartProps) {
  const currency = use_gym_currency();
  const style = use_chart_style();
  return (
    <ChartFrame label={label} height={height}>
      <BarChart data={[...data]} margin={style.margin}>
        <CartesianGrid {...style.grid} />
        <XAxis {...style.x_axis} dataKey="period" tickFormatter={(period: string) => chart_period_label(period)} />
        <YAxis {...style.y_axis} tickFormatter={compact} width={48} />
        <Tooltip
          cursor={BAR_CURSOR}
          formatter={(value) => [format_money(Number(value), currency), null]}
          labelFormatter={(period) => chart_period_label(String(period))}
          contentStyle={style.tooltip_box}
        />
        <Bar dataKey="amount" fill="var(--color-primary)" radius={[4, 4, 0, 0]} />
      </BarChart>
    </ChartFrame>
  );
}
