import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { toast } from 'sonner';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { card_reader_settings, use_card_reader } from '@/lib/reader';
import '@/lib/i18n';
import { reader_swipe } from '@/testing/card-swipe';
import { api_url, HOSTED, server } from '@/testing/server';
import { device_query, member_device_query } from '@/lib/devices';
import { device_command_error } from './commands';
import { CardReaderCard } from './components/card-reader-card';
import DeviceDetailPage from './components/device-detail-page';
import DevicesPage from './components/devices-page';
import { FingerprintUsage } from './components/device-badges';
import { DeviceUserLinkDialog } from './components/link-dialog';
import { MemberFingerprintCard } from './components/member-fingerprint-card';
import { command, device, GYM, member_device, render_in_gym, serve_devices_page, SETTINGS } from './test-kit';
import type { DeviceShow, MemberDeviceStatus } from '@/lib/devices';

describe('fingerprint usage', () => {
  it.each([
    { count: 2700, capacity: 3000, text: '2700 / 3000', level: 'danger', warned: true },
    { count: 2250, capacity: 3000, text: '2250 / 3000', level: 'warning', warned: false },
    { count: 2249, capacity: 3000, text: '2249 / 3000', level: 'normal', warned: false },
    { count: 3400, capacity: 3000, text: '3400 / 3000', level: 'danger', warned: true },
  ])('$count of $capacity: bar $level, warning $warned', ({ count, capacity, text, level, warned }) => {
    render(<FingerprintUsage count={count} capacity={capacity} />);
    expect(screen.getByText(text)).toBeInTheDocument();
    const bar = screen.getByRole('progressbar', { name: 'Fingerprints' });
    expect(bar).toHaveAttribute('data-level', level);
    expect((bar.firstElementChild as HTMLElement).style.width).toBe(count >= capacity ? '100%' : `${Math.round((count / capacity) * 100)}%`);
    expect(screen.queryByText('Fingerprint memory almost full. Remove people who left.') !== null).toBe(warned);
  });

  it.each([
    { count: 812, capacity: null, text: '812' },
    { count: null, capacity: 3000, text: '—' },
  ])('count $count with capacity $capacity shows "$text" without a bar', ({ count, capacity, text }) => {
    render(<FingerprintUsage count={count} capacity={capacity} />);
    expect(screen.getByText(text)).toBeInTheDocument();
    expect(screen.queryByRole('progressbar')).toBeNull();
  });
});

describe('why a command failed', () => {
  it.each([
    { return_code: -1003, text: 'no finger was placed in time' },
    { return_code: null, text: 'the device did not answer' },
    { return_code: -2, text: 'device error -2' },
  ])('return code $return_code gives "$text"', ({ return_code, text }) => {
    expect(device_command_error({ status: 'failed', return_code })).toBe(text);
  });

  it('says nothing for a command that did not fail', () => {
    expect(device_command_error({ status: 'succeeded', return_code: -1003 })).toBeNull();
  });
});

describe('how often the device queries are read again', () => {
  const interval = (options: { refetchInterval?: unknown }, data: unknown) =>
    (options.refetchInterval as (query: { state: { data: unknown } }) => number)({ state: { data } });

  it.each([
    { open: 2, ms: 3000 },
    { open: 0, ms: 15000 },
  ])('a device with $open open commands every $ms ms', ({ open, ms }) => {
    const data: DeviceShow = { device: device({ open_commands_count: open }), commands: [] };
    expect(interval(device_query(GYM, 'd-1'), data)).toBe(ms);
  });

  it.each([
    { statuses: ['pending'], ms: 2000 },
    { statuses: ['succeeded', 'sent'], ms: 2000 },
    { statuses: ['succeeded', 'failed'], ms: 20000 },
    { statuses: [], ms: 20000 },
  ] as const)('a member whose commands are $statuses every $ms ms', ({ statuses, ms }) => {
    const data: MemberDeviceStatus = {
      pin: '7',
      devices: [member_device({ id: 'd-1' }), member_device({ id: 'd-2', commands: statuses.map((status, i) => command({ id: i, status })) })],
    };
    expect(interval(member_device_query(GYM, 'm-1'), data)).toBe(ms);
  });
});

