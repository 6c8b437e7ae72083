import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { useState } from 'react';
import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { online_state } from '@/lib/online';
import { api_url, server } from '@/testing/server';
import { CancelMembershipDialog } from './components/cancel-membership-dialog';
import { DebtsCard } from './components/debts-card';
import { RenewDialog } from './components/renew-dialog';
import type { MemberDetail } from './detail';
import { debt, detail_membership, GYM, membership, monthly_member, plan, render_in_gym, serve_basics, serve_debts } from './test-kit';

// A zone fourteen hours ahead of UTC: a start day computed through a local
// midnight would come out a day early here.
process.env.TZ = 'Pacific/Kiritimati';

const groups = [
  {
    id: 'g1',
    name: 'Ladies',
    description: null,
    capacity: null,
    members_count: 3,
    coach_id: null,
    coach_name: null,
    color: null,
    sport: null,
    is_active: true,
    schedule: [],
  },
];
const PATH = `/gyms/${GYM}/members/m-1`;

type Sent = { body: Record<string, unknown>; key: string | null };
let sales: Sent[];

beforeEach(() => {
  sales = [];
  serve_basics({ plans: [plan(), plan({ id: 'p2', name: 'Quarter', price: 8000, duration_days: 90 })], groups });
  server.use(
    http.post(api_url(`${PATH}/memberships`), async ({ request }) => {
      sales.push({ body: (await request.json()) as Record<string, unknown>, key: request.headers.get('Idempotency-Key') });
      return HttpResponse.json({ data: { id: 'new' } }, { status: 201 });
    }),
  );
});
afterEach(() => online_state.set({ online: true }));

/** The dialog behind a button that opens it again after it closed. */
function Reopenable({ member }: { member: MemberDetail }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        open again
      </button>
      <RenewDialog member={member} open={open} onOpenChange={setOpen} />
    </>
  );
}

const save = () => userEvent.click(screen.getByRole('button', { name: 'Save' }));

describe('renew dialog', () => {
  it('starts on the day after the current end, with the plan and group copied, and sells it', async () => {
    const success = vi.spyOn(toast, 'success');
    const onOpenChange = vi.fn();
    const { client } = render_in_gym(<RenewDialog member={monthly_member()} open onOpenChange={onOpenChange} />);
    const invalidated = vi.spyOn(client, 'invalidateQueries');
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByRole('heading', { name: 'Renew Yacine Brahimi' })).toBeInTheDocument();
    const start = await within(dialog).findByLabelText('Start date');
    expect(start).toHaveValue('2024-04-01');
    expect(within(dialog).getByText('Current membership ends on 31 March 2024')).toBeInTheDocument();
    expect(within(dialog).getByLabelText('Plan')).toHaveValue('p1');
    expect(within(dialog).getByLabelText('Group (optional)')).toHaveValue('g1');
    await save();
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(sales).toHaveLength(1);
    expect(sales[0]!.body).toMatchObject({ plan_id: 'p1', group_id: 'g1', start_date: '2024-04-01', duration_days: 30, price: 3000, amount_paid: 3000 });
    expect(success).toHaveBeenCalledWith('Membership added');
    const keys = invalidated.mock.calls.map(([filters]) => JSON.stringify(filters?.queryKey));
    expect(keys).toEqual(expect.arrayContaining([JSON.stringify(['stats', GYM]), JSON.stringify(['member', GYM, 'm-1']), JSON.stringify(['members', GYM])]));
  });

  it('is an "Add membership" without a start hint for a member with no current membership', async () => {
    render_in_gym(<RenewDialog member={monthly_member({ current_membership: null, latest_membership: null })} open onOpenChange={vi.fn()} />);
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByRole('heading', { name: 'Add membership' })).toBeInTheDocument();
    expect(within(dialog).queryByText(/Current membership ends/)).not.toBeInTheDocument();
    await waitFor(() => expect(within(dialog).getByLabelText('Plan')).toHaveValue('p1'));
  });

  it('asks before selling again 3 minutes after a sale, and sends nothing when told no', async () => {
    const recent = membership({ end_date: '2024-03-31', created_at: new Date(Date.now() - 3 * 60_000).toISOString() });
    render_in_gym(<RenewDialog member={monthly_member({ current_membership: recent, latest_membership: recent })} open onOpenChange={vi.fn()} />);
    await screen.findByLabelText('Start date');
    await save();
    expect(await screen.findByText('Yacine Brahimi was sold a membership 3 min ago. Sell another one?')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByText(/was sold a membership/)).not.toBeInTheDocument());
    expect(sales).toHaveLength(0);

    await save();
    await userEvent.click(await screen.findByRole('button', { name: 'Add membership' }));
    await waitFor(() => expect(sales).toHaveLength(1));
  });

  it("shows the server's field errors under the form's fields, without a toast", async () => {
    const failure = vi.spyOn(toast, 'error');
    server.use(
      http.post(api_url(`${PATH}/memberships`), () =>
        HttpResponse.json({ message: 'Invalid', errors: { start_date: ['The start date overlaps another membership.'] } }, { status: 422 }),
      ),
    );
    const onOpenChange = vi.fn();
    render_in_gym(<RenewDialog member={monthly_member()} open onOpenChange={onOpenChange} />);
    await screen.findByLabelText('Start date');
    await save();
    expect(await screen.findByText('The start date overlaps another membership.')).toBeInTheDocument();
    expect(failure).not.toHaveBeenCalled();
    expect(onOpenChange).not.toHaveBeenCalled();
  });
});

