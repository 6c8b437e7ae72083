import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { describe, expect, it, vi } from 'vitest';
import { gym_today } from '@/lib/format';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import type { AttendanceDay } from './api';
import AttendancePage, { picked_day } from './components/attendance-page';
import { ATTENDANCE, checkin, day, drop_in, serve_days, unknown_scan } from './test-kit';

// The test gym has no zone of its own: its days are the default gym zone's.
const TODAY = gym_today(null);
const YESTERDAY = gym_today(null, Date.now() - 86_400_000);

/** The registration the page opens for an unknown scan: here, only the name it is handed. */
const register_dialog = ({ initialName }: { initialName?: string }) => <input aria-label="Full name" defaultValue={initialName} readOnly />;

function open_page() {
  const page = <AttendancePage cancelDropIn={async () => undefined} onDropInCanceled={() => {}} registerDialog={register_dialog} linkDialog={() => null} />;
  return render_in_test_gym(page, {
    abilities: ['record_attendance', 'sell_sessions', 'manage_members'],
    role: 'receptionist',
    paths: ['/g/:gymId/attendance'],
    path: `/g/${TEST_GYM}/attendance`,
  });
}

/** The rows of the entries table, as their text. */
const entry_rows = () =>
  within(screen.getAllByRole('table').at(-1)!)
    .getAllByRole('row')
    .slice(1)
    .map((row) => row.textContent);

describe('the entries', () => {
  it('merges the visits and the single sessions, newest first', async () => {
    serve_days({
      [TODAY]: day({
        checkins: [
          checkin({ id: 'c1', checked_in_at: '2026-12-16T08:00:00Z', member: { id: 'm1', full_name: 'Amina Saidi', photo: null } }),
          checkin({ id: 'c2', checked_in_at: '2026-12-16T11:00:00Z', member: { id: 'm2', full_name: 'Yacine Brahimi', photo: null }, recorded_by: null }),
        ],
        drop_ins: [drop_in({ occurred_at: '2026-12-16T09:30:00Z' })],
      }),
    });
    open_page();

    await screen.findByText('Yacine Brahimi');
    const rows = entry_rows();
    expect(rows).toHaveLength(3);
    expect(rows[0]).toContain('Yacine Brahimi');
    expect(rows[0]).toContain('Member (app)');
    expect(rows[1]).toContain('Guest');
    expect(rows[1]).toContain('Single session');
    expect(rows[2]).toContain('Amina Saidi');
    expect(screen.getByRole('link', { name: /Amina Saidi/ })).toHaveAttribute('href', `/g/${TEST_GYM}/members/m1`);
  });

  it.each([
    ['a cleared input', '', TODAY],
    ['a day after today', '2999-01-01', TODAY],
    ['an earlier day', '2024-05-01', '2024-05-01'],
  ])('brings %s to the right day', (_case, typed, shown) => {
    expect(picked_day(typed, TODAY)).toBe(shown);
  });
});

