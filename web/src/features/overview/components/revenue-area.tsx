import { useTranslation } from 'react-i18next';
import { Area, AreaChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { ChartFrame, compact_number, use_chart_style } from '@/components/ui/chart-frame';
import { chart_period_label } from '@/lib/periods';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import type { RevenueMonth } from '../api';

/** The overview's six months of money received, drawn as an area (loaded with the charts' library). */
export default function RevenueArea({ months }: { months: RevenueMonth[] }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const style = use_chart_style();
  return (
    <ChartFrame label={t('overview.revenue6Months')}>
      <AreaChart data={months} margin={style.margin}>
        <CartesianGrid {...style.grid} />
        <XAxis {...style.x_axis} dataKey="month" tickFormatter={(month: string) => chart_period_label(month)} />
        <YAxis {...style.y_axis} tickFormatter={(value: number) => compact_number(value)} width={52} />
        <Tooltip
          formatter={(value) => [format_money(Number(value), currency), t('overview.revenue')]}
          labelFormatter={(month) => chart_period_label(String(month))}
          contentStyle={style.tooltip_box}
        />
        <Area
          type="monotone"
          dataKey="revenue"
          name={t('overview.revenue')}
          stroke="var(--color-primary)"
          fill="var(--color-primary)"
          fillOpacity={0.2}
          strokeWidth={2}
        />
      </AreaChart>
    </ChartFrame>
  );
}
