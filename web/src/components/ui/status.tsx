import { Loader2, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { class_join } from '@/lib/class-join';
import { error_text } from '@/lib/errors';
import { Button } from './button';
import { UserText } from './user-text';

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

/** What could not be read: the reason as given (the server's words) and a way to ask again. */
export function LoadError({ error, onRetry, heading }: { error: unknown; onRetry(): void; heading?: 'h1' | 'h2' }) {
  const { t } = useTranslation();
  return (
    <EmptyState
      heading={heading}
      title={t('common.error')}
      description={<UserText>{error_text(error)}</UserText>}
      action={<Button onClick={onRetry}>{t('common.retry')}</Button>}
    />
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
