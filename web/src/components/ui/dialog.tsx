import * as Primitive from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { class_join } from '@/lib/class-join';

export type DialogSize = 'sm' | 'md' | 'lg' | 'xl';

const widths: Record<DialogSize, string> = { sm: 'max-w-sm', md: 'max-w-lg', lg: 'max-w-2xl', xl: 'max-w-4xl' };

type DialogProps = {
  open: boolean;
  onOpenChange(open: boolean): void;
  title: ReactNode;
  description?: ReactNode;
  size?: DialogSize;
  footer?: ReactNode;
  children?: ReactNode;
};

/**
 * A toast shown over the dialog can be read on hover and closed: using it is
 * no click outside the dialog, which stays open.
 */
function keep_open_for_toasts(event: { target: EventTarget | null; preventDefault(): void }) {
  if (event.target instanceof Element && event.target.closest('[data-sonner-toaster]')) event.preventDefault();
}

/**
 * A modal with a title, an optional description, a close button, a body and
 * an optional footer. It is placed inside the full-screen element when there
 * is one, so that it shows over a full-screen live screen. Its header and
 * footer are marked, so that the toaster keeps toasts off them.
 */
export function Dialog({ open, onOpenChange, title, description, size = 'md', footer, children }: DialogProps) {
  const { t } = useTranslation();
  const container = typeof document === 'undefined' ? undefined : ((document.fullscreenElement as HTMLElement | null) ?? undefined);
  return (
    <Primitive.Root open={open} onOpenChange={onOpenChange}>
      <Primitive.Portal container={container}>
        <Primitive.Overlay className="fixed inset-0 z-50 bg-black/50" />
        <Primitive.Content
          onInteractOutside={keep_open_for_toasts}
          className={class_join(
            'fixed left-1/2 top-1/2 z-50 flex max-h-[90vh] w-[calc(100%-2rem)] -translate-x-1/2 -translate-y-1/2 flex-col rounded-2xl border border-line bg-surface text-fg shadow-xl',
            widths[size],
          )}
        >
          <div className="flex items-start justify-between gap-3 px-6 pt-5" data-dialog-header="">
            <div className="min-w-0">
              <Primitive.Title className="text-lg font-semibold">{title}</Primitive.Title>
              {description ? (
                <Primitive.Description className="mt-1 text-sm text-muted">{description}</Primitive.Description>
              ) : (
                <Primitive.Description className="sr-only">{title}</Primitive.Description>
              )}
            </div>
            <Primitive.Close className="rounded-lg p-1.5 text-muted hover:bg-subtle hover:text-fg" aria-label={t('common.close')}>
              <X className="size-4" aria-hidden />
            </Primitive.Close>
          </div>
          <div className="overflow-y-auto px-6 py-4">{children}</div>
          {footer && (
            <div className="flex justify-end gap-2 border-t border-line px-6 py-4" data-dialog-footer="">
              {footer}
            </div>
          )}
        </Primitive.Content>
      </Primitive.Portal>
    </Primitive.Root>
  );
}
