import type { HTMLAttributes, ReactNode } from 'react';
import { class_join } from '@/lib/class-join';

export function Card({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div className={class_join('rounded-xl border border-line bg-surface', className)} {...rest} />;
}

export function CardHeader({ title, description, action, className }: { title: ReactNode; description?: ReactNode; action?: ReactNode; className?: string }) {
  return (
    <div className={class_join('flex flex-wrap items-start justify-between gap-3 border-b border-line px-5 py-4', className)}>
      <div className="min-w-0">
        <h3 className="text-base font-semibold text-fg">{title}</h3>
        {description && <p className="mt-0.5 text-sm text-muted">{description}</p>}
      </div>
      {action && <div className="ms-auto">{action}</div>}
    </div>
  );
}

export function CardBody({ className, ...rest }: HTMLAttributes<HTMLDivElement>) {
  return <div className={class_join('px-5 py-4', className)} {...rest} />;
}
