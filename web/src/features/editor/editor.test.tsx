import { QueryClientProvider } from '@tanstack/react-query';
import { render, renderHook, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import type { ReactNode } from 'react';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '@/lib/api/error';
import { make_query_client } from '@/lib/api/query-client';
import type { GymEntry } from '@/lib/auth/types';
import { device_id } from '@/lib/device-id';
import { GymContext, gym_value } from '@/lib/gym';
import { change_counts } from '@/lib/offline/changes';
import { mark_offline, mark_online } from '@/lib/online';
import { add_unsent_counter } from '@/lib/session-data';
import { render_at } from '@/testing/render';
import { api_url, HOSTED, server } from '@/testing/server';
import { editor_api } from './api';
import { EditorBar } from './components/editor-bar';
import { EditorCard } from './components/editor-card';
import { editor_loop } from './loop';
import { use_editor } from '@/lib/editor/rights';
import { editor_status, is_editor_device, NOT_CONFIGURED, store_editor_status } from '@/lib/editor/status';
import type { EditorStatus } from '@/lib/editor/types';

const GYM = '4';
const entry: GymEntry = { gym: { id: 4, name: 'Iron Oran', code: 'IRN4' }, role: 'owner', abilities: ['manage_gym', 'manage_members'] };

/** A configured editor device on another PC, connected. */
const other = (patch: Partial<EditorStatus> = {}): EditorStatus => ({
  ...NOT_CONFIGURED,
  configured: true,
  device_name: 'Front desk PC',
  online: true,
  seen_at: '2026-12-16T09:30:00Z',
  claimed_at: '2026-12-01T08:00:00Z',
  user: { name: 'Amel Haddad' },
  others_can_edit: true,
  others_can_add: true,
  ...patch,
});
const mine = (patch: Partial<EditorStatus> = {}) => other({ this_device: true, device_name: 'Office computer', ...patch });

const stops: (() => void)[] = [];
const removals: (() => void)[] = [];

beforeEach(() => {
  store_editor_status(GYM, NOT_CONFIGURED);
  mark_online();
  server.use(http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })));
});

afterEach(() => {
  stops.splice(0).forEach((stop) => stop());
  removals.splice(0).forEach((remove) => remove());
  vi.useRealTimers();
  document.cookie = 'XSRF-TOKEN=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/';
});

function start_loop() {
  stops.push(editor_loop(GYM));
}

function unsent(count: number) {
  removals.push(add_unsent_counter(() => count));
}

function in_gym({ children }: { children: ReactNode }) {
  return <GymContext.Provider value={gym_value(entry)}>{children}</GymContext.Provider>;
}

describe('use_editor', () => {
  const no_status = NOT_CONFIGURED;
  it.each([
    ['no editor device, offline', no_status, false, { configured: false, thisDevice: false, canEdit: true, canAdd: true }],
    ['this device, online', mine(), true, { configured: true, thisDevice: true, canEdit: true, canAdd: true }],
    ['this device, offline', mine({ online: false }), false, { configured: true, thisDevice: true, canEdit: true, canAdd: true }],
    ['another device connected, this page online', other(), true, { configured: true, thisDevice: false, canEdit: true, canAdd: true }],
    ['another device, this page offline with a stored edit right', other(), false, { configured: true, thisDevice: false, canEdit: false, canAdd: false }],
    [
      'another device closed with nothing pending, online',
      other({ online: false, released: true, others_can_edit: false }),
      true,
      { configured: true, thisDevice: false, canEdit: false, canAdd: true },
    ],
    [
      'another device closed with nothing pending, offline',
      other({ online: false, released: true, others_can_edit: false }),
      false,
      { configured: true, thisDevice: false, canEdit: false, canAdd: false },
    ],
    [
      'another device offline with unsent changes, online',
      other({ online: false, pending: 2, others_can_edit: false, others_can_add: false }),
      true,
      { configured: true, thisDevice: false, canEdit: false, canAdd: false },
    ],
  ])('%s', (_, status, online, rights) => {
    store_editor_status(GYM, status);
    if (online) mark_online();
    else mark_offline();
    const { result } = renderHook(() => use_editor(), { wrapper: in_gym });
    expect(result.current).toEqual({ ...rights, deviceName: status.device_name });
  });

  it('follows the online flag as it changes', async () => {
    store_editor_status(GYM, other());
    const { result } = renderHook(() => use_editor(), { wrapper: in_gym });
    expect(result.current.canEdit).toBe(true);
    mark_offline();
    await waitFor(() => expect(result.current.canEdit).toBe(false));
  });
});

