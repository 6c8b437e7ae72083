import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import { AddMemberDialog } from './components/add-member-dialog';
import { GYM, plan, render_in_gym, serve_basics } from './test-kit';

const monthly = plan();

type Body = { id: string; full_name: string; membership: { id: string; debt_id: string; plan_id: string; price: number; amount_paid: number } | null };

beforeEach(() => serve_basics({ plans: [monthly] }));

function open_dialog() {
  const created = vi.fn();
  const closed = vi.fn();
  render_in_gym(<AddMemberDialog onClose={closed} onCreated={created} />);
  return { created, closed };
}

describe('add member dialog', () => {
  it('sells the first plan by default and sends the same ids again after a lost answer', async () => {
    const bodies: Body[] = [];
    server.use(
      http.post(api_url(`/gyms/${GYM}/members`), async ({ request }) => {
        bodies.push((await request.json()) as Body);
        if (bodies.length === 1) return HttpResponse.error();
        return HttpResponse.json({ data: { id: bodies[0].id, member_number: 42 } }, { status: 201 });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    const { created, closed } = open_dialog();

    const save = screen.getByRole('button', { name: 'Save' });
    expect(save).toBeDisabled();
    expect(screen.getByLabelText('Full name')).toHaveFocus();
    await userEvent.type(screen.getByLabelText('Full name'), '  Nadia Belkacem ');
    const paid = screen.getByLabelText('Paid now (DA)');
    await waitFor(() => expect(paid).toHaveValue(3000));
    await userEvent.clear(paid);
    await userEvent.type(paid, '2000');
    expect(paid).toHaveAccessibleDescription('1,000 DA will be added as a debt');

    await userEvent.click(save);
    await waitFor(() => expect(bodies).toHaveLength(1));
    expect(created).not.toHaveBeenCalled();
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(created).toHaveBeenCalledWith(bodies[0].id));

    const [first, second] = bodies;
    expect(first).toMatchObject({ full_name: 'Nadia Belkacem', phone: null, device_pin: null });
    expect(first.membership).toMatchObject({ plan_id: 'p1', price: 3000, amount_paid: 2000 });
    expect(second.id).toBe(first.id);
    expect(second.membership?.id).toBe(first.membership?.id);
    expect(second.membership?.debt_id).toBe(first.membership?.debt_id);
    expect(new Set([first.id, first.membership?.id, first.membership?.debt_id]).size).toBe(3);
    expect(success).toHaveBeenCalledWith('Member #42 registered');
    expect(closed).toHaveBeenCalled();
  });

  it("puts the server's field errors under their fields, the membership's on the sale form, the rest above", async () => {
    server.use(
      http.post(api_url(`/gyms/${GYM}/members`), () =>
        HttpResponse.json(
          {
            message: 'Invalid',
            errors: {
              phone: ['The phone number is not valid.'],
              'membership.price': ['The price must be 0 or more.'],
              id: ['This record already exists. Reload the page to see it.'],
            },
          },
          { status: 422 },
        ),
      ),
    );
    const { created } = open_dialog();
    await userEvent.type(screen.getByLabelText('Full name'), 'Nadia');
    await userEvent.type(screen.getByLabelText('Phone'), '12');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.getByLabelText('Phone')).toHaveAccessibleDescription('The phone number is not valid.'));
    expect(screen.getByLabelText('Price (DA)')).toHaveAccessibleDescription('The price must be 0 or more.');
    // A refusal of a field the form does not show is said above the form.
    expect(screen.getAllByRole('alert').map((a) => a.textContent)).toContain('This record already exists. Reload the page to see it.');
    expect(created).not.toHaveBeenCalled();
  });

  it('sends no membership when the sale is unticked', async () => {
    let body: Body | undefined;
    server.use(
      http.post(api_url(`/gyms/${GYM}/members`), async ({ request }) => {
        body = (await request.json()) as Body;
        return HttpResponse.json({ data: { id: body.id, member_number: 7 } });
      }),
    );
    const { created } = open_dialog();
    await userEvent.type(screen.getByLabelText('Full name'), 'Walid');
    await userEvent.click(screen.getByRole('checkbox', { name: 'Sell a membership now' }));
    expect(screen.queryByLabelText('Price (DA)')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(created).toHaveBeenCalled());
    expect(body?.membership).toBeNull();
  });
});