describe('cancel membership dialog', () => {
  const running = (amount_paid: number) => detail_membership({ amount_paid });

  it.each([
    { what: 'paid, box left ticked, reason trimmed', paid: 3000, untick: false, reason: '  Moved to Algiers  ', sent: { refund: true, reason: 'Moved to Algiers' } },
    { what: 'paid, box unticked, blank reason left out', paid: 3000, untick: true, reason: '   ', sent: { refund: false } },
    { what: 'nothing paid: no box, no refund', paid: 0, untick: false, reason: '', sent: { refund: false } },
  ])('$what', async ({ paid, untick, reason, sent }) => {
    let body: unknown = null;
    server.use(
      http.post(api_url(`${PATH}/memberships/ms-1/cancel`), async ({ request }) => {
        body = await request.json();
        return HttpResponse.json({ data: null });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    const onOpenChange = vi.fn();
    const { client } = render_in_gym(<CancelMembershipDialog memberId="m-1" membership={running(paid)} onOpenChange={onOpenChange} />);
    const invalidated = vi.spyOn(client, 'invalidateQueries');
    const box = screen.queryByRole('checkbox', { name: 'Money given back to the member (3,000 DA)' });
    if (paid > 0) expect(box).toBeChecked();
    else expect(screen.queryByRole('checkbox')).not.toBeInTheDocument();
    if (untick) await userEvent.click(box!);
    if (reason) await userEvent.type(screen.getByLabelText('Reason (optional)'), reason);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel this membership' }));
    await waitFor(() => expect(onOpenChange).toHaveBeenCalledWith(false));
    expect(body).toEqual(sent);
    expect(success).toHaveBeenCalledWith('Membership canceled');
    const keys = invalidated.mock.calls.map(([filters]) => JSON.stringify(filters?.queryKey));
    expect(keys).toEqual(expect.arrayContaining([JSON.stringify(['payments', GYM]), JSON.stringify(['stats', GYM]), JSON.stringify(['member', GYM, 'm-1'])]));
  });
});

describe('one idempotency key per dialog', () => {
  const seen: Sent[] = [];
  let fail_first = true;

  /** Answers the first request with a gateway time-out, the others as `ok` says. */
  function flaky(method: 'post', path: string, ok: unknown) {
    return http[method](api_url(path), async ({ request }) => {
      seen.push({ body: (await request.json()) as Record<string, unknown>, key: request.headers.get('Idempotency-Key') });
      if (fail_first) {
        fail_first = false;
        return HttpResponse.json({ message: 'The server took too long to answer.' }, { status: 504 });
      }
      return HttpResponse.json({ data: ok }, { status: 201 });
    });
  }

  const owing = { balance_due: 2000, debts: [debt({ amount: 2000, remaining: 2000 })] };

  it.each([
    {
      dialog: 'renew',
      start: async () => {
        server.use(flaky('post', `${PATH}/memberships`, { id: 'new' }));
        render_in_gym(<Reopenable member={monthly_member()} />);
        await screen.findByLabelText('Start date');
      },
      open: async () => {
        await userEvent.click(screen.getByRole('button', { name: 'open again' }));
        await screen.findByLabelText('Start date');
      },
    },
    {
      dialog: 'add debt',
      start: async () => {
        serve_debts(owing);
        server.use(flaky('post', `${PATH}/debts`, owing));
        render_in_gym(<DebtsCard member={monthly_member()} />);
        await screen.findByText('2,000 DA', { selector: 'span' });
      },
      open: async () => {
        await userEvent.click(screen.getByRole('button', { name: 'Add debt' }));
        await userEvent.type(screen.getByLabelText('Amount (DA)'), '500');
      },
    },
    {
      dialog: 'pay',
      start: async () => {
        serve_debts(owing);
        server.use(flaky('post', `${PATH}/debts/pay`, owing));
        render_in_gym(<DebtsCard member={monthly_member()} />);
        await screen.findByText('2,000 DA', { selector: 'span' });
      },
      open: async () => {
        await userEvent.click(await screen.findByRole('button', { name: 'Record payment' }));
      },
    },
  ])('$dialog: a retry after a time-out sends the same key and body; a new dialog a new key', async ({ dialog, start, open }) => {
    seen.length = 0;
    fail_first = true;
    const failure = vi.spyOn(toast, 'error');
    await start();
    if (dialog !== 'renew') await open();
    await save();
    await waitFor(() => expect(failure).toHaveBeenCalledTimes(1));
    await save();
    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    await open();
    await save();
    await waitFor(() => expect(seen).toHaveLength(3));
    const [first, retry, next] = seen as [Sent, Sent, Sent];
    expect(first.key).toBeTruthy();
    expect(retry.key).toBe(first.key);
    expect(retry.body).toEqual(first.body);
    expect(next.key).not.toBe(first.key);
    if (dialog !== 'pay') expect(next.body.id).not.toBe(first.body.id);
  });
});