describe('devices page', () => {
  it('lists each device with its door, state and usage, linking to its page', async () => {
    serve_devices_page({
      devices: [device({ section_id: 's-1', section_name: 'Women', direction: 'out', is_online: false, last_seen_at: null, fingerprint_capacity: null })],
    });
    render_in_gym(<DevicesPage />);
    const card = (await screen.findByRole('heading', { name: 'Entrance' })).closest('a') as HTMLElement;
    expect(card).toHaveAttribute('href', `/g/${GYM}/devices/d-1`);
    expect(within(card).getByText('MB20 · CJDE2201')).toBeInTheDocument();
    expect(within(card).getByText('Women')).toBeInTheDocument();
    expect(within(card).getByText(/· Out/)).toBeInTheDocument();
    expect(within(card).getByText('Never connected')).toBeInTheDocument();
    expect(within(card).getByText('240')).toBeInTheDocument();
    expect(screen.getByText('Server address:', { exact: false })).toHaveTextContent('Server address: hub.tarvo.app');
  });

  it.each([
    { devices: 1, share: false, shown: false },
    { devices: 2, share: false, shown: true },
    { devices: 1, share: true, shown: true },
  ])('with $devices device(s) and sharing $share the sharing card shows: $shown', async ({ devices, share, shown }) => {
    serve_devices_page({
      devices: Array.from({ length: devices }, (_, i) => device({ id: `d-${i}`, name: `Door ${i}` })),
      settings: { ...SETTINGS, share_fingerprints: share },
    });
    render_in_gym(<DevicesPage />);
    await screen.findByRole('heading', { name: 'Remove members who left' });
    expect(screen.queryByRole('heading', { name: 'Share fingerprints' }) !== null).toBe(shown);
  });

  it('warns about mixed fingerprint versions while sharing', async () => {
    serve_devices_page({
      devices: [device({ id: 'a', fp_version: '10' }), device({ id: 'b', name: 'Back', fp_version: '12' })],
      settings: { ...SETTINGS, share_fingerprints: true },
    });
    render_in_gym(<DevicesPage />);
    expect(await screen.findByText(/different fingerprint versions/)).toBeInTheDocument();
  });

  it("shows the server's field error under the serial number and keeps the dialog open", async () => {
    serve_devices_page({ devices: [] });
    const bodies: unknown[] = [];
    server.use(
      http.post(api_url(`/gyms/${GYM}/devices`), async ({ request }) => {
        bodies.push(await request.json());
        return HttpResponse.json({ message: 'Invalid', errors: { serial_number: ['This serial number is already registered.'] } }, { status: 422 });
      }),
    );
    const failure = vi.spyOn(toast, 'error');
    render_in_gym(<DevicesPage />);
    expect(await screen.findByText('No fingerprint device yet')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Add a device' }));
    const serial = screen.getByLabelText('Serial number');
    await userEvent.type(serial, 'cjde2201');
    expect(serial).toHaveValue('CJDE2201');
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(serial).toHaveAccessibleDescription('This serial number is already registered.'));
    expect(bodies).toEqual([{ name: 'Entrance', serial_number: 'CJDE2201' }]);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    expect(failure).not.toHaveBeenCalled();
  });

  it('saves the removal days and keeps Save disabled for an empty entry', async () => {
    serve_devices_page();
    const bodies: unknown[] = [];
    server.use(
      http.put(api_url(`/gyms/${GYM}/settings/attendance`), async ({ request }) => {
        const body = (await request.json()) as object;
        bodies.push(body);
        return HttpResponse.json({ data: { ...SETTINGS, ...body } });
      }),
    );
    render_in_gym(<DevicesPage />);
    const days = await screen.findByLabelText('Days after the membership ends');
    const card = days.closest('form') as HTMLElement;
    await userEvent.clear(days);
    expect(within(card).getByRole('button', { name: 'Save' })).toBeDisabled();
    await userEvent.type(days, '0');
    await userEvent.click(within(card).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(bodies).toEqual([{ device_removal_days: 0 }]));
  });
});

