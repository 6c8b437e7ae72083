import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it } from 'vitest';
import type { MembershipSummaryData } from '@/lib/members';
import type { Ability } from '@/lib/auth/types';
import { render_in_test_gym } from '@/testing/in-gym';
import { plan } from '@/testing/fixtures';
import { api_url, HOSTED, server } from '@/testing/server';
import type { SubscriptionRequest } from './api';
import { approval_defaults } from './components/approve-dialog';
import RequestsPage from './components/requests-page';

const GYM = '4';

function request(patch: Partial<SubscriptionRequest> = {}): SubscriptionRequest {
  return {
    id: 'r-1',
    user: { id: 'u-1', name: 'Amina Cherif', avatar: null, phone: '0661 22 33 44', has_id_card: false },
    member: null,
    plan: { id: 'p1', name: 'Monthly', price: 3000, duration_days: 30 },
    message: null,
    status: 'pending',
    rejection_reason: null,
    decided_by: null,
    decided_at: null,
    created_at: '2026-12-16T08:00:00Z',
    id_card_path: null,
    ...patch,
  };
}

const current = (end_date: string): MembershipSummaryData => ({
  id: 'ms-1',
  plan: { id: 'p1', name: 'Monthly' },
  start_date: '2024-06-01',
  end_date,
  status: 'active',
  days_remaining: 3,
  sessions_remaining: null,
  is_expiring_soon: true,
  is_upcoming: false,
  amount_paid: 3000,
  created_at: '2024-06-01T09:00:00Z',
});

type Asked = { status: string | null; page: string | null; q: string | null };
let asked: Asked[];
let rows: SubscriptionRequest[];
let total: number;

