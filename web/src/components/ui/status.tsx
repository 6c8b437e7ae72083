import { Loader2, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { class_join } from '@/lib/class-join';

export function Spinner({ className }: { className?: string }) {
  return <Loader2 className={class_join('size-5 animate-spin text-muted', className)} aria-hidden />;
}

/** The whole area's loading state (lazy pages, guards). */
export function PageLoader() {
  return (
    <div className="flex min-h-[40vh] flex-1 items-center justify-center" role="status" aria-live="polite">
      <Spinner className="size-7" />
    </div>
  );
}

type EmptyStateProps = {
  icon?: LucideIcon;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  className?: string;
  /** "h1" when the empty state is the whole page. */
  heading?: 'h1' | 'h2';
};

export function EmptyState({ icon: Icon, title, description, action, className, heading: Heading = 'h2' }: EmptyStateProps) {
  return (
    <div className={class_join('flex flex-col items-center justify-center gap-3 px-6 py-14 text-center', className)}>
      {Icon && (
        <div className="flex size-12 items-center justify-center rounded-full bg-subtle text-muted">
          <Icon className="size-6" aria-hidden />
        </div>
      )}
      <Heading className="text-lg font-semibold text-fg">{title}</Heading>
      {description && <p className="max-w-md text-sm text-muted">{description}</p>}
      {action}
    </div>
  );
}

export function PageHeader({ title, description, actions }: { title: ReactNode; description?: ReactNode; actions?: ReactNode }) {
  return (
    <div className="mb-6 flex flex-wrap items-end justify-between gap-4">
      <div className="min-w-0">
        <h1 className="text-2xl font-bold text-fg">{title}</h1>
        {description && <p className="mt-1 text-sm text-muted">{description}</p>}
      </div>
      {actions && <div className="flex flex-wrap items-center gap-2">{actions}</div>}
    </div>
  );
}
