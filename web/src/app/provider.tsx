import { QueryClientProvider } from '@tanstack/react-query';
import { useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { Toaster } from 'sonner';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { query_client } from '@/lib/api/query-client';
import { confirm_state } from '@/lib/confirm';
import { language_dir } from '@/lib/i18n';
import { LanguageDirection } from '@/lib/i18n/direction';
import { routes } from './router';
import { use_missing_code_toasts } from './missing-code';
import { use_toast_place } from './toast-place';
import { UpdateGate } from './update-gate';

/** The toasts: top centre, out of the way of an open dialog's header and buttons, and usable over it. */
function AppToaster() {
  const { i18n, t } = useTranslation();
  const place = use_toast_place();
  use_missing_code_toasts();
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

// The question dialog loads with the first question asked, then stays.
const ConfirmHost = lazy_part(() => import('@/components/ui/confirm-host').then((m) => ({ default: m.ConfirmHost })));

function Questions() {
  const asked = confirm_state.use((s) => s.request !== null);
  const ever_asked = useRef(false);
  if (asked) ever_asked.current = true;
  if (!ever_asked.current) return null;
  return (
    <LazyBoundary fallback={null}>
      <ConfirmHost />
    </LazyBoundary>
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
        <Questions />
      </QueryClientProvider>
      <AppToaster />
    </LanguageDirection>
  );
}
