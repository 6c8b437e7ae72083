import type { HTMLAttributes } from 'react';
import { class_join } from '@/lib/class-join';

export type BadgeTone = 'neutral' | 'primary' | 'success' | 'warning' | 'danger' | 'info';

const tones: Record<BadgeTone, string> = {
  neutral: 'bg-subtle text-muted',
  primary: 'bg-primary/20 text-fg',
  success: 'bg-success/15 text-success',
  warning: 'bg-warning/15 text-warning',
  danger: 'bg-danger/15 text-danger',
  info: 'bg-info/15 text-info',
};

export function Badge({ tone = 'neutral', className, ...rest }: HTMLAttributes<HTMLSpanElement> & { tone?: BadgeTone }) {
  return <span className={class_join('inline-flex items-center rounded-full px-2 py-0.5 text-xs font-semibold', tones[tone], className)} {...rest} />;
}
