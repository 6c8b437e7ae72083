import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, HOSTED, server } from '@/testing/server';
import { GroupDialog } from './components/group-dialog';
import { group, render_in_gym } from './test-render';

const staff = [
  { id: 1, role: 'owner', user: { id: 7, name: 'Karim Benali' } },
  { id: 2, role: 'trainer', user: { id: 9, name: 'Sara Meziane' } },
];

beforeEach(() => {
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url('/gyms/4/staff'), () => HttpResponse.json({ data: staff })),
  );
});

describe('group dialog', () => {
  it('blocks saving while a class does not end after it starts', async () => {
    render_in_gym(<GroupDialog group={null} onClose={() => undefined} />);
    await userEvent.type(screen.getByLabelText('Name'), 'Kids judo');
    const save = screen.getByRole('button', { name: 'Save' });
    expect(save).toBeEnabled();
    expect(screen.getByLabelText('Day')).toHaveDisplayValue('Saturday');

    fireEvent.change(screen.getByLabelText('To'), { target: { value: '18:00' } });
    expect(screen.getByText('A class must end after it starts.')).toBeInTheDocument();
    expect(save).toBeDisabled();

    fireEvent.change(screen.getByLabelText('To'), { target: { value: '19:00' } });
    expect(screen.queryByText('A class must end after it starts.')).not.toBeInTheDocument();
    expect(save).toBeEnabled();
  });

  it('copies the last line for a new class time and keeps the last line', async () => {
    render_in_gym(<GroupDialog group={null} onClose={() => undefined} />);
    expect(screen.getByRole('button', { name: 'Remove' })).toBeDisabled();
    fireEvent.change(screen.getByLabelText('Day'), { target: { value: '1' } });
    await userEvent.click(screen.getByRole('button', { name: 'Add a class time' }));
    const days = screen.getAllByLabelText('Day');
    expect(days.map((d) => (d as HTMLSelectElement).value)).toEqual(['1', '1']);
    expect(screen.getAllByRole('button', { name: 'Remove' }).every((b) => !(b as HTMLButtonElement).disabled)).toBe(true);
  });

  it("shows the server's error on the class times under the lines", async () => {
    server.use(
      http.put(api_url('/gyms/4/groups/g1'), () =>
        HttpResponse.json({ message: 'Invalid', errors: { 'schedule.1.end': ['Class 2 must end after it starts.'] } }, { status: 422 }),
      ),
    );
    const women = group({ name: 'Women fitness', capacity: 20, members_count: 3, color: '#0891b2', sport: 'fitness' });
    const close = vi.fn();
    render_in_gym(<GroupDialog group={women} onClose={close} />);
    // Entered Friday then Saturday: shown Saturday first.
    expect(screen.getAllByLabelText('Day').map((d) => (d as HTMLSelectElement).value)).toEqual(['6', '5']);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    const note = await screen.findByText('Class 2 must end after it starts.');
    expect(note.closest('fieldset')).toHaveTextContent('Class times');
    expect(close).not.toHaveBeenCalled();
  });

  it('offers the staff as coaches with their role, and drops the free coach name for an account', async () => {
    let sent: Record<string, unknown> = {};
    server.use(
      http.post(api_url('/gyms/4/groups'), async ({ request }) => {
        sent = (await request.json()) as Record<string, unknown>;
        return HttpResponse.json({ data: null }, { status: 201 });
      }),
    );
    const close = vi.fn();
    render_in_gym(<GroupDialog group={null} onClose={close} />, { abilities: ['manage_plans', 'manage_staff'] });
    await userEvent.type(screen.getByLabelText('Name'), '  Boxing  ');
    await userEvent.type(screen.getByLabelText(/^Coach name/), 'Someone');
    const coach = screen.getByLabelText('Coach');
    await within(coach).findByRole('option', { name: 'Sara Meziane · Trainer' });
    await userEvent.selectOptions(coach, '9');
    expect(screen.getByLabelText(/^Coach name/)).toBeDisabled();
    await userEvent.type(screen.getByLabelText(/^Places/), '12');
    await userEvent.click(screen.getByRole('button', { name: '#dc2626' }));
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(close).toHaveBeenCalled());
    expect(sent).toEqual({
      name: 'Boxing',
      description: null,
      capacity: 12,
      coach_id: 9,
      coach_name: null,
      color: '#dc2626',
      sport: null,
      schedule: [{ day: 6, start: '18:00', end: '19:30' }],
    });
  });

  it('does not ask for the staff without the right to see it', async () => {
    const asked = vi.fn();
    server.use(http.get(api_url('/gyms/4/staff'), () => (asked(), HttpResponse.json({ data: staff }))));
    render_in_gym(<GroupDialog group={null} onClose={() => undefined} />);
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(asked).not.toHaveBeenCalled();
    expect(within(screen.getByLabelText('Coach')).getAllByRole('option')).toHaveLength(1);
  });
});
