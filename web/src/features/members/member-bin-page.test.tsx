import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import MemberBinPage from './components/member-bin-page';
import { GYM, render_in_gym, serve_basics } from './test-kit';

vi.mock('@/lib/editor', () => ({
  use_editor: () => ({ configured: false, thisDevice: false, canEdit: true, canAdd: true, deviceName: null }),
}));

const in_hours = (hours: number) => new Date(Date.now() + hours * 3_600_000).toISOString();
const binned = [
  { id: 'm-a', full_name: 'Amina Kaci', member_number: 11, photo: null, phone: null, deleted_at: in_hours(-1), purge_at: in_hours(0.5) },
  { id: 'm-b', full_name: 'Karim Ziani', member_number: 12, photo: null, phone: '+213555123456', deleted_at: in_hours(-2), purge_at: in_hours(25) },
];

const path = `/g/${GYM}/members/bin`;

beforeEach(() => serve_basics({ bin: binned }));

describe('member bin', () => {
  it('shows each countdown, restores the selection and then clears it', async () => {
    const success = vi.spyOn(toast, 'success');
    let sent: unknown;
    server.use(
      http.post(api_url(`/gyms/${GYM}/member-bin/restore`), async ({ request }) => {
        sent = await request.json();
        return HttpResponse.json({ data: { restored: ['m-a', 'm-b'] } });
      }),
    );
    render_in_gym(<MemberBinPage />, { path });
    expect(await screen.findByText('Deleted for good within the hour')).toBeInTheDocument();
    expect(screen.getByText('Deleted for good in 2 days')).toBeInTheDocument();
    expect(screen.getByText(/stay here 7 days/)).toBeInTheDocument();

    await userEvent.click(screen.getByRole('checkbox', { name: 'Select everyone in the bin' }));
    await userEvent.click(screen.getByRole('button', { name: 'Restore 2 members' }));
    await waitFor(() => expect(success).toHaveBeenCalledWith('2 members restored'));
    expect(sent).toEqual({ ids: ['m-a', 'm-b'] });
    expect(screen.getByRole('checkbox', { name: 'Amina Kaci' })).not.toBeChecked();
    expect(screen.queryByRole('button', { name: /Restore \d+ members?/ })).toBeNull();
  });

  it('empties the bin only after the confirmation', async () => {
    const success = vi.spyOn(toast, 'success');
    let emptied = 0;
    server.use(
      http.delete(api_url(`/gyms/${GYM}/member-bin`), () => {
        emptied++;
        return HttpResponse.json({ data: { deleted: 2 } });
      }),
    );
    render_in_gym(<MemberBinPage />, { path });
    await userEvent.click(await screen.findByRole('button', { name: 'Empty the bin' }));
    const dialog = await screen.findByRole('dialog', { name: 'Empty the bin' });
    expect(dialog).toHaveTextContent('2 members will be deleted for good');
    expect(emptied).toBe(0);
    await userEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(success).toHaveBeenCalledWith('2 members deleted for good'));
    expect(emptied).toBe(1);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('says the bin needs the server, with the reason, and asks only once', async () => {
    let asked = 0;
    server.use(
      http.get(api_url(`/gyms/${GYM}/member-bin`), () => {
        asked++;
        return HttpResponse.json({ message: 'The gym server is starting.' }, { status: 503 });
      }),
    );
    render_in_gym(<MemberBinPage />, { path });
    expect(await screen.findByText("The bin needs a connection to the gym's server")).toBeInTheDocument();
    expect(screen.getByText('The gym server is starting.')).toBeInTheDocument();
    expect(asked).toBe(1);
  });
});
