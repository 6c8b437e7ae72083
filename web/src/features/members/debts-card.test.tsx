import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { editor_status, type EditorStatus } from '@/lib/editor';
import { api_url, server } from '@/testing/server';
import { DebtsCard } from './components/debts-card';
import type { DebtsAnswer } from './debts-api';
import { debt, GYM, monthly_member, render_in_gym, serve_basics, serve_debts } from './test-kit';

const PATH = `/gyms/${GYM}/members/m-1`;

const open_debt = debt({ id: 'd-open', amount: 500, remaining: 500, description: 'Protein shake' });
const partly_paid = debt({ id: 'd-part', amount: 3000, paid_amount: 1000, remaining: 2000, membership: { id: 'ms-1', plan_name: 'Monthly' } });
const settled = debt({ id: 'd-paid', amount: 1500, paid_amount: 1500, remaining: 0, membership: { id: 'ms-0', plan_name: null }, settled_at: '2026-12-12T10:00:00Z' });
const owing: DebtsAnswer = { balance_due: 2500, debts: [open_debt, partly_paid, settled] };

/** This PC is not the editor device, and others may add but not edit. */
const others_add_only: EditorStatus = {
  configured: true,
  this_device: false,
  device_name: 'Front desk',
  online: true,
  released: false,
  seen_at: null,
  claimed_at: null,
  user: null,
  pending: 0,
  others_can_edit: false,
  others_can_add: true,
};

beforeEach(() => serve_basics());
afterEach(() => editor_status.set({ [GYM]: undefined } as unknown as Record<string, EditorStatus>));

const row_of = (text: string) => screen.getByText(text).closest('li') as HTMLElement;

async function show_card(answer: DebtsAnswer = owing, balance_due = 999) {
  const debts = serve_debts(answer);
  const view = render_in_gym(<DebtsCard member={monthly_member({ balance_due })} />);
  await screen.findByText('Protein shake');
  return { ...view, debts };
}