describe('voiding a visit', () => {
  it.each([
    ['dismissed', null, null],
    ['answered empty', '', {}],
    ['answered with a reason', 'Scanned twice', { reason: 'Scanned twice' }],
  ] as const)('with the question %s', async (_case, typed, sent) => {
    serve_days({ [TODAY]: day({ checkins: [checkin()] }) });
    const bodies: unknown[] = [];
    server.use(
      http.post(`${ATTENDANCE}/c1/void`, async ({ request }) => {
        bodies.push(await request.json());
        return HttpResponse.json({ data: null });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    open_page();

    await userEvent.click(await screen.findByRole('button', { name: 'Void' }));
    const question = await screen.findByRole('dialog');
    if (typed === null) {
      await userEvent.click(within(question).getByRole('button', { name: 'Cancel' }));
    } else {
      if (typed) await userEvent.type(within(question).getByLabelText('Reason for voiding (optional)'), `  ${typed} `);
      await userEvent.click(within(question).getByRole('button', { name: 'Void' }));
    }

    await waitFor(() => expect(screen.queryByRole('dialog')).not.toBeInTheDocument());
    if (sent === null) {
      // Give a wrongly sent void the time to arrive.
      await new Promise((resolve) => setTimeout(resolve, 50));
      expect(bodies).toEqual([]);
      expect(success).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(bodies).toEqual([sent]));
      await waitFor(() => expect(success).toHaveBeenCalledWith('Entry voided'));
    }
  });

  it('shows a voided visit with its reason and without a button', async () => {
    serve_days({ [TODAY]: day({ checkins: [checkin({ is_voided: true, void_reason: 'Scanned twice' })] }) });
    open_page();

    const row = (await screen.findByText('Amina Saidi')).closest('tr')!;
    expect(within(row).getByText('Voided')).toHaveAttribute('title', 'Scanned twice');
    expect(screen.queryByRole('button', { name: 'Void' })).not.toBeInTheDocument();
  });
});

describe('fingerprint scans to check', () => {
  const refetch = (client: ReturnType<typeof open_page>['client']) => act(() => client.refetchQueries({ queryKey: ['attendance'] }));

  it('takes the scans of the first answer as seen and toasts one that arrives later, with its action', async () => {
    const days: Record<string, AttendanceDay> = { [TODAY]: day({ device_alerts: [unknown_scan(1), unknown_scan(2), unknown_scan(3)] }) };
    server.use(http.get(api_url(`/gyms/${TEST_GYM}/*`), () => HttpResponse.json({ data: [] })));
    serve_days(days);
    const warning = vi.spyOn(toast, 'warning');
    const { client } = open_page();

    expect(await screen.findByText('Fingerprint scans to check')).toBeInTheDocument();
    expect(screen.getAllByRole('button', { name: 'New member' })).toHaveLength(3);
    expect(warning).not.toHaveBeenCalled();

    days[TODAY] = day({ device_alerts: [unknown_scan(1), unknown_scan(2), unknown_scan(3), unknown_scan(4)] });
    await refetch(client);
    await screen.findByText('Karim 4');
    await refetch(client);

    expect(warning).toHaveBeenCalledTimes(1);
    const [text, options] = warning.mock.calls[0];
    expect(text).toBe('Karim 4 scanned but is not a member');
    expect(options).toMatchObject({ duration: 30_000, action: { label: 'New member' } });

    // The toast's action opens the registration with the terminal's name.
    const action = options?.action as unknown as { onClick(): void };
    act(() => action.onClick());
    expect(await screen.findByDisplayValue('Karim 4')).toBeInTheDocument();
  });

  it('starts over on a change of day, and stays silent on past days', async () => {
    const days: Record<string, AttendanceDay> = {
      [TODAY]: day({ device_alerts: [unknown_scan(1)] }),
      [YESTERDAY]: day({ device_alerts: [unknown_scan(7)] }),
    };
    serve_days(days);
    const warning = vi.spyOn(toast, 'warning');
    const error = vi.spyOn(toast, 'error');
    const { client } = open_page();
    await screen.findByText('Karim 1');

    fireEvent.change(screen.getByLabelText('Day'), { target: { value: YESTERDAY } });
    await screen.findByText('Karim 7');
    days[YESTERDAY] = day({ device_alerts: [unknown_scan(7), unknown_scan(8)] });
    await refetch(client);
    await screen.findByText('Karim 8');

    // Back on today, a scan that came meanwhile is part of the first answer: seen, not toasted.
    days[TODAY] = day({ device_alerts: [unknown_scan(1), unknown_scan(2)] });
    fireEvent.change(screen.getByLabelText('Day'), { target: { value: '' } });
    await refetch(client);
    await screen.findByText('Karim 2');
    expect(warning).not.toHaveBeenCalled();

    days[TODAY] = day({
      device_alerts: [unknown_scan(1), unknown_scan(2), unknown_scan(3, { result: 'denied', message: 'Membership expired', device_user_name: null })],
    });
    await refetch(client);
    await waitFor(() => expect(error).toHaveBeenCalledWith('#3 scanned: Membership expired', { duration: 15_000 }));
    expect(warning).not.toHaveBeenCalled();
    expect(screen.getByText('Membership expired')).toBeInTheDocument();
  });
});
