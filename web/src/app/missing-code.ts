import { useEffect } from 'react';
import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';
import { create_store } from '@/lib/store';
import { load_toast } from '@/lib/toast';

/**
 * Code the page could not load outside a page of its own (the language's
 * texts, the shell's background work): kept until the toaster is there to
 * say so, since a toast made before it mounts is never shown.
 */
const missing = create_store<{ errors: unknown[] }>({ errors: [] });

export function report_missing_code(error: unknown): void {
  missing.set((current) => ({ errors: [...current.errors, error] }));
}

/** Shows each reported failure as an error toast that stays until closed; mounted beside the toaster. */
export function use_missing_code_toasts(): void {
  useEffect(() => {
    const show = () => {
      const { errors } = missing.get();
      if (errors.length === 0) return;
      missing.set({ errors: [] });
      void load_toast().then(
        (toast) => {
          for (const error of errors) toast.error(i18n.t('common.error'), { description: error_text(error), duration: Infinity });
        },
        () => undefined,
      );
    };
    show();
    return missing.subscribe(show);
  }, []);
}
