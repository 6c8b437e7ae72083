import type { ReactNode } from 'react';
import { ResponsiveContainer } from 'recharts';
import { app_locale } from '@/lib/format';
import { language_dir } from '@/lib/i18n';

/**
 * The box every chart of the app is drawn in: an image with an accessible
 * name, filled by the chart at any width. It keeps left-to-right drawing even
 * in Arabic, so that recharts places its ticks and labels without clipping;
 * `use_chart_style` turns the axes round instead.
 */
export function ChartFrame({ label, height = 260, children }: { label: string; height?: number; children: ReactNode }) {
  return (
    <div role="img" aria-label={label} style={{ height }} dir="ltr">
      <ResponsiveContainer width="100%" height="100%">
        {children}
      </ResponsiveContainer>
    </div>
  );
}

const TICK = { fill: 'var(--color-muted)', fontSize: 12 };

/** A bar chart's hover band behind the bars. */
export const BAR_CURSOR = { fill: 'var(--color-line)', opacity: 0.4 };

/**
 * The props the app's charts share, spread onto recharts' parts: the margin,
 * the grid, the two axes and the tooltip's box. In Arabic the time axis runs
 * right to left, the values stand on the right and the tooltip reads right to
 * left.
 */
export function use_chart_style() {
  const rtl = language_dir() === 'rtl';
  return {
    rtl,
    margin: { top: 8, right: 8, bottom: 0, left: 8 },
    grid: { strokeDasharray: '3 3', stroke: 'var(--color-line)', vertical: false },
    x_axis: { reversed: rtl, tick: TICK, stroke: 'var(--color-line)' },
    y_axis: { orientation: rtl ? ('right' as const) : ('left' as const), tick: TICK, stroke: 'var(--color-line)' },
    tooltip_box: {
      background: 'var(--color-surface)',
      border: '1px solid var(--color-line)',
      borderRadius: 8,
      direction: rtl ? ('rtl' as const) : ('ltr' as const),
    },
  };
}

/** A value axis' short number in the app's language (12k, 1.5M). */
export const compact_number = (value: number, fraction_digits = 1) =>
  new Intl.NumberFormat(app_locale(), { notation: 'compact', maximumFractionDigits: fraction_digits }).format(value);
