import { QueryClientProvider } from '@tanstack/react-query';
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { Toaster } from 'sonner';
import { ConfirmHost } from '@/components/ui';
import { query_client } from '@/lib/api/query-client';
import { language_dir } from '@/lib/i18n';
import { LanguageDirection } from '@/lib/i18n/direction';
import { routes } from './router';
import { use_toast_place } from './toast-place';
import { UpdateGate } from './update-gate';

/** The toasts: top centre, out of the way of an open dialog's header and buttons, and usable over it. */
function AppToaster() {
  const { i18n, t } = useTranslation();
  const place = use_toast_place();
  const offset = place.offset ?? undefined;
  return (
    <Toaster
      position={place.position}
      offset={offset}
      mobileOffset={offset}
      richColors
      closeButton
      dir={language_dir(i18n.language)}
      // An open dialog makes the rest of the page ignore the pointer: the toasts still take it.
      style={{ pointerEvents: 'auto' }}
      toastOptions={{ closeButtonAriaLabel: t('common.close') }}
    />
  );
}

export function App() {
  const router = useMemo(() => createBrowserRouter(routes), []);
  return (
    <LanguageDirection>
      <QueryClientProvider client={query_client}>
        <UpdateGate>
          <RouterProvider router={router} />
        </UpdateGate>
        <ConfirmHost />
      </QueryClientProvider>
      <AppToaster />
    </LanguageDirection>
  );
}