describe('link dialog', () => {
  it('searches 250 ms after the last keystroke, flags a member with a device ID, and links the chosen one', async () => {
    const searches: string[] = [];
    const links: unknown[] = [];
    server.use(
      http.get(api_url(`/gyms/${GYM}/attendance/members`), ({ request }) => {
        const q = new URL(request.url).searchParams.get('q') ?? '';
        searches.push(q);
        return HttpResponse.json({
          data: [
            { id: 'm-1', full_name: 'Nadia Belkacem', photo: null, member_number: 31, badge_number: null, device_pin: '12' },
            { id: 'm-2', full_name: 'Nadia Saidi', photo: null, member_number: 44, badge_number: null, device_pin: null },
          ],
          meta: { current_page: 1, last_page: 1, per_page: 8, total: 2 },
        });
      }),
      http.post(api_url(`/gyms/${GYM}/members/m-2/device/link`), async ({ request }) => {
        links.push(await request.json());
        return HttpResponse.json({ data: { pin: '7', devices: [] } });
      }),
    );
    const success = vi.spyOn(toast, 'success');
    const closed = vi.fn();
    render_in_gym(<DeviceUserLinkDialog pin={7} name="Sam" onClose={closed} />);
    expect(screen.getByRole('dialog', { name: 'Who is device ID #7?' })).toBeInTheDocument();
    const field = screen.getByLabelText('Find the member');
    expect(field).toHaveValue('Sam');
    expect(searches).toEqual([]);
    await waitFor(() => expect(searches).toEqual(['Sam']));

    await userEvent.clear(field);
    await userEvent.type(field, 'Nadia');
    await screen.findByText('Nadia Saidi');
    await new Promise((resolve) => setTimeout(resolve, 300));
    expect(searches).toEqual(['Sam', 'Nadia']);
    const flagged = screen.getByText('Nadia Belkacem').closest('button') as HTMLElement;
    expect(within(flagged).getByText('ID #12')).toBeInTheDocument();
    expect(within(screen.getByText('Nadia Saidi').closest('button') as HTMLElement).queryByText(/ID #/)).toBeNull();

    await userEvent.click(screen.getByText('Nadia Saidi'));
    await waitFor(() => expect(closed).toHaveBeenCalled());
    expect(links).toEqual([{ pin: '7' }]);
    expect(success).toHaveBeenCalledWith('Linked. Their scans now count as visits.');
  });
});

describe('member fingerprint card', () => {
  function serve_status(status: MemberDeviceStatus) {
    server.use(http.get(api_url(`/gyms/${GYM}/members/m-1/device`), () => HttpResponse.json({ data: status })));
  }

  it('shows a failed enrolment as its label and why it failed', async () => {
    serve_status({
      pin: '7',
      devices: [member_device({ fingerprints: 1, commands: [command({ type: 'enroll_fingerprint', status: 'failed', return_code: -1003 })] })],
    });
    render_in_gym(<MemberFingerprintCard memberId="m-1" memberName="Nadia Saidi" />);
    expect(await screen.findByText('Enrol a finger: no finger was placed in time')).toBeInTheDocument();
    expect(screen.getByText('Device ID #7')).toBeInTheDocument();
    expect(screen.getByText('1 finger')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Add a finger' })).toBeEnabled();
  });

  it.each([
    { status: 'pending', text: 'Waiting for the device to connect…' },
    { status: 'sent', text: 'Place the same finger on "Entrance" 3 times now' },
  ] as const)('while an enrolment is $status the button waits and says so', async ({ status, text }) => {
    serve_status({ pin: '7', devices: [member_device({ commands: [command({ type: 'enroll_fingerprint', status })] })] });
    render_in_gym(<MemberFingerprintCard memberId="m-1" memberName="Nadia Saidi" />);
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Enrol a finger' })).toBeDisabled();
  });

  it('adds a member on no device and takes the answer as the new status', async () => {
    serve_status({ pin: null, devices: [member_device({ on_device: false })] });
    server.use(
      http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
      http.post(api_url(`/gyms/${GYM}/members/m-1/device`), () =>
        HttpResponse.json({ data: { pin: '9', devices: [member_device({ commands: [command({ type: 'add_user', status: 'pending', pin: '9' })] })] } }),
      ),
    );
    const success = vi.spyOn(toast, 'success');
    render_in_gym(<MemberFingerprintCard memberId="m-1" memberName="Nadia Saidi" />);
    expect(await screen.findByText('Not on the fingerprint devices yet.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Add to the devices' }));
    expect(await screen.findByText('Device ID #9')).toBeInTheDocument();
    expect(success).toHaveBeenCalledWith('Sent to the device. It is done at its next connection.');
    expect(screen.getByRole('button', { name: 'Remove from the devices' })).toBeInTheDocument();
  });

  it('offers the devices page when the gym has no device, to those who manage the gym', async () => {
    serve_status({ pin: null, devices: [] });
    render_in_gym(<MemberFingerprintCard memberId="m-1" memberName="Nadia Saidi" />, { abilities: ['manage_members'] });
    expect(await screen.findByText('The gym has no fingerprint device yet.')).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'Set up a device' })).toBeNull();
  });
});

