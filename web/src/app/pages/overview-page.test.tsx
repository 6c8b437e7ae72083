import { screen, waitFor, within } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { describe, expect, it, vi } from 'vitest';
import type { Ability } from '@/lib/auth/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import type { DashboardStatistics } from '@/features/overview';
import OverviewPage from './overview-page';

vi.mock('@/lib/auth/auth-provider', () => ({ useAuth: () => ({ user: { id: 1, name: 'Samia  Benali' } }) }));

const STATISTICS: DashboardStatistics = {
  active_members: 87,
  total_members: 120,
  checkins_today: 34,
  pending_requests: 2,
  monthly_revenue: 245000,
  expiring_memberships: 5,
};

/** The dashboard's four answers; keeps the path and query string of each request. */
function serve_dashboard(members: unknown[] = []) {
  const asked: string[] = [];
  const keep = (request: Request) => {
    const url = new URL(request.url);
    asked.push(`${url.pathname.replace(`/api/v1/gyms/${TEST_GYM}`, '')}${url.search}`);
  };
  server.use(
    http.get(api_url(`/gyms/${TEST_GYM}/dashboard`), ({ request }) => {
      keep(request);
      return HttpResponse.json({ data: { statistics: STATISTICS } });
    }),
    http.get(api_url(`/gyms/${TEST_GYM}/dashboard/revenue-chart`), ({ request }) => {
      keep(request);
      return HttpResponse.json({ data: { chart_data: [{ month: 'Nov', revenue: 200000 }] } });
    }),
    http.get(api_url(`/gyms/${TEST_GYM}/attendance`), ({ request }) => {
      keep(request);
      const summary = { total: 3, unique_members: 3, drop_ins: 0, voided: 0, by_hour: { '9': 3 } };
      return HttpResponse.json({ data: { checkins: [], drop_ins: [], summary, device_alerts: [] } });
    }),
    http.get(api_url(`/gyms/${TEST_GYM}/members`), ({ request }) => {
      keep(request);
      return HttpResponse.json({ data: members, meta: { current_page: 1, last_page: 1, per_page: 6, total: members.length } });
    }),
  );
  return asked;
}

function open_overview(abilities: Ability[]) {
  return render_in_test_gym(<OverviewPage />, { abilities, role: 'manager', paths: ['/g/:gymId'], path: `/g/${TEST_GYM}` });
}

const ALL: Ability[] = ['view_dashboard', 'view_reports', 'record_attendance', 'manage_members', 'approve_requests', 'sell_sessions', 'manage_gym'];

describe('the overview', () => {
  it('greets by first name and shows every block to a user who may see them', async () => {
    const asked = serve_dashboard();
    open_overview(ALL);

    expect(screen.getByRole('heading', { name: 'Hello Samia' })).toBeInTheDocument();
    expect(screen.getByText('Iron Oran')).toBeInTheDocument();
    expect(await screen.findByText('120 members in total')).toBeInTheDocument();
    expect(screen.getByText('Active members')).toBeInTheDocument();
    expect(screen.getByText('Revenue this month').parentElement?.parentElement).toHaveTextContent(/245[\s\u202f.,]?000/);
    expect(screen.getByRole('link', { name: /Pending requests/ })).toHaveAttribute('href', `/g/${TEST_GYM}/requests`);
    expect(await screen.findByText('3 members came today')).toBeInTheDocument();
    expect(await screen.findByText('No memberships expiring this week')).toBeInTheDocument();
    expect(await screen.findByRole('img', { name: 'Revenue (last 6 months)' })).toBeInTheDocument();
    // The single-session button is a part of its own: it comes when its code does.
    for (const name of ['New session', 'Check-in', 'New member', 'New post']) {
      expect(await screen.findByRole(name === 'New session' ? 'button' : 'link', { name })).toBeInTheDocument();
    }
    await waitFor(() =>
      expect(asked.sort()).toEqual(['/attendance', '/dashboard', '/dashboard/revenue-chart?months=6', '/members?membership_state=expiring&sort=name&per_page=6'].sort()),
    );
  });

  it('shows a user without the reports "Expiring soon" in place of the revenue, and no member totals', async () => {
    const asked = serve_dashboard();
    open_overview(['view_dashboard', 'record_attendance']);

    const tile = (await screen.findByText('Expiring soon')).parentElement!.parentElement!;
    await waitFor(() => expect(tile).toHaveTextContent('5'));
    expect(screen.getByText('Check-ins today').parentElement?.parentElement).toHaveTextContent('34');
    expect(screen.queryByText('Revenue this month')).not.toBeInTheDocument();
    expect(screen.queryByText('Active members')).not.toBeInTheDocument();
    expect(screen.queryByText(/members in total/)).not.toBeInTheDocument();
    // Pending requests without the right to approve them: a figure, not a link.
    expect(screen.getByText('Pending requests').closest('a')).toBeNull();
    expect(screen.queryByText('Within the next 7 days')).not.toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'New member' })).not.toBeInTheDocument();
    await screen.findByText('3 members came today');
    expect(asked.some((path) => path.startsWith('/dashboard/revenue-chart') || path.startsWith('/members'))).toBe(false);
  });

  it('lists the members ending soon, each linked to their page', async () => {
    const membership = { plan: { name: 'Monthly' }, days_remaining: 3, sessions_remaining: null };
    serve_dashboard([
      { id: 'm1', full_name: 'Amina Saidi', phone: '0550 12 34 56', photo: null, current_membership: membership },
      { id: 'm2', full_name: 'Yacine Brahimi', phone: null, photo: null, current_membership: membership },
    ]);
    open_overview(['view_dashboard', 'manage_members']);

    const amina = await screen.findByRole('link', { name: /Amina Saidi/ });
    expect(amina).toHaveAttribute('href', `/g/${TEST_GYM}/members/m1`);
    expect(within(amina).getByText('0550 12 34 56')).toBeInTheDocument();
    expect(within(amina).getByText('Monthly')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Yacine Brahimi/ })).toHaveAttribute('href', `/g/${TEST_GYM}/members/m2`);
    expect(screen.getByRole('link', { name: 'View all' })).toHaveAttribute('href', `/g/${TEST_GYM}/members`);
  });
});
