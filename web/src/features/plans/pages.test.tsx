import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, HOSTED, server } from '@/testing/server';
import GroupsPage from './components/groups-page';
import { PlanTabs } from '@/components/plans/plan-tabs';
import PlansPage from './components/plans-page';
import { group, plan, render_in_gym } from './test-render';
import type { Plan, Section } from '@/lib/plans/types';

let plans: Plan[] = [];
let sections: Section[] = [];

beforeEach(() => {
  plans = [];
  sections = [];
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url('/gyms/4/plans'), () => HttpResponse.json({ data: plans })),
    http.get(api_url('/gyms/4/sections'), () => HttpResponse.json({ data: sections })),
  );
});

describe('plans page', () => {
  it('shows each plan with its terms, sections and features', async () => {
    plans = [
      plan({ id: 'p1', name: 'Pack 12', is_active: false, sessions_limit: 12, features: ['Cardio area'], sections: [] }),
      plan({ id: 'p2', name: 'Pool month', sections: [{ name: 'Pool' }, { name: 'Sauna' }] }),
    ];
    render_in_gym(<PlansPage />);
    const pack = await screen.findByRole('article', { name: 'Pack 12' });
    expect(pack).toHaveTextContent('Hidden');
    expect(pack).toHaveTextContent('30 days');
    expect(pack).toHaveTextContent('12 sessions');
    expect(pack).toHaveTextContent('No section');
    expect(pack).toHaveTextContent('• Cardio area');
    const pool = screen.getByRole('article', { name: 'Pool month' });
    expect(pool).toHaveTextContent('Unlimited visits');
    expect(pool).toHaveTextContent('Pool · Sauna');
    expect(pool).not.toHaveTextContent('Hidden');
    expect(screen.getByText('No sections: every plan lets members in through the main entrance.', { exact: false })).toBeInTheDocument();
  });

  it('switches visibility through the toggle and shows the refreshed list', async () => {
    plans = [plan({ is_active: true })];
    server.use(
      http.post(api_url('/gyms/4/plans/p1/toggle-status'), () => {
        plans = [plan({ is_active: false })];
        return HttpResponse.json({ data: null });
      }),
    );
    render_in_gym(<PlansPage />);
    const card = await screen.findByRole('article', { name: 'Monthly' });
    await userEvent.click(within(card).getByRole('switch', { name: 'Visible' }));
    await waitFor(() => expect(within(card).getByRole('switch', { name: 'Visible' })).toHaveAttribute('aria-checked', 'false'));
    expect(card).toHaveTextContent('Hidden');
  });

  it('keeps the list as it was when the toggle is refused', async () => {
    plans = [plan({ is_active: true })];
    server.use(http.post(api_url('/gyms/4/plans/p1/toggle-status'), () => HttpResponse.json({ message: 'No.' }, { status: 403 })));
    const { client } = render_in_gym(<PlansPage />);
    const refresh = vi.spyOn(client, 'invalidateQueries');
    const card = await screen.findByRole('article', { name: 'Monthly' });
    await userEvent.click(within(card).getByRole('switch', { name: 'Visible' }));
    await waitFor(() => expect(within(card).getByRole('switch', { name: 'Visible' })).toBeEnabled());
    expect(refresh).not.toHaveBeenCalled();
    expect(within(card).getByRole('switch', { name: 'Visible' })).toHaveAttribute('aria-checked', 'true');
  });

  it('deletes a section after its confirmation and refreshes sections and terminals', async () => {
    sections = [{ id: 's1', name: 'Pool', counts_at_door: true, devices_count: 2, sport: null }];
    const removed = vi.fn();
    server.use(
      http.delete(api_url('/gyms/4/sections/s1'), () => {
        removed();
        sections = [];
        return HttpResponse.json({ data: null });
      }),
    );
    const { client } = render_in_gym(<PlansPage />);
    const refresh = vi.spyOn(client, 'invalidateQueries');
    const card = await screen.findByRole('region', { name: 'Sections' });
    expect(await within(card).findByText('Counted at its own door · 2 terminals')).toBeInTheDocument();
    expect(within(card).getByText('Own door')).toBeInTheDocument();
    await userEvent.click(within(card).getByRole('button', { name: 'Delete' }));
    const question = await screen.findByRole('dialog');
    expect(question).toHaveTextContent('Delete "Pool"? Its terminals become main-entrance terminals.');
    await userEvent.click(within(question).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(removed).toHaveBeenCalledOnce());
    await waitFor(() => expect(within(card).queryByText('Pool')).not.toBeInTheDocument());
    expect(refresh).toHaveBeenCalledWith({ queryKey: ['devices', '4'] });
  });

  it('adds a section only with a name, sent trimmed', async () => {
    let sent: unknown = null;
    server.use(
      http.post(api_url('/gyms/4/sections'), async ({ request }) => {
        sent = await request.json();
        sections = [{ id: 's2', name: 'Pool', counts_at_door: true, devices_count: 0, sport: null }];
        return HttpResponse.json({ data: null }, { status: 201 });
      }),
    );
    render_in_gym(<PlansPage />);
    await userEvent.click(await screen.findByRole('button', { name: 'Add a section' }));
    const dialog = await screen.findByRole('dialog');
    const save = within(dialog).getByRole('button', { name: 'Save' });
    await userEvent.type(within(dialog).getByLabelText('Name'), '   ');
    expect(save).toBeDisabled();
    await userEvent.type(within(dialog).getByLabelText('Name'), 'Pool ');
    await userEvent.click(within(dialog).getByRole('switch', { name: 'Count visits at its own door' }));
    await userEvent.click(save);
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent).toEqual({ name: 'Pool', counts_at_door: true, sport: null });
    expect(await screen.findByText('Own door')).toBeInTheDocument();
  });

  it('sends nothing when the deletion is not confirmed', async () => {
    plans = [plan({})];
    const removed = vi.fn();
    server.use(http.delete(api_url('/gyms/4/plans/p1'), () => (removed(), HttpResponse.json({ data: null }))));
    render_in_gym(<PlansPage />);
    const card = await screen.findByRole('article', { name: 'Monthly' });
    await userEvent.click(within(card).getByRole('button', { name: 'Delete' }));
    const question = await screen.findByRole('dialog');
    expect(question).toHaveTextContent('Delete this plan? Existing memberships are not affected.');
    await userEvent.click(within(question).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(removed).not.toHaveBeenCalled();
  });
});