describe('card reader card', () => {
  function DeskReader({ onCard }: { onCard(number: string): void }) {
    use_card_reader(onCard, { fallback: true });
    return null;
  }

  const swipe = (text: string) => reader_swipe(text, { gap: 20 });

  const pass = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

  afterEach(() => vi.useRealTimers());

  it('takes the cards ahead of the desk for 60 s after the last one and shows who holds each', async () => {
    vi.useFakeTimers({ now: 2_000_000, shouldAdvanceTime: false });
    card_reader_settings.set({ enabled: true });
    server.use(
      http.get(api_url(`/gyms/${GYM}/attendance/members`), ({ request }) =>
        HttpResponse.json({
          data:
            new URL(request.url).searchParams.get('q') === '8106606'
              ? [{ id: 'm-2', full_name: 'Nadia Saidi', photo: null, member_number: 44, badge_number: '8106606', device_pin: null }]
              : [],
          meta: { current_page: 1, last_page: 1, per_page: 8, total: 1 },
        }),
      ),
    );
    const desk = vi.fn();
    render_in_gym(
      <>
        <DeskReader onCard={desk} />
        <CardReaderCard />
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Test the reader' }));

    swipe('0008106606');
    await pass(50);
    const card = screen.getByTestId('tested-card');
    expect(card).toHaveTextContent('8106606');
    expect(card).toHaveTextContent('0008106606');
    expect(within(card).getByText('Nadia Saidi')).toBeInTheDocument();

    await pass(59_000);
    swipe('1234567');
    await pass(50);
    expect(within(screen.getByTestId('tested-card')).getByText('No member has this card')).toBeInTheDocument();
    await pass(59_000);
    expect(screen.getByRole('button', { name: 'Stop the test' })).toBeInTheDocument();
    expect(desk).not.toHaveBeenCalled();

    await pass(2_000);
    expect(screen.getByRole('button', { name: 'Test the reader' })).toBeInTheDocument();
    swipe('0008106606');
    await pass(50);
    expect(desk).toHaveBeenCalledWith('8106606', '0008106606');
  });
});

describe('device detail page', () => {
  function serve_detail(requests: URLSearchParams[], writes: string[]) {
    serve_devices_page();
    server.use(
      http.get(api_url(`/gyms/${GYM}/devices/d-1`), () =>
        HttpResponse.json({
          data: {
            device: device({ open_commands_count: 1 }),
            commands: [
              command({ id: 2, type: 'enroll_fingerprint', pin: '7', status: 'failed', return_code: -1003, created_by: { name: 'Karim' } }),
              command({ id: 1, type: 'query_users', pin: null, status: 'sent' }),
            ],
          },
        }),
      ),
      http.get(api_url(`/gyms/${GYM}/devices/d-1/users`), ({ request }) => {
        const params = new URL(request.url).searchParams;
        requests.push(params);
        const page = Number(params.get('page'));
        return HttpResponse.json({
          data: [{ id: page, pin: page === 1 ? '7' : '31', name: page === 1 ? 'SAM' : null, fingerprints: 2, has_face: true, member: null }],
          meta: { current_page: page, last_page: 2, per_page: 25, total: 26 },
        });
      }),
      http.delete(api_url(`/gyms/${GYM}/devices/d-1/users/7`), () => {
        writes.push('delete 7');
        return HttpResponse.json({ data: null });
      }),
      http.put(api_url(`/gyms/${GYM}/devices/d-1`), async ({ request }) => {
        writes.push(`put ${JSON.stringify(await request.json())}`);
        return HttpResponse.json({ data: device() });
      }),
    );
  }

  it('shows the activity with its failures, pages the people and resets the page on a filter', async () => {
    const requests: URLSearchParams[] = [];
    serve_detail(requests, []);
    render_in_gym(<DeviceDetailPage />, { path: `/g/${GYM}/devices/d-1` });
    expect(await screen.findByRole('heading', { level: 1, name: 'Entrance' })).toBeInTheDocument();
    const failed = screen.getByText('Enrol a finger · #7').closest('li') as HTMLElement;
    expect(failed).toHaveTextContent('no finger was placed in time');
    expect(failed).toHaveTextContent('Karim');
    expect(within(failed).getByText('Failed')).toHaveClass('text-danger');
    expect(within(screen.getByText('Read the people').closest('li') as HTMLElement).getByText('Sent')).toHaveClass('text-info');

    expect(await screen.findByText('#7')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: /^2 \// }));
    expect(await screen.findByText('#31')).toBeInTheDocument();
    await userEvent.selectOptions(screen.getByRole('combobox', { name: 'Member' }), 'no');
    await waitFor(() => expect(requests.at(-1)?.get('linked')).toBe('no'));
    expect(requests.at(-1)?.get('page')).toBe('1');
    expect(requests[0].get('linked')).toBe('');
  });

  it('removes a person after asking, and a rename left empty changes nothing', async () => {
    const writes: string[] = [];
    serve_detail([], writes);
    const success = vi.spyOn(toast, 'success');
    render_in_gym(<DeviceDetailPage />, { path: `/g/${GYM}/devices/d-1` });
    await userEvent.click(await screen.findByRole('button', { name: 'Remove from the device #7' }));
    const ask = await screen.findByRole('dialog');
    expect(ask).toHaveTextContent('Remove ID #7 and their fingerprints from the device?');
    await userEvent.click(within(ask).getByRole('button', { name: 'Remove from the device' }));
    await waitFor(() => expect(writes).toEqual(['delete 7']));
    expect(success).toHaveBeenCalledWith('Sent to the device. It is done at its next connection.');

    await userEvent.click(screen.getByRole('button', { name: 'Edit' }));
    await userEvent.click(await screen.findByRole('menuitem', { name: 'Rename' }));
    const name = await screen.findByLabelText('Name');
    expect(name).toHaveValue('Entrance');
    await userEvent.clear(name);
    await userEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByLabelText('Name')).toBeNull());
    expect(writes).toEqual(['delete 7']);
  });
});
