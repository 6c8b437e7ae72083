import { QueryClientProvider } from '@tanstack/react-query';
import { render } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import type { ReactElement } from 'react';
import { createMemoryRouter, RouterProvider, useLocation } from 'react-router';
import { make_query_client } from '@/lib/api/query-client';
import type { Ability } from '@/lib/auth/types';
import { GymContext, gym_value } from '@/lib/gym';
import { api_url, HOSTED, server } from '@/testing/server';
import type { MemberRow, MembershipSummaryData } from './types';

export const GYM = '4';

function Where() {
  return <p data-testid="where">{useLocation().pathname}</p>;
}

/**
 * One element of the members feature inside gym 4 (a manager's abilities by
 * default), with a fresh query cache and a router that also knows the member
 * pages it links to.
 */
export function render_in_gym(element: ReactElement, { abilities = ['manage_members'] as Ability[], path = `/g/${GYM}/members` } = {}) {
  const gym = gym_value({ gym: { id: Number(GYM), name: 'Iron Oran', code: 'IRN4', currency: 'DZD' } as never, role: 'manager', abilities });
  const client = make_query_client();
  const router = createMemoryRouter(
    [
      { path: '/g/:gymId/members', element: element },
      { path: '/g/:gymId/members/bin', element: element },
      { path: '/g/:gymId/members/:memberId', element: element },
      { path: '*', element: <Where /> },
    ],
    { initialEntries: [path] },
  );
  const view = render(
    <GymContext.Provider value={gym}>
      <QueryClientProvider client={client}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </GymContext.Provider>,
  );
  return { ...view, router, client };
}

/** The answers every page of the feature asks for, with nothing in them. */
export function serve_basics({ plans = [] as unknown[], groups = [] as unknown[], bin = [] as unknown[] } = {}) {
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${GYM}/plans`), () => HttpResponse.json({ data: plans })),
    http.get(api_url(`/gyms/${GYM}/groups`), () => HttpResponse.json({ data: groups })),
    http.get(api_url(`/gyms/${GYM}/member-bin`), () => HttpResponse.json({ data: { members: bin, days: 7 } })),
  );
}

export { plan } from '@/testing/fixtures';

export function membership(patch: Partial<MembershipSummaryData> = {}): MembershipSummaryData {
  return {
    id: 'ms-1',
    plan: { id: 'p1', name: 'Monthly' },
    start_date: '2026-12-01',
    end_date: '2026-12-31',
    status: 'active',
    days_remaining: 15,
    sessions_remaining: null,
    is_expiring_soon: false,
    is_upcoming: false,
    amount_paid: 3000,
    created_at: '2026-12-01T09:00:00Z',
    ...patch,
  };
}

export function member(patch: Partial<MemberRow> = {}): MemberRow {
  return {
    id: 'm-1',
    full_name: 'Yacine Brahimi',
    member_number: 1,
    photo: null,
    phone: null,
    status: 'active',
    has_app: false,
    pending_sync: false,
    current_membership: null,
    latest_membership: null,
    balance_due: 0,
    last_checkin_at: null,
    ...patch,
  };
}