describe('front-desk tabs', () => {
  it('lists the pages the user may open, with the pending requests count', async () => {
    server.use(http.get(api_url('/gyms/4/subscription-requests'), () => HttpResponse.json({ data: [], meta: { total: 3 } })));
    render_in_gym(<PlanTabs />, { abilities: ['manage_plans', 'approve_requests'] });
    const requests = await screen.findByRole('link', { name: /Subscription requests/ });
    await waitFor(() => expect(requests).toHaveTextContent('3'));
    expect(requests).toHaveAttribute('href', '/g/4/requests');
    expect(screen.getAllByRole('link').map((l) => l.getAttribute('href'))).toEqual(['/g/4/plans', '/g/4/requests']);
  });

  it('is hidden with fewer than two pages', () => {
    const { container } = render_in_gym(<PlanTabs />, { abilities: ['manage_plans'] });
    expect(container).toBeEmptyDOMElement();
  });
});

describe('groups page', () => {
  it('shows a failed load with its message and tries again', async () => {
    let fail = true;
    server.use(
      http.get(api_url('/gyms/4/groups'), () => (fail ? HttpResponse.json({ message: 'Server tired.' }, { status: 400 }) : HttpResponse.json({ data: [group({})] }))),
    );
    render_in_gym(<GroupsPage />);
    expect(await screen.findByText('Server tired.')).toBeInTheDocument();
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Retry' }));
    const card = await screen.findByRole('article', { name: 'Kids judo' });
    expect(card).toHaveTextContent('10 / 10 members');
    expect(card).toHaveTextContent('Nadia');
    expect(
      within(card)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['Saturday 18:00 – 19:30', 'Friday 10:00 – 11:00']);
  });

  it('sends the opposite activity from the switch', async () => {
    let sent: unknown = null;
    server.use(
      http.get(api_url('/gyms/4/groups'), () => HttpResponse.json({ data: [group({ is_active: false })] })),
      http.put(api_url('/gyms/4/groups/g1'), async ({ request }) => {
        sent = await request.json();
        return HttpResponse.json({ data: null });
      }),
    );
    render_in_gym(<GroupsPage />);
    const card = await screen.findByRole('article', { name: 'Kids judo' });
    expect(card).toHaveTextContent('Inactive');
    await userEvent.click(within(card).getByRole('switch', { name: 'Active' }));
    await waitFor(() => expect(sent).toEqual({ is_active: true }));
  });
});