describe('editor_loop', () => {
  let beats: { pending: number; release: boolean }[];
  let polls: number;
  let beat_failure: ApiError | null;
  let poll_answer: EditorStatus;

  beforeEach(() => {
    beats = [];
    polls = 0;
    beat_failure = null;
    poll_answer = other();
    // Answered at once, so that fake time alone decides when the ticks come.
    vi.spyOn(editor_api, 'heartbeat').mockImplementation(async (_gym, pending, release) => {
      beats.push({ pending, release });
      if (beat_failure) throw beat_failure;
      return mine({ pending });
    });
    vi.spyOn(editor_api, 'status').mockImplementation(async () => {
      polls += 1;
      return poll_answer;
    });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });

  it('beats every 15 s on the editor device with the unsent count, and stops when told', async () => {
    store_editor_status(GYM, mine());
    unsent(3);
    start_loop();
    await vi.advanceTimersByTimeAsync(0);
    expect(beats).toEqual([{ pending: 3, release: false }]);
    await vi.advanceTimersByTimeAsync(14_999);
    expect(beats).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(beats).toHaveLength(2);
    expect(polls).toBe(0);
    stops.pop()?.();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(beats).toHaveLength(2);
  });

  it('asks the status every 30 s on any other device and stores it', async () => {
    poll_answer = other({ pending: 4 });
    start_loop();
    await vi.advanceTimersByTimeAsync(0);
    expect(polls).toBe(1);
    expect(editor_status.get()[GYM]).toEqual(poll_answer);
    expect(JSON.parse(localStorage.getItem('tarvo.editor') ?? '{}')[GYM]).toEqual(poll_answer);
    await vi.advanceTimersByTimeAsync(29_999);
    expect(polls).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(polls).toBe(2);
    expect(beats).toEqual([]);
  });

  it('stops counting itself as the editor at once when the claim moved', async () => {
    store_editor_status(GYM, mine({ pending: 1 }));
    beat_failure = new ApiError('Not the editor', 409, 'not_editor_device');
    start_loop();
    await vi.advanceTimersByTimeAsync(0);
    expect(editor_status.get()[GYM]).toEqual(mine({ pending: 1, this_device: false }));
    expect(is_editor_device(GYM)).toBe(false);
    await vi.advanceTimersByTimeAsync(15_000);
    expect([beats.length, polls]).toEqual([1, 0]);
    await vi.advanceTimersByTimeAsync(15_000);
    expect([beats.length, polls]).toEqual([1, 1]);
  });

  it.each([
    ['a server error', new ApiError('Server Error', 500)],
    ['no answer', new ApiError('This needs the internet.', 0, 'needs_internet')],
  ])('keeps the last status after %s', async (_, failure) => {
    store_editor_status(GYM, mine({ pending: 2 }));
    beat_failure = failure;
    start_loop();
    await vi.advanceTimersByTimeAsync(0);
    expect(beats).toHaveLength(1);
    expect(editor_status.get()[GYM]).toEqual(mine({ pending: 2 }));
    await vi.advanceTimersByTimeAsync(15_000);
    expect(beats).toHaveLength(2);
  });

  it('does not beat while the editor device is offline, and beats again once it is back', async () => {
    store_editor_status(GYM, mine({ online: false }));
    mark_offline();
    start_loop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect([beats.length, polls]).toEqual([0, 0]);
    expect(is_editor_device(GYM)).toBe(true);
    mark_online();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(beats).toHaveLength(1);
  });

  it('still asks the status on another device while offline, to notice the server again', async () => {
    mark_offline();
    start_loop();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(polls).toBe(2);
  });
});

