import { QueryClientProvider, type QueryClient } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { routes } from '@/app/router';
import { ConfirmHost } from '@/components/ui';
import { make_query_client } from '@/lib/api/query-client';
import { LanguageDirection } from '@/lib/i18n/direction';

/** The page's real routes at one path, on a fresh query cache. */
export function render_at(path: string, client: QueryClient = make_query_client()) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  const view = render(
    <LanguageDirection>
      <QueryClientProvider client={client}>
        <RouterProvider router={router} />
        <ConfirmHost />
      </QueryClientProvider>
    </LanguageDirection>,
  );
  return { ...view, router, client };
}