describe('debts card', () => {
  it('shows the balance of the debts answer and each debt as it stands', async () => {
    await show_card();
    expect(screen.getByText('2,500 DA')).toBeInTheDocument();
    expect(screen.queryByText('999 DA')).not.toBeInTheDocument();

    expect(within(row_of('Protein shake')).getByText('500 DA')).toBeInTheDocument();
    const part = row_of('Membership: Monthly');
    expect(within(part).getByText(/1,000 DA paid of 3,000 DA/)).toBeInTheDocument();
    expect(within(part).getByText('2,000 DA')).toBeInTheDocument();
    const paid = row_of('Membership: Custom');
    expect(within(paid).getByText('Paid')).toBeInTheDocument();
    expect(within(paid).queryByText(/paid of/)).not.toBeInTheDocument();

    // Only the open debt with nothing paid can be deleted.
    expect(screen.getAllByRole('button', { name: 'Delete' })).toHaveLength(1);
    expect(within(row_of('Protein shake')).getByRole('button', { name: 'Delete' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Record payment' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Add debt' })).toBeEnabled();
  });

  it('offers no delete without the right to edit, but still lets debts be added and paid', async () => {
    editor_status.set({ [GYM]: others_add_only });
    await show_card();
    expect(screen.queryByRole('button', { name: 'Delete' })).not.toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Record payment' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'Add debt' })).toBeEnabled();
  });

  it('offers no payment when nothing is owed', async () => {
    await show_card({ balance_due: 0, debts: [open_debt] });
    expect(screen.getByText('0 DA')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Record payment' })).not.toBeInTheDocument();
  });

  it('deletes a debt after asking, and the answer becomes the debts shown', async () => {
    const after: DebtsAnswer = { balance_due: 2000, debts: [partly_paid, settled] };
    server.use(http.delete(api_url(`${PATH}/debts/d-open`), () => HttpResponse.json({ data: after })));
    const { client, debts } = await show_card();
    const invalidated = vi.spyOn(client, 'invalidateQueries');
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect(await screen.findByText('Delete this debt?')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(screen.queryByText('Protein shake')).not.toBeInTheDocument());
    expect(screen.getByText('2,000 DA', { selector: 'p' })).toBeInTheDocument();
    expect(client.getQueryData(['member-debts', GYM, 'm-1'])).toEqual(after);
    expect(debts.fetched()).toBe(1);
    const keys = invalidated.mock.calls.map(([filters]) => JSON.stringify(filters?.queryKey));
    expect(keys).toEqual(expect.arrayContaining([JSON.stringify(['member', GYM, 'm-1']), JSON.stringify(['members', GYM]), JSON.stringify(['live', GYM])]));
  });
});

describe('recording a payment', () => {
  it('starts at the whole balance, refuses more than it, and records the payment', async () => {
    const sent: unknown[] = [];
    const after: DebtsAnswer = { balance_due: 500, debts: [open_debt, { ...partly_paid, paid_amount: 3000, remaining: 0, settled_at: '2026-12-16T10:00:00Z' }, settled] };
    server.use(
      http.post(api_url(`${PATH}/debts/pay`), async ({ request }) => {
        sent.push(await request.json());
        return HttpResponse.json({ data: after });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    const { client } = await show_card();
    const invalidated = vi.spyOn(client, 'invalidateQueries');
    await userEvent.click(screen.getByRole('button', { name: 'Record payment' }));
    const dialog = await screen.findByRole('dialog');
    const amount = within(dialog).getByLabelText('Amount (DA)');
    expect(amount).toHaveValue(2500);

    await userEvent.clear(amount);
    await userEvent.type(amount, '3000');
    expect(await within(dialog).findByText('The payment is more than what the member owes.')).toBeInTheDocument();
    expect(within(dialog).getByRole('button', { name: 'Save' })).toBeDisabled();
    await userEvent.type(amount, '{Enter}');
    expect(sent).toHaveLength(0);

    await userEvent.clear(amount);
    await userEvent.type(amount, '2000');
    await userEvent.selectOptions(within(dialog).getByLabelText('Payment method'), 'baridimob');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent).toEqual([{ amount: 2000, payment_method: 'baridimob' }]);
    expect(success).toHaveBeenCalledWith('Payment recorded');
    expect(client.getQueryData(['member-debts', GYM, 'm-1'])).toEqual(after);
    expect(screen.getAllByText('Paid')).toHaveLength(2);
    const keys = invalidated.mock.calls.map(([filters]) => JSON.stringify(filters?.queryKey));
    expect(keys).toEqual(expect.arrayContaining([JSON.stringify(['payments', GYM]), JSON.stringify(['live', GYM])]));
  });
});

describe('adding a debt', () => {
  it('cannot be saved empty, then sends the amount and what it is for', async () => {
    const sent: Record<string, unknown>[] = [];
    const after: DebtsAnswer = { balance_due: 3000, debts: [debt({ id: 'd-new', description: 'Gloves' }), ...owing.debts] };
    server.use(
      http.post(api_url(`${PATH}/debts`), async ({ request }) => {
        sent.push((await request.json()) as Record<string, unknown>);
        return HttpResponse.json({ data: after }, { status: 201 });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    const { client } = await show_card();
    await userEvent.click(screen.getByRole('button', { name: 'Add debt' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByRole('button', { name: 'Save' })).toBeDisabled();
    await userEvent.type(within(dialog).getByLabelText('Amount (DA)'), '500');
    await userEvent.type(within(dialog).getByLabelText('What for (optional)'), '  Gloves ');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    expect(sent).toEqual([{ id: expect.any(String), amount: 500, description: 'Gloves' }]);
    expect(success).toHaveBeenCalledWith('Debt added');
    expect(client.getQueryData(['member-debts', GYM, 'm-1'])).toEqual(after);
    expect(screen.getByText('Gloves')).toBeInTheDocument();
  });
});

describe("the server's field errors", () => {
  it.each([
    { dialog: 'Add debt', path: '/debts', fill: true, field: 'amount', label: 'Amount (DA)' },
    { dialog: 'Add debt', path: '/debts', fill: true, field: 'description', label: 'What for (optional)' },
    { dialog: 'Record payment', path: '/debts/pay', fill: false, field: 'amount', label: 'Amount (DA)' },
    { dialog: 'Record payment', path: '/debts/pay', fill: false, field: 'payment_method', label: 'Payment method' },
  ])('$dialog: $field shows under its field, without a toast', async ({ dialog, path, fill, field, label }) => {
    const message = `The ${field} was refused.`;
    server.use(http.post(api_url(`${PATH}${path}`), () => HttpResponse.json({ message: 'Invalid', errors: { [field]: [message] } }, { status: 422 })));
    const failure = vi.spyOn(toast, 'error');
    await show_card();
    await userEvent.click(screen.getByRole('button', { name: dialog }));
    const box = await screen.findByRole('dialog');
    if (fill) await userEvent.type(within(box).getByLabelText('Amount (DA)'), '500');
    await userEvent.click(within(box).getByRole('button', { name: 'Save' }));
    const shown = await within(box).findByText(message);
    expect(within(box).getByLabelText(label)).toHaveAttribute('aria-describedby', shown.closest('p')!.id);
    expect(failure).not.toHaveBeenCalled();
  });
});