describe('editor_api', () => {
  it('sends the heartbeat to the gym server with the unsent count', async () => {
    let body: unknown = null;
    server.use(
      http.post(api_url(`/gyms/${GYM}/editor/heartbeat`), async ({ request }) => {
        body = await request.json();
        return HttpResponse.json({ data: mine({ pending: 3 }) });
      }),
    );
    store_editor_status(GYM, mine());
    unsent(3);
    start_loop();
    await vi.waitFor(() => expect(editor_status.get()[GYM].pending).toBe(3));
    expect(body).toEqual({ pending: 3, release: false });
  });
});

describe('release when the page goes away', () => {
  let released: { body: unknown; device: string | null; xsrf: string | null }[];
  let beats: number;

  beforeEach(() => {
    released = [];
    beats = 0;
    change_counts.set({ pending: 0, version: 0 });
    server.use(
      http.post(api_url(`/gyms/${GYM}/editor/heartbeat`), async ({ request }) => {
        const body = (await request.json()) as { release: boolean };
        if (body.release) released.push({ body, device: request.headers.get('X-Desk-Device'), xsrf: request.headers.get('X-XSRF-TOKEN') });
        else beats += 1;
        return HttpResponse.json({ data: mine() });
      }),
      http.get(api_url(`/gyms/${GYM}/editor`), () => HttpResponse.json({ data: other() })),
    );
  });

  afterEach(() => {
    change_counts.set({ pending: 0, version: 0 });
  });

  /** The page ends: whatever it would still have to read (the offline database) never answers. */
  async function hide_page() {
    removals.splice(0).forEach((remove) => remove());
    removals.push(add_unsent_counter(() => new Promise<number>(() => undefined)));
    window.dispatchEvent(new Event('pagehide'));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }

  it.each([
    ['with 2 unsent changes', mine(), 2, true],
    ['while offline', mine(), 0, false],
    ['on a device that is not the editor', other(), 0, true],
  ])('sends nothing %s', async (_, status, count, online) => {
    store_editor_status(GYM, status);
    unsent(count);
    start_loop();
    await vi.waitFor(() => expect(editor_status.get()[GYM]).toBeDefined());
    if (!online) mark_offline();
    await hide_page();
    expect(released).toEqual([]);
  });

  it('sends nothing before the page has counted what it has not sent', async () => {
    store_editor_status(GYM, mine());
    removals.push(add_unsent_counter(() => new Promise<number>(() => undefined)));
    start_loop();
    await hide_page();
    expect(released).toEqual([]);
  });

  it('releases at once from the last count, on the cookie session with the XSRF header, kept alive', async () => {
    document.cookie = 'XSRF-TOKEN=ab%3Dcd; path=/';
    store_editor_status(GYM, mine());
    unsent(0);
    start_loop();
    await vi.waitFor(() => expect(beats).toBe(1));
    const fetch_spy = vi.spyOn(globalThis, 'fetch');
    await hide_page();
    await vi.waitFor(() => expect(released).toEqual([{ body: { pending: 0, release: true }, device: device_id(), xsrf: 'ab=cd' }]));
    const [request] = fetch_spy.mock.calls.map(([input]) => input as Request).filter((r) => r.url === `${HOSTED}/api/v1/gyms/${GYM}/editor/heartbeat`);
    expect({ method: request.method, keepalive: request.keepalive, credentials: request.credentials }).toEqual({
      method: 'POST',
      keepalive: true,
      credentials: 'include',
    });
  });

  it('follows the queue counts between two heartbeats: a change made since the last one keeps the claim', async () => {
    store_editor_status(GYM, mine());
    unsent(0);
    start_loop();
    await vi.waitFor(() => expect(beats).toBe(1));
    // A change is queued and counted from the store after the heartbeat.
    change_counts.set({ pending: 1, version: 1 });
    await hide_page();
    expect(released).toEqual([]);

    // It was sent: the next recount finds nothing waiting.
    change_counts.set({ pending: 0, version: 2 });
    await hide_page();
    await vi.waitFor(() => expect(released).toHaveLength(1));
  });
});

