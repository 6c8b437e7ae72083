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
import { UpdateGate } from './update-gate';

function AppToaster() {
  const { i18n, t } = useTranslation();
  return (
    <Toaster
      position="top-center"
      richColors
      closeButton
      dir={language_dir(i18n.language)}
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
