import { QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { Toaster } from 'sonner';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { make_query_client } from '@/lib/api/query-client';
import { api_url, HOSTED, server } from '@/testing/server';
import AdminGymsPage from './components/admin-gyms-page';
import AdminUsersPage from './components/admin-users-page';
import { SEARCH_WAIT_MS } from './use-admin-search';
import type { AdminGym, AdminUser } from './types';

const USERS: AdminUser[] = [
  { id: 1, name: 'Rania Platform', avatar: null, email: 'rania@tarvo.app', phone: null, roles: ['super_admin'], is_banned: false },
  { id: 2, name: 'Omar Owner', avatar: null, email: 'omar@example.com', phone: '0550 00 11 22', roles: ['owner'], is_banned: false },
  { id: 3, name: 'Spam Account', avatar: null, email: null, phone: '0770 99 99 99', roles: [], is_banned: true },
];

const GYM: AdminGym = {
  id: 9,
  name: 'Atlas Fitness',
  created_at: '2026-11-02T10:00:00Z',
  code: 'ATL9',
  wilaya: null,
  city: 'Blida',
  active_members_count: null,
  is_verified: false,
};

function render_page(page: React.ReactElement) {
  const client = make_query_client();
  const spy = vi.spyOn(client, 'invalidateQueries');
  render(
    <QueryClientProvider client={client}>
      {page}
      <Toaster />
    </QueryClientProvider>,
  );
  /** The query keys invalidated so far. */
  return () => spy.mock.calls.map(([filters]) => filters?.queryKey);
}

/** The list endpoint: the rows whose name holds the search, 2 pages; every query is kept. */
function list_server<T extends { name: string }>(path: string, rows: T[]) {
  const asked: { search: string | null; page: string | null }[] = [];
  const toggled: string[] = [];
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(path), ({ request }) => {
      const query = new URL(request.url).searchParams;
      asked.push({ search: query.get('search'), page: query.get('page') });
      const search = query.get('search')?.toLowerCase() ?? '';
      return HttpResponse.json({
        data: rows.filter((row) => row.name.toLowerCase().includes(search)),
        meta: { current_page: Number(query.get('page')), last_page: 2, per_page: 20, total: 30 },
      });
    }),
    http.post(api_url(`${path}/:id/:action`), ({ params }) => {
      toggled.push(`${String(params.id)}/${String(params.action)}`);
      return HttpResponse.json({ data: null });
    }),
  );
  return { asked, toggled };
}

const row_of = async (name: string) => (await screen.findByText(name)).closest('tr') as HTMLElement;

afterEach(() => vi.useRealTimers());

describe('the administration users list', () => {
  it('offers no ban for a super admin, bans and unbans the others, then reloads the list', async () => {
    const { toggled } = list_server('/admin/users', USERS);
    const invalidated = render_page(<AdminUsersPage />);

    const admin = await row_of('Rania Platform');
    expect(within(admin).getByText('Super admin')).toBeInTheDocument();
    expect(within(admin).queryByRole('button')).toBeNull();
    const banned = await row_of('Spam Account');
    expect(within(banned).getByText('Banned')).toBeInTheDocument();

    fireEvent.click(within(await row_of('Omar Owner')).getByRole('button', { name: 'Ban' }));
    fireEvent.click(within(banned).getByRole('button', { name: 'Unban' }));
    await waitFor(() => expect(toggled.sort()).toEqual(['2/toggle-ban', '3/toggle-ban']));
    await waitFor(() => expect(invalidated()).toContainEqual(['admin-users']));
  });

  it('applies the search 300 ms after the last keystroke, from page 1', async () => {
    const { asked } = list_server('/admin/users', USERS);
    render_page(<AdminUsersPage />);
    await screen.findByText('Omar Owner');
    const pages = screen.getByText('1 / 2').parentElement as HTMLElement;
    fireEvent.click(within(pages).getAllByRole('button')[1]);
    await waitFor(() => expect(asked.at(-1)).toEqual({ search: null, page: '2' }));

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const box = screen.getByRole('searchbox', { name: 'Search by name, phone or email' });
    fireEvent.change(box, { target: { value: 'om' } });
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS - 100));
    fireEvent.change(box, { target: { value: 'omar ' } });
    await act(() => vi.advanceTimersByTimeAsync(SEARCH_WAIT_MS - 100));
    expect(asked).toHaveLength(2);
    expect(screen.getByText('Spam Account')).toBeInTheDocument();

    await act(() => vi.advanceTimersByTimeAsync(100));
    await act(() => vi.waitFor(() => expect(screen.queryByText('Spam Account')).toBeNull()));
    expect(asked.slice(2)).toEqual([{ search: 'omar', page: '1' }]);
  });
});

describe('the administration gyms list', () => {
  it('shows a gym to verify with its city and no member count, and verifying reloads the gyms and the user’s gyms', async () => {
    const { toggled } = list_server('/admin/gyms', [GYM]);
    const invalidated = render_page(<AdminGymsPage />);

    const row = await row_of('Atlas Fitness');
    expect(within(row).getByText('Blida')).toBeInTheDocument();
    expect(within(row).getByText('ATL9')).toBeInTheDocument();
    expect(within(row).getByText('To verify')).toBeInTheDocument();
    expect(within(row).getByText('—')).toBeInTheDocument();

    fireEvent.click(within(row).getByRole('button', { name: 'Verify' }));
    await waitFor(() => expect(toggled).toEqual(['9/toggle-verification']));
    await waitFor(() => expect(invalidated()).toEqual(expect.arrayContaining([['admin-gyms'], ['managed-gyms']])));
  });

  it('shows a refused verification as an error toast', async () => {
    list_server('/admin/gyms', [GYM]);
    server.use(http.post(api_url('/admin/gyms/:id/toggle-verification'), () => HttpResponse.json({ message: 'Only super admins.' }, { status: 403 })));
    render_page(<AdminGymsPage />);

    fireEvent.click(within(await row_of('Atlas Fitness')).getByRole('button', { name: 'Verify' }));
    expect(await screen.findByText('Only super admins.')).toBeInTheDocument();
  });
});
