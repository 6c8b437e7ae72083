import { QueryClientProvider } from '@tanstack/react-query';
import { useMemo, useRef } from 'react';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { query_client } from '@/lib/api/query-client';
import { confirm_state } from '@/lib/confirm';
import { LanguageDirection } from '@/lib/i18n/direction';
import { routes } from './router';
import { UpdateGate } from './update-gate';

// The toaster, with the toasts' library, loads as the page renders: nothing
// of it shows before the first toast.
const AppToaster = lazy_part(() => import('./toaster').then((m) => ({ default: m.AppToaster })));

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
      <LazyBoundary fallback={null}>
        <AppToaster />
      </LazyBoundary>
    </LanguageDirection>
  );
}
