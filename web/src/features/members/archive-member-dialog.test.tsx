import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import { ArchiveMemberDialog } from './components/archive-member-dialog';
import { GYM, membership, render_in_gym, serve_basics } from './test-kit';

const HOUR = 3_600_000;
const today = membership({ id: 'ms-today', plan: { name: 'Monthly' }, amount_paid: 3000, created_at: new Date().toISOString() });
const yesterday = membership({ id: 'ms-yesterday', plan: null, amount_paid: 1500, created_at: new Date(Date.now() - 30 * HOUR).toISOString() });
const unpaid = membership({ id: 'ms-unpaid', amount_paid: 0 });
const canceled = membership({ id: 'ms-canceled', status: 'canceled', amount_paid: 2000 });

const calls: string[] = [];

beforeEach(() => {
  calls.length = 0;
  serve_basics();
  server.use(
    http.post(api_url(`/gyms/${GYM}/members/m-1/memberships/:ms/cancel`), async ({ params, request }) => {
      calls.push(`cancel ${params.ms} ${JSON.stringify(await request.json())}`);
      return HttpResponse.json({ data: null });
    }),
    http.delete(api_url(`/gyms/${GYM}/members/m-1`), () => {
      calls.push('delete m-1');
      return HttpResponse.json({ data: null });
    }),
  );
});

function open_dialog() {
  const closed = vi.fn();
  const view = render_in_gym(
    <ArchiveMemberDialog member={{ id: 'm-1', full_name: 'Yacine Brahimi' }} memberships={[yesterday, today, unpaid, canceled]} onClose={closed} />,
    { path: `/g/${GYM}/members/m-1` },
  );
  return { ...view, closed };
}

describe('archive member dialog', () => {
  it("offers a refund for each running paid membership, ticked for today's sale only", async () => {
    open_dialog();
    const boxes = screen.getAllByRole('checkbox');
    expect(boxes).toHaveLength(2);
    expect(screen.getByRole('checkbox', { name: 'Money given back to the member (1,500 DA)' })).not.toBeChecked();
    expect(screen.getByRole('checkbox', { name: 'Money given back to the member (3,000 DA)' })).toBeChecked();
    expect(screen.getByText('Takes it out of the revenue, and drops what is still owed for this membership.')).toBeInTheDocument();
    expect(screen.getByText('The gym keeps the money: it stays in the revenue.')).toBeInTheDocument();
  });

  it('gives the ticked money back in list order, then moves the member to the bin and returns to the list', async () => {
    const success = vi.spyOn(toast, 'success');
    const { router, closed } = open_dialog();
    await userEvent.click(screen.getByRole('checkbox', { name: 'Money given back to the member (1,500 DA)' }));
    await userEvent.click(screen.getByRole('button', { name: 'Delete member' }));
    await waitFor(() => expect(router.state.location.pathname).toBe(`/g/${GYM}/members`));
    expect(calls).toEqual(['cancel ms-yesterday {"refund":true}', 'cancel ms-today {"refund":true}', 'delete m-1']);
    expect(success).toHaveBeenCalledWith('Member moved to the bin');
    expect(closed).toHaveBeenCalled();
  });

  it('stops at a failed step, says why, and on a retry does not give the same money back twice', async () => {
    const failure = vi.spyOn(toast, 'error');
    let fail_delete = true;
    server.use(
      http.delete(api_url(`/gyms/${GYM}/members/m-1`), () => {
        calls.push('delete m-1');
        return fail_delete ? HttpResponse.json({ message: 'The server is busy.' }, { status: 409 }) : HttpResponse.json({ data: null });
      }),
    );
    const { router } = open_dialog();
    await userEvent.click(screen.getByRole('button', { name: 'Delete member' }));
    await waitFor(() => expect(failure).toHaveBeenCalled());
    expect(router.state.location.pathname).toBe(`/g/${GYM}/members/m-1`);
    fail_delete = false;
    await userEvent.click(screen.getByRole('button', { name: 'Delete member' }));
    await waitFor(() => expect(router.state.location.pathname).toBe(`/g/${GYM}/members`));
    expect(calls).toEqual(['cancel ms-today {"refund":true}', 'delete m-1', 'delete m-1']);
  });
});