describe('EditorCard', () => {
  let claims: unknown[];
  let clears: string[];

  beforeEach(() => {
    claims = [];
    clears = [];
    server.use(http.get(api_url(`/gyms/${GYM}/editor`), () => HttpResponse.json({ data: editor_status.get()[GYM] })));
  });

  function render_card(status: EditorStatus) {
    store_editor_status(GYM, status);
    render(
      <QueryClientProvider client={make_query_client()}>
        <GymContext.Provider value={gym_value(entry)}>
          <EditorCard />
        </GymContext.Provider>
        <Toaster />
      </QueryClientProvider>,
    );
    return userEvent.setup();
  }

  it('moves the editor here after the busy warning, with force, then stores the status and says so', async () => {
    const busy = other({ online: false, pending: 2, others_can_edit: false, others_can_add: false });
    server.use(
      http.put(api_url(`/gyms/${GYM}/editor`), async ({ request }) => {
        const body = (await request.json()) as { force: boolean };
        claims.push(body);
        if (!body.force) return HttpResponse.json({ message: 'Busy', code: 'editor_busy' }, { status: 409 });
        return HttpResponse.json({ data: mine({ device_name: 'Reception' }) });
      }),
    );
    const user = render_card(busy);
    expect(screen.getByText('2 changes not sent yet', { exact: false })).toBeInTheDocument();

    await user.click(screen.getByRole('button', { name: 'Make this device the editor' }));
    const dialog = await screen.findByRole('dialog', { name: 'Make this device the editor' });
    const name = within(dialog).getByLabelText('Device name');
    expect(name).toHaveValue('Office computer');
    expect(within(dialog).getByText(/Only the Tarvo desktop app keeps working without internet/)).toBeInTheDocument();
    await user.clear(name);
    expect(within(dialog).getByRole('button', { name: 'Save' })).toBeDisabled();
    await user.type(name, '  Reception  ');
    await user.click(within(dialog).getByRole('button', { name: 'Save' }));

    const warning = await screen.findByRole('dialog', { name: 'The editor device may have unsent changes' });
    expect(warning).toHaveTextContent('Front desk PC is offline or still has changes to send.');
    await user.click(within(warning).getByRole('button', { name: 'Move it anyway' }));

    expect(await screen.findByText('This device is now the editor device.')).toBeInTheDocument();
    expect(claims).toEqual([
      { device_name: 'Reception', force: false },
      { device_name: 'Reception', force: true },
    ]);
    expect(is_editor_device(GYM)).toBe(true);
    expect(JSON.parse(localStorage.getItem('tarvo.editor') ?? '{}')[GYM].device_name).toBe('Reception');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(screen.getByText('This device')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Make this device the editor' })).toBeNull();
  });

  it('waits when told to, and stops anyway with ?force=1', async () => {
    server.use(
      http.delete(api_url(`/gyms/${GYM}/editor`), ({ request }) => {
        const url = new URL(request.url);
        clears.push(url.search);
        if (url.searchParams.get('force') !== '1') return HttpResponse.json({ message: 'Busy', code: 'editor_busy' }, { status: 409 });
        return HttpResponse.json({ data: NOT_CONFIGURED });
      }),
    );
    const user = render_card(other({ online: false, pending: 1 }));
    await user.click(screen.getByRole('button', { name: 'Stop using an editor device' }));
    await user.click(await screen.findByRole('button', { name: 'Wait' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(editor_status.get()[GYM].configured).toBe(true);

    await user.click(screen.getByRole('button', { name: 'Stop using an editor device' }));
    await user.click(await screen.findByRole('button', { name: 'Stop anyway' }));
    expect(await screen.findByText('No editor device: everyone edits online.')).toBeInTheDocument();
    expect(clears).toEqual(['', '', '?force=1']);
    expect(screen.getByText('Not set: every device edits online, and nobody makes changes without internet.')).toBeInTheDocument();
  });

  it("shows another refusal's message and keeps the dialog open", async () => {
    server.use(http.put(api_url(`/gyms/${GYM}/editor`), () => HttpResponse.json({ message: 'This action is unauthorized.' }, { status: 403 })));
    const user = render_card(NOT_CONFIGURED);
    await user.click(screen.getByRole('button', { name: 'Make this device the editor' }));
    await user.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Save' }));
    expect(await screen.findByText('This action is unauthorized.')).toBeInTheDocument();
    expect(screen.getByRole('dialog', { name: 'Make this device the editor' })).toBeInTheDocument();
    expect(editor_status.get()[GYM].configured).toBe(false);
  });

  it.each([
    ['online', other(), ['Online', 'Set by Amel Haddad'], ['This device', 'not sent yet']],
    ['closed', other({ online: false, released: true }), ['Closed, everything sent'], ['Online']],
    ['offline with changes', other({ online: false, pending: 1 }), ['Offline since', '1 change not sent yet'], ['Online']],
    ['on this device', mine(), ['This device', 'Office computer'], []],
  ])('shows the editor device %s', (_, status, shown, hidden) => {
    render_card(status);
    const card = screen.getByTestId('editor-card');
    for (const text of shown) expect(card).toHaveTextContent(text);
    for (const text of hidden) expect(card).not.toHaveTextContent(text);
  });
});

describe('EditorBar', () => {
  it.each([
    ['no editor device', NOT_CONFIGURED, true, null],
    ['this device is the editor', mine(), true, null],
    ['the editor is connected', other(), true, 'Front desk PC is connected: you can change and remove members here too.'],
    [
      'the editor closed with nothing pending',
      other({ online: false, released: true, others_can_edit: false }),
      true,
      'Member changes are made on Front desk PC. Here you can check members in and take payments.',
    ],
    [
      'this page is offline',
      other(),
      false,
      'Member changes are made on Front desk PC. It is offline: here you can check members in; payments and registrations wait for it.',
    ],
    [
      'the editor is offline with changes',
      other({ online: false, pending: 3, others_can_edit: false, others_can_add: false }),
      true,
      'Member changes are made on Front desk PC. It is offline: here you can check members in; payments and registrations wait for it.',
    ],
  ])('when %s', (_, status, online, text) => {
    store_editor_status(GYM, status);
    if (!online) mark_offline();
    render(<EditorBar />, { wrapper: in_gym });
    if (text === null) expect(screen.queryByTestId('editor-bar')).toBeNull();
    else expect(screen.getByTestId('editor-bar')).toHaveTextContent(text);
  });
});

describe('the settings page', () => {
  it('shows the editor card and, under the header, the bar of the status the gym loop fetched', async () => {
    server.use(
      http.get(api_url('/auth/me'), () => HttpResponse.json({ data: { id: 1, name: 'Amel Haddad', phone: '0555123456' } })),
      http.get(api_url('/me/managed-gyms'), () => HttpResponse.json({ data: [entry] })),
      http.get(api_url(`/gyms/${GYM}/editor`), () => HttpResponse.json({ data: other({ device_name: 'Reception PC' }) })),
      http.get(api_url(`/gyms/${GYM}/settings/attendance`), () =>
        HttpResponse.json({
          data: {
            self_checkin_mode: 'disabled',
            has_location: false,
            geofence_radius_m: 150,
            allow_member_qr: true,
            allow_card: true,
            allow_checkin_code: true,
            allow_face_checkin: true,
          },
        }),
      ),
    );
    render_at(`/g/${GYM}/settings`);
    expect(await screen.findByRole('heading', { name: 'Check-in settings', level: 1 })).toBeInTheDocument();
    expect(await screen.findByTestId('editor-bar')).toHaveTextContent('Reception PC is connected');
    expect(screen.getByTestId('editor-card')).toHaveTextContent('Reception PC');
  });
});