beforeEach(() => {
  asked = [];
  rows = [request()];
  total = 1;
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${GYM}/plans`), () => HttpResponse.json({ data: [plan(), plan({ id: 'p12', name: '12 sessions', sessions_limit: 12, price: 2000 })] })),
    http.get(api_url(`/gyms/${GYM}/groups`), () => HttpResponse.json({ data: [] })),
    http.get(api_url(`/gyms/${GYM}/subscription-requests`), ({ request: call }) => {
      const params = new URL(call.url).searchParams;
      asked.push({ status: params.get('status'), page: params.get('page'), q: params.get('q') });
      return HttpResponse.json({ data: rows, meta: { current_page: Number(params.get('page')), last_page: 3, total, per_page: 20 } });
    }),
  );
});

function render_page(abilities: Ability[] = ['approve_requests']) {
  return render_in_test_gym(<RequestsPage />, { abilities, role: 'manager', paths: ['/g/:gymId/requests'], path: `/g/${GYM}/requests` });
}

const last = () => asked.at(-1);

describe('the requests list', () => {
  it('goes back to page 1 on a new search and on another tab; an empty search is not sent', async () => {
    render_page();
    await screen.findByText('Amina Cherif');
    expect(last()).toEqual({ status: 'pending', page: '1', q: null });

    await userEvent.click(screen.getByRole('button', { name: /^2 \// }));
    await waitFor(() => expect(last()).toEqual({ status: 'pending', page: '2', q: null }));
    await userEvent.type(screen.getByRole('searchbox'), '  amina ');
    await waitFor(() => expect(last()).toEqual({ status: 'pending', page: '1', q: 'amina' }));

    await userEvent.click(screen.getByRole('button', { name: /^2 \// }));
    await waitFor(() => expect(last()).toEqual({ status: 'pending', page: '2', q: 'amina' }));
    await userEvent.click(screen.getByRole('tab', { name: 'Rejected' }));
    await waitFor(() => expect(last()).toEqual({ status: 'rejected', page: '1', q: 'amina' }));
    expect(screen.getByRole('tab', { name: 'Rejected' })).toHaveAttribute('aria-selected', 'true');
  });

  it.each([
    { search: '', status: 'Pending', title: 'No pending requests', hint: 'Share your gym code with members so they can find you in the Tarvo app.' },
    { search: '', status: 'Approved', title: 'No approved requests yet', hint: null },
    { search: 'zz', status: 'Pending', title: 'No request matches “zz”', hint: 'Check the spelling, or search in another tab.' },
  ])('an empty $status tab with search "$search" says "$title"', async ({ search, status, title, hint }) => {
    rows = [];
    render_page();
    await userEvent.click(screen.getByRole('tab', { name: status }));
    if (search) await userEvent.type(screen.getByRole('searchbox'), search);
    const heading = await screen.findByRole('heading', { name: title });
    const hint_text = heading.nextElementSibling?.textContent ?? null;
    expect(hint_text).toBe(hint);
  });

  it('shows the pending total on the requests tab of the front-desk tabs', async () => {
    total = 7;
    render_page(['approve_requests', 'manage_plans']);
    const tab = await screen.findByRole('link', { name: /Subscription requests/ });
    await waitFor(() => expect(tab).toHaveTextContent('7'));
  });

  it('shows a decided request with its reason and who decided, without the answers', async () => {
    rows = [request({ status: 'rejected', rejection_reason: 'Gym is full this month', decided_by: { name: 'Samia' }, decided_at: '2026-12-15T10:00:00Z', plan: null })];
    render_page();
    const card = within(await screen.findByRole('article', { name: 'Amina Cherif' }));
    expect(card.getByText('Gym is full this month')).toBeInTheDocument();
    expect(card.getByText(/^By Samia on /)).toBeInTheDocument();
    expect(card.getByText('No plan chosen')).toBeInTheDocument();
    expect(card.queryByRole('button', { name: 'Approve' })).not.toBeInTheDocument();
  });

  it('names a request whose app account is gone "?"', async () => {
    rows = [request({ user: null })];
    render_page();
    const card = within(await screen.findByRole('article', { name: '?' }));
    expect(card.getByRole('button', { name: 'Approve' })).toBeInTheDocument();
  });
});

describe('approving', () => {
  it('starts a renewal the day after the current membership ends, and sends the sale', async () => {
    rows = [
      request({
        member: { id: 'm-9', member_number: 42, status: 'active', current_membership: current('2024-06-30'), latest_membership: current('2024-06-30') },
      }),
    ];
    let body: Record<string, unknown> | null = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/subscription-requests/r-1/approve`), async ({ request: call }) => {
        body = (await call.json()) as Record<string, unknown>;
        return HttpResponse.json({ data: null });
      }),
    );
    render_page();
    const card = within(await screen.findByRole('article', { name: 'Amina Cherif' }));
    expect(card.getByText('Member #42')).toBeInTheDocument();
    await userEvent.click(card.getByRole('button', { name: 'Approve' }));

    const dialog = within(await screen.findByRole('dialog', { name: 'Approve Amina Cherif' }));
    expect(await dialog.findByLabelText('Start date')).toHaveValue('2024-07-01');
    await userEvent.click(dialog.getByRole('button', { name: 'Approve & activate' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(body).toMatchObject({ plan_id: 'p1', start_date: '2024-07-01', duration_days: 30, price: 3000, amount_paid: 3000 });
  });

  it('puts the refusal of a membership field under that field and stays open', async () => {
    server.use(
      http.post(api_url(`/gyms/${GYM}/subscription-requests/r-1/approve`), () =>
        HttpResponse.json({ message: 'Invalid', errors: { amount_paid: ['The amount paid may not be above the price.'] } }, { status: 422 }),
      ),
    );
    render_page();
    await userEvent.click(await screen.findByRole('button', { name: 'Approve' }));
    const dialog = within(await screen.findByRole('dialog'));
    await userEvent.click(await dialog.findByRole('button', { name: 'Approve & activate' }));
    expect(await dialog.findByText('The amount paid may not be above the price.')).toBeInTheDocument();
  });

  it.each([
    {
      case: 'a session pack from the plan list',
      asked: { id: 'p12', name: '12 sessions', price: 2000, duration_days: 30 },
      expected: { plan_id: 'p12', sessions_total: '12', price: '2000' },
    },
    {
      case: 'a plan the list does not hold',
      asked: { id: 'p-old', name: 'Old', price: 1500, duration_days: 15 },
      expected: { plan_id: 'p-old', duration_days: '15', price: '1500', amount_paid: '1500', sessions_total: '' },
    },
    { case: 'no plan', asked: null, expected: { plan_id: '', price: '' } },
  ])('opens the form on $case', ({ asked: plan_asked, expected }) => {
    const plans = [plan(), plan({ id: 'p12', name: '12 sessions', sessions_limit: 12, price: 2000 })];
    expect(approval_defaults(request({ plan: plan_asked }), plans)).toMatchObject(expected);
  });
});

describe('rejecting', () => {
  it.each([
    { typed: '   ', sent: {} },
    { typed: ' Full this month ', sent: { reason: 'Full this month' } },
  ])('sends the reason "$typed" as $sent', async ({ typed, sent }) => {
    let body: unknown = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/subscription-requests/r-1/reject`), async ({ request: call }) => {
        body = await call.json();
        return HttpResponse.json({ data: null });
      }),
    );
    render_page();
    await userEvent.click(await screen.findByRole('button', { name: 'Reject' }));
    const dialog = within(await screen.findByRole('dialog', { name: "Reject Amina Cherif's request" }));
    await userEvent.type(dialog.getByLabelText('Reason (optional)'), typed);
    await userEvent.click(dialog.getByRole('button', { name: 'Reject' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(body).toEqual(sent);
  });
});
