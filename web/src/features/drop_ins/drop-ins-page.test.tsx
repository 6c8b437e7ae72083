import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it } from 'vitest';
import type { Ability } from '@/lib/auth/types';
import { gym_today } from '@/lib/format';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import type { DropInDay } from './api';
import DropInsPage from './components/drop-ins-page';
import { drop_in, GYM, serve_types, session_type } from './test-kit';

let day: DropInDay;
let asked_days: string[];

beforeEach(() => {
  asked_days = [];
  day = { sessions: [], summary: { total: 0, count: 0 } };
  serve_types([session_type()]);
  server.use(
    http.get(api_url(`/gyms/${GYM}/drop-ins`), ({ request }) => {
      asked_days.push(new URL(request.url).searchParams.get('date') ?? '');
      return HttpResponse.json({ data: day });
    }),
  );
});

function render_page(abilities: Ability[] = ['sell_sessions']) {
  return render_in_test_gym(<DropInsPage />, { abilities, role: 'receptionist', paths: ['/g/:gymId/drop-ins'], path: `/g/${GYM}/drop-ins` });
}

const row_of = (text: string) => screen.getByText(text).closest('tr') as HTMLElement;

describe('the day of sessions', () => {
  const canceled = drop_in({ id: 's-2', name: null, amount: 700, canceled_at: '2026-12-16T11:00:00', canceled_by: { name: 'Samia' } });

  it.each([
    { abilities: ['sell_sessions'] as Ability[], figures: false },
    { abilities: ['sell_sessions', 'view_reports'] as Ability[], figures: true },
  ])('keeps a canceled session with its badge and no cancel button (figures: $figures)', async ({ abilities, figures }) => {
    // The server's summary leaves the canceled session out; the page shows it as given.
    day = { sessions: [drop_in(), canceled], summary: { total: 4500, count: 9 } };
    render_page(abilities);

    const guest = within(await screen.findByRole('row', { name: /Guest/ }));
    expect(guest.getByText('Canceled')).toHaveAttribute('title', 'Canceled by Samia');
    expect(guest.queryByRole('button', { name: 'Cancel this session' })).not.toBeInTheDocument();
    expect(within(row_of('Karim')).getByRole('button', { name: 'Cancel this session' })).toBeEnabled();

    if (figures) {
      expect(screen.getByText('Collected this day').parentElement?.parentElement).toHaveTextContent('4,500 DA');
      expect(screen.getByText('Sessions this day').parentElement?.parentElement).toHaveTextContent('9');
    } else {
      expect(screen.queryByText('Collected this day')).not.toBeInTheDocument();
      expect(screen.queryByText('Sessions this day')).not.toBeInTheDocument();
    }
  });

  it('shows the failure of the day as the empty message with the reason', async () => {
    server.use(http.get(api_url(`/gyms/${GYM}/drop-ins`), () => HttpResponse.json({ message: 'The day is not readable.' }, { status: 422 })));
    render_page();
    expect(await screen.findByText('No sessions on this day')).toBeInTheDocument();
    expect(screen.getByText('The day is not readable.')).toBeInTheDocument();
  });

  it('never goes after today, and a cleared date keeps the day shown', async () => {
    render_page();
    const input = screen.getByLabelText('Day');
    const today = gym_today(null);
    expect(input).toHaveValue(today);
    await waitFor(() => expect(asked_days).toEqual([today]));

    fireEvent.change(input, { target: { value: '2024-05-01' } });
    await waitFor(() => expect(asked_days.at(-1)).toBe('2024-05-01'));
    fireEvent.change(input, { target: { value: '' } });
    expect(input).toHaveValue('2024-05-01');
    fireEvent.change(input, { target: { value: '2999-01-01' } });
    expect(input).toHaveValue(today);
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(asked_days).not.toContain('2999-01-01');
    expect(asked_days).not.toContain('');
  });
});

describe('canceling a session', () => {
  it('asks with the amount, disables every cancel button while it runs, then says so and reloads the day', async () => {
    day = { sessions: [drop_in(), drop_in({ id: 's-3', name: 'Lina' })], summary: { total: 1000, count: 2 } };
    let release: () => void = () => undefined;
    const canceled: string[] = [];
    server.use(
      http.post(api_url(`/gyms/${GYM}/drop-ins/:id/cancel`), async ({ params }) => {
        canceled.push(String(params.id));
        await new Promise<void>((resolve) => (release = resolve));
        day = { sessions: [drop_in({ canceled_at: '2026-12-16T12:00:00' }), drop_in({ id: 's-3', name: 'Lina' })], summary: { total: 500, count: 1 } };
        return HttpResponse.json({ data: null });
      }),
    );
    render_page();
    await userEvent.click(within(await screen.findByRole('row', { name: /Karim/ })).getByRole('button', { name: 'Cancel this session' }));
    const question = await screen.findByRole('dialog');
    expect(question).toHaveTextContent('Cancel this session of 500 DA? It leaves the revenue.');
    await userEvent.click(within(question).getByRole('button', { name: 'Cancel this session' }));

    await waitFor(() => expect(canceled).toEqual(['s-1']));
    const buttons = (): HTMLElement[] => screen.getAllByRole('button', { name: 'Cancel this session' });
    expect(buttons()).toHaveLength(2);
    for (const button of buttons()) expect(button).toBeDisabled();

    release();
    await waitFor(() => expect(within(row_of('Karim')).getByText('Canceled')).toBeInTheDocument());
    expect(buttons()).toHaveLength(1);
    expect(buttons()[0]).toBeEnabled();
  });
});

describe('session types', () => {
  it('are managed only with the right to manage plans; the switch sends the opposite availability', async () => {
    serve_types([session_type({ is_active: false })]);
    let sent: unknown = null;
    server.use(
      http.put(api_url(`/gyms/${GYM}/drop-in-types/t-shower`), async ({ request }) => {
        sent = await request.json();
        return HttpResponse.json({ data: null });
      }),
    );
    const { unmount } = render_page();
    await screen.findByText('No sessions on this day');
    expect(screen.queryByText('Session types')).not.toBeInTheDocument();
    unmount();

    render_page(['sell_sessions', 'manage_plans']);
    const available = await screen.findByRole('switch', { name: 'Available' });
    expect(available).toHaveAttribute('aria-checked', 'false');
    await userEvent.click(available);
    await waitFor(() => expect(sent).toEqual({ is_active: true }));
  });

  it('sends a new type with its price as a number, and puts a refusal under its field', async () => {
    serve_types([]);
    const sent: unknown[] = [];
    server.use(
      http.post(api_url(`/gyms/${GYM}/drop-in-types`), async ({ request }) => {
        sent.push(await request.json());
        return HttpResponse.json({ message: 'Invalid', errors: { name: ['This name is taken.'] } }, { status: 422 });
      }),
    );
    render_page(['sell_sessions', 'manage_plans']);
    expect(await screen.findByText('No session types yet')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'New type' }));
    const dialog = await screen.findByRole('dialog');
    const save = within(dialog).getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();
    await userEvent.type(within(dialog).getByLabelText('Name'), '  Without shower ');
    await userEvent.type(within(dialog).getByLabelText('Price (DA)'), '300');
    await userEvent.click(save);
    expect(await within(dialog).findByText('This name is taken.')).toBeInTheDocument();
    expect(sent).toEqual([{ name: 'Without shower', price: 300 }]);
  });
});
