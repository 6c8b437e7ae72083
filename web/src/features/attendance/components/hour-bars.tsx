import { useTranslation } from 'react-i18next';
import { Bar, BarChart, CartesianGrid, Tooltip, XAxis, YAxis } from 'recharts';
import { BAR_CURSOR, ChartFrame, use_chart_style } from '@/components/ui/chart-frame';
import { hour_bars } from '../hours';

type HourBarsProps = {
  by_hour: Record<string, number> | null | undefined;
  /** Every how many hours a label is written under the bars. */
  label_every: number;
  /** The chart's accessible name. */
  label: string;
  height?: number;
};

/** The day's entries by hour, 6h to 23h, in whole numbers; in Arabic the hours run right to left. */
export function HourBars({ by_hour, label_every, label, height = 220 }: HourBarsProps) {
  const { t } = useTranslation();
  const style = use_chart_style();
  const bars = hour_bars(by_hour);
  return (
    <ChartFrame label={label} height={height}>
      <BarChart data={bars} margin={style.margin}>
        <CartesianGrid {...style.grid} />
        <XAxis {...style.x_axis} dataKey="label" interval={label_every - 1} />
        <YAxis {...style.y_axis} allowDecimals={false} width={36} />
        <Tooltip cursor={BAR_CURSOR} contentStyle={style.tooltip_box} />
        <Bar dataKey="count" name={t('attendance.entries')} fill="var(--color-primary)" radius={[4, 4, 0, 0]} />
      </BarChart>
    </ChartFrame>
  );
}
