import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ConfirmHost } from '@/components/ui';
import { ApiError } from '@/lib/api/error';
import { token_holder } from '@/lib/desktop/secrets';
import { GymContext, gym_value } from '@/lib/gym';
import i18n, { change_language } from '@/lib/i18n';
import { LOCAL_ORIGIN } from '@/lib/server-origin';
import { add_unsent_counter } from '@/lib/session-data';
import { fake_secrets } from '@/testing/fake-shell';
import { api_url, HOSTED, server } from '@/testing/server';
import { GymServerCard } from './components/gym-server-card';
import { MoveCard } from './components/move-card';
import { ServerConnectDialog } from './components/server-connect-dialog';
import { host_state_store, INITIAL_STATUS, start_gym_pc_server, wait_for_local_server, type HostStatus } from '@/lib/gym-server/host';
import { finish_move, move_error_text, retry_move_mark, type MoveResult } from '@/lib/gym-server/move';
import { accepts_server, page_location, probe_server } from '@/lib/gym-server/server';
import { gym_pc_settings, save_tunnel, TUNNEL_SECRET } from '@/lib/gym-server/settings';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const GYM_PC = 'https://ironclub.tarvo.app';
const serving: HostStatus = { ...INITIAL_STATUS, phase: 'online', serving: true, localUrl: LOCAL_ORIGIN };
let secrets: Map<string, string>;
let replaced: string[];

beforeEach(async () => {
  secrets = fake_secrets(shell, { 'api-token': 'hosted-token' });
  await token_holder.load();
  shell.calls.length = 0;
  replaced = [];
  vi.spyOn(page_location, 'replace').mockImplementation((path) => void replaced.push(path));
  host_state_store.set({ available: null, status: INITIAL_STATUS });
  shell.on('host_available', () => true);
  shell.on('host_status', () => INITIAL_STATUS);
  shell.on('host_start', () => ({ ...INITIAL_STATUS, phase: 'preparing' }));
  shell.on('host_stop', () => INITIAL_STATUS);
  shell.on('tray_labels', () => null);
  shell.on('plugin:app|identifier', () => 'app.tarvo.desk');
  shell.on('plugin:autostart|is_enabled', () => false);
  shell.on('plugin:autostart|enable', () => null);
  shell.on('host_move_mark', ({ state }) => ({ gymId: '4', gymName: 'Iron Oran', state, copiedAt: '2026-12-01T10:00:00Z' }));
});

afterEach(() => {
  vi.useRealTimers();
});

function answer(origin: string, body: string | object, status = 200) {
  server.use(
    http.get(`${origin}/api/v1/server`, () =>
      typeof body === 'string' ? new HttpResponse(body, { status, headers: { 'Content-Type': 'text/html' } }) : HttpResponse.json(body, { status }),
    ),
  );
}

describe('checking a server before switching', () => {
  it.each([
    ['a gym PC', GYM_PC, { data: { app: 'tarvo', server: 'gym-pc', gym: { name: 'Iron Club' } } }, true],
    ['the hosted service at the hosted origin', HOSTED, { data: { app: 'tarvo', server: 'hosted', gym: { name: 'Tarvo' } } }, true],
    ['a hosted-mode server elsewhere', 'https://copy.example.com', { data: { app: 'tarvo', server: 'hosted' } }, false],
    ['a page that is not JSON', 'https://router.example.com', '<html>login</html>', false],
    ['JSON without data', 'https://api.example.com', { ok: true }, false],
  ])('%s', async (_, origin, body, accepted) => {
    answer(origin, body);
    const info = await probe_server(origin);
    expect(accepts_server(origin, info)).toBe(accepted);
  });

  it.each([
    ['an error status', 503, { message: 'down' }],
    ['another application', 200, { data: { app: 'other', server: 'gym-pc' } }],
  ])('fails with the status for %s', async (_, status, body) => {
    answer(GYM_PC, body, status);
    await expect(probe_server(GYM_PC)).rejects.toThrow(`HTTP ${status}`);
  });

  it('sends the probe without the signed-in token', async () => {
    let authorization: string | null = 'unset';
    server.use(
      http.get(`${GYM_PC}/api/v1/server`, ({ request }) => {
        authorization = request.headers.get('Authorization');
        return HttpResponse.json({ data: { app: 'tarvo', server: 'gym-pc' } });
      }),
    );
    await probe_server(GYM_PC);
    expect(authorization).toBeNull();
  });
});

describe('ServerConnectDialog', () => {
  function open_dialog() {
    render(
      <>
        <ServerConnectDialog open onOpenChange={() => undefined} />
        <ConfirmHost />
      </>,
    );
    return userEvent.setup();
  }

  it('finds a gym PC by its bare name and switches to it, signed out', async () => {
    answer(GYM_PC, { data: { app: 'tarvo', server: 'gym-pc', gym: { name: 'Iron Club' } } });
    const user = open_dialog();
    expect(screen.getByRole('button', { name: 'Connect' })).toBeDisabled();
    await user.type(screen.getByLabelText('Address'), 'IronClub');
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    expect(await screen.findByText('Iron Club')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Use this server' }));
    await waitFor(() => expect(replaced).toEqual(['/']));
    expect(localStorage.getItem('tarvo.server')).toBe(GYM_PC);
    expect(secrets.has('api-token')).toBe(false);
  });

  it.each([
    ['http://10.example.com', 'This is not an address.'],
    ['https://copy.example.com', "This address is not a gym's Tarvo server."],
    ['https://gone.example.com', "Can't reach this address (HTTP 502). Is the gym's PC on, with Tarvo open?"],
  ])('tells why %s cannot be used', async (typed, text) => {
    answer('https://copy.example.com', { data: { app: 'tarvo', server: 'hosted' } });
    answer('https://gone.example.com', 'Bad gateway', 502);
    const user = open_dialog();
    await user.type(screen.getByLabelText('Address'), typed);
    await user.click(screen.getByRole('button', { name: 'Connect' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByRole('button', { name: 'Use this server' })).toBeNull();
  });

  it('asks before making this PC the server while work is unsent, and keeps everything on a refusal', async () => {
    host_state_store.set({ available: true });
    const remove = add_unsent_counter(() => 3);
    try {
      const user = open_dialog();
      await user.click(screen.getByRole('button', { name: "Make this PC the gym's server" }));
      expect(await screen.findByText(/3 check-ins or changes made offline have not been sent yet/)).toBeInTheDocument();
      await user.click(screen.getByRole('button', { name: 'Cancel' }));
      await waitFor(() => expect(screen.queryByText(/have not been sent yet/)).toBeNull());
      expect(replaced).toEqual([]);
      expect(gym_pc_settings.get().on).toBe(false);
      expect(secrets.get('api-token')).toBe('hosted-token');

      await user.click(screen.getByRole('button', { name: "Make this PC the gym's server" }));
      await user.click(await screen.findByRole('button', { name: 'Sign out' }));
      await waitFor(() => expect(replaced).toEqual(['/']));
      expect(localStorage.getItem('tarvo.server')).toBe(LOCAL_ORIGIN);
      expect(gym_pc_settings.get().on).toBe(true);
    } finally {
      remove();
    }
  });
});

describe('the gym-PC role at boot', () => {
  it('sends the tray labels, starts with the permanent tunnel when wanted and resends the labels in a new language', async () => {
    gym_pc_settings.set({ on: true, hostname: 'gym.example.com' });
    secrets.set(TUNNEL_SECRET, 'tunnel-secret');
    await start_gym_pc_server(false);
    expect(shell.called('tray_labels')[0]).toEqual({
      labels: { open: 'Open Tarvo', troubleshoot: 'Troubleshoot', quit: "Stop the gym's server and quit", tooltip: "Tarvo: this PC is the gym's server" },
    });
    expect(shell.called('host_start')).toEqual([{ tunnel: { hostname: 'gym.example.com', token: 'tunnel-secret' }, share: true }]);
    expect(host_state_store.get()).toMatchObject({ available: true, status: { phase: 'preparing' } });
    expect(shell.called('plugin:autostart|enable')).toEqual([]);

    shell.fire('host-status', serving);
    expect(host_state_store.get().status.serving).toBe(true);

    const language = i18n.language;
    await change_language('fr');
    try {
      await waitFor(() => expect(shell.called('tray_labels').at(-1)).toMatchObject({ labels: { open: 'Ouvrir Tarvo' } }));
    } finally {
      await change_language(language as 'en');
    }
  });

  it("gives the tray its texts even when the page's language is still loading", async () => {
    const language = i18n.language;
    i18n.removeResourceBundle(language, 'translation');
    await start_gym_pc_server(false);
    expect(shell.called('tray_labels')).toEqual([
      { labels: { open: 'Open Tarvo', troubleshoot: 'Troubleshoot', quit: "Stop the gym's server and quit", tooltip: "Tarvo: this PC is the gym's server" } },
    ]);
  });

  it.each([
    ['a release build', 'app.tarvo.desk', 1],
    ['a test build', 'app.tarvo.desk.test', 0],
  ])('turns start with Windows on for a local server in %s', async (_, identifier, enabled) => {
    shell.on('plugin:app|identifier', () => identifier);
    await start_gym_pc_server(true);
    expect(shell.called('host_start')).toHaveLength(1);
    expect(shell.called('plugin:autostart|enable')).toHaveLength(enabled);
  });

  it('leaves the page usable when the package is missing', async () => {
    shell.on('host_available', () => {
      throw 'no bundle';
    });
    await start_gym_pc_server(true);
    expect(host_state_store.get().available).toBe(false);
    expect(shell.called('host_start')).toEqual([]);
  });
});

describe('waiting for the local server', () => {
  it.each([
    ['serves', { ...serving }, true],
    ['reports an error', { ...INITIAL_STATUS, phase: 'error', error: 'port_busy' }, false],
  ] as const)('ends as soon as the host %s', async (_, status, outcome) => {
    vi.useFakeTimers();
    await start_gym_pc_server(false);
    const waiting = wait_for_local_server();
    let result: boolean | undefined;
    void waiting.then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(900);
    expect(result).toBeUndefined();
    expect(gym_pc_settings.get().on).toBe(true);
    shell.fire('host-status', status);
    await vi.advanceTimersByTimeAsync(300);
    expect(result).toBe(outcome);
  });

  it('gives up at the deadline', async () => {
    vi.useFakeTimers();
    const waiting = wait_for_local_server(90_000);
    let result: boolean | undefined;
    void waiting.then((r) => (result = r));
    await vi.advanceTimersByTimeAsync(89_000);
    expect(result).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(result).toBe(false);
  });
});

describe('save_tunnel', () => {
  it('keeps the token and host name trimmed, and forgets both for a temporary address', async () => {
    await save_tunnel({ hostname: '  HTTPS://gym.example.com//  ', token: '  eyJ-token \n' });
    expect(secrets.get(TUNNEL_SECRET)).toBe('eyJ-token');
    expect(gym_pc_settings.get()).toEqual({ on: false, hostname: 'gym.example.com' });

    await save_tunnel(null);
    expect(secrets.has(TUNNEL_SECRET)).toBe(false);
    expect(gym_pc_settings.get().hostname).toBeNull();
  });
});

describe('move_error_text', () => {
  it.each([
    ['a native code with a detail', 'download_failed: x', "Couldn't download the gym from Tarvo online. Check the internet and try again.", 'x'],
    ['a native code alone', 'no_copy', 'Copy the gym first.', null],
    ['an unknown code', 'weird: thing broke', 'weird: thing broke', null],
    [
      'an API error with a password message',
      new ApiError('The given data was invalid.', 422, 'validation_failed', { password: ['The password is wrong.'] }),
      'The password is wrong.',
      null,
    ],
    ['an API error without one', new ApiError('This gym was moved.', 409, 'gym_moved'), 'This gym was moved.', null],
  ])('shows %s', (_, error, text, detail) => {
    expect(move_error_text(error)).toEqual({ text, detail });
  });
});

describe('finishing a move', () => {
  const result: MoveResult = {
    state: { gymId: '4', gymName: 'Iron Oran', state: 'copied', copiedAt: '2026-12-01T10:00:00Z' },
    counts: { gym_members: 12 },
    files: 3,
    token: 'gym-pc-token',
  };
  let finish_bodies: unknown[];

  beforeEach(() => {
    finish_bodies = [];
    server.use(
      http.post(api_url('/gyms/4/move/finish'), async ({ request }) => {
        finish_bodies.push(await request.json());
        return HttpResponse.json({ data: { moved_at: '2026-12-01T10:05:00Z' } });
      }),
    );
  });

  it('switches to this PC still signed in, with the permanent address sent along', async () => {
    gym_pc_settings.set({ hostname: 'gym.example.com' });
    expect(await finish_move('4', result, 'pw', () => undefined, 0)).toBe(true);
    expect(finish_bodies).toEqual([{ password: 'pw', copied_at: '2026-12-01T10:00:00Z', server_url: 'https://gym.example.com' }]);
    expect(shell.called('host_move_mark')).toEqual([{ state: 'live' }]);
    expect(localStorage.getItem('tarvo.server')).toBe(LOCAL_ORIGIN);
    expect(secrets.get('api-token')).toBe('gym-pc-token');
    expect(gym_pc_settings.get().on).toBe(true);
    expect(replaced).toEqual(['/']);
  });

  it('switches anyway and warns when this PC cannot record the move, and records it at the next boot', async () => {
    shell.on('host_move_mark', () => {
      throw 'disk full';
    });
    const warnings: string[] = [];
    await finish_move('4', result, 'pw', (text) => warnings.push(text), 0);
    expect(warnings).toEqual(['Something went wrong. Please try again.']);
    expect(localStorage.getItem('tarvo.server')).toBe(LOCAL_ORIGIN);

    shell.on('host_move_mark', ({ state }) => ({ ...result.state, state }));
    await retry_move_mark();
    await retry_move_mark();
    expect(shell.called('host_move_mark')).toEqual([{ state: 'live' }, { state: 'live' }]);
  });

  it('asks first while work is unsent, and a refusal sends nothing', async () => {
    const remove = add_unsent_counter(() => 1);
    try {
      render(<ConfirmHost />);
      const finishing = finish_move('4', result, 'pw', () => undefined, 0);
      await userEvent.setup().click(await screen.findByRole('button', { name: 'Cancel' }));
      expect(await finishing).toBe(false);
      expect(finish_bodies).toEqual([]);
      expect(replaced).toEqual([]);
    } finally {
      remove();
    }
  });
});

/** Renders a settings card inside the owner's gym. */
function render_in_gym(card: ReactNode) {
  const entry = gym_value({
    gym: { id: 4, name: 'Iron Oran', code: 'IRN4', wilaya: 'Oran', logo: null, is_verified: true },
    role: 'owner',
    abilities: ['manage_gym', 'view_reports'],
  } as never);
  render(<GymContext.Provider value={entry}>{card}</GymContext.Provider>);
  return userEvent.setup();
}

describe('MoveCard', () => {
  const render_card = () =>
    render_in_gym(
      <>
        <MoveCard />
        <ConfirmHost />
      </>,
    );

  it('copies with progress, shows the counts, and shows the native failure of a finish', async () => {
    shell.on('host_move_state', () => null);
    let release: (value: MoveResult) => void = () => undefined;
    shell.on('host_move_in', () => new Promise<MoveResult>((resolve) => (release = resolve)));
    server.use(
      http.post(api_url('/gyms/4/move/finish'), () =>
        HttpResponse.json({ message: 'Invalid.', code: 'validation_failed', errors: { password: ['Wrong password.'] } }, { status: 422 }),
      ),
    );
    const user = render_card();
    await user.click(await screen.findByRole('button', { name: 'Copy the gym to this PC' }));
    await waitFor(() => expect(shell.called('host_move_in')).toEqual([{ source: { api: HOSTED, token: 'hosted-token', gymId: '4' } }]));
    shell.fire('host-move', { stage: 'files', done: 2, total: 5 });
    expect(await screen.findByText('Downloading photos 2/5…')).toBeInTheDocument();
    release({
      state: { gymId: '4', gymName: 'Iron Oran', state: 'copied', copiedAt: '2026-12-01T10:00:00Z' },
      counts: { gym_members: 12, memberships: 7, gym_checkins: 40 },
      files: 3,
      token: null,
    });
    expect(await screen.findByText('Copied to this PC: 12 members, 7 subscriptions, 40 visits, 0 payments, 3 photos.')).toBeInTheDocument();
    expect(screen.queryByText(/Downloading photos/)).toBeNull();

    const finish = screen.getByRole('button', { name: 'Finish the move' });
    expect(finish).toBeDisabled();
    await user.type(screen.getByLabelText('Your password'), 'nope');
    await user.click(finish);
    expect(await screen.findByRole('alert')).toHaveTextContent('Wrong password.');
    expect(replaced).toEqual([]);
  });

  it('keeps copying closed while changes wait to be sent', async () => {
    shell.on('host_move_state', () => ({ gymId: '4', gymName: 'Iron Oran', state: 'copied', copiedAt: '2026-12-01T10:00:00Z' }));
    const remove = add_unsent_counter(() => 2);
    try {
      render_card();
      expect(await screen.findByText('Send the 2 changes waiting on this PC first (connect to the internet).')).toBeInTheDocument();
      expect(await screen.findByRole('button', { name: 'Copy again' })).toBeDisabled();
    } finally {
      remove();
    }
  });
});

describe('GymServerCard', () => {
  const render_card = () => render_in_gym(<GymServerCard />);

  it('is not shown without the server package', () => {
    host_state_store.set({ available: false });
    render_card();
    expect(screen.queryByTestId('gym-server-card')).toBeNull();
  });

  it('shows a tunnel failure with its detail and the QR code of the health address, and the switch starts and stops the host', async () => {
    shell.on('host_move_state', () => null);
    host_state_store.set({
      available: true,
      status: { ...serving, phase: 'error', publicUrl: 'https://abc.trycloudflare.com', mode: 'quick', error: 'tunnel_failed', detail: 'ERR dial tcp: i/o timeout' },
    });
    const user = render_card();
    expect(screen.getByText('Problem')).toBeInTheDocument();
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent("Couldn't connect to Cloudflare. Check the internet, or the address's token.");
    expect(alert).toHaveTextContent('ERR dial tcp: i/o timeout');
    expect(screen.getByTestId('public-address')).toHaveTextContent('https://abc.trycloudflare.com');
    expect(screen.getByText('Temporary address: it changes every time the server starts.')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'https://abc.trycloudflare.com' })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Test from here' })).toBeDisabled();
    // Serving from the hosted origin: the move is offered.
    expect(screen.getByTestId('move-card')).toBeInTheDocument();

    const toggle = screen.getByRole('switch', { name: 'Gym server on this PC' });
    expect(toggle).toHaveAttribute('aria-checked', 'false');
    await user.click(toggle);
    await waitFor(() => expect(shell.called('host_start')).toHaveLength(1));
    expect(gym_pc_settings.get().on).toBe(true);
    await user.click(toggle);
    await waitFor(() => expect(shell.called('host_stop')).toHaveLength(1));
    expect(gym_pc_settings.get().on).toBe(false);
  });

  it('saves a permanent address and restarts a server that is on', async () => {
    gym_pc_settings.set({ on: true });
    host_state_store.set({ available: true, status: { ...serving } });
    shell.on('host_move_state', () => null);
    const user = render_card();
    await user.click(screen.getByRole('button', { name: 'Permanent address…' }));
    const save = screen.getByRole('button', { name: 'Save' });
    await user.type(screen.getByLabelText('Address'), ' https://gym.example.com/ ');
    expect(save).toBeDisabled();
    await user.type(screen.getByLabelText('Tunnel token'), 'tok');
    await user.click(save);
    await waitFor(() => expect(screen.getByText(/Permanent address:/).textContent).toBe('Permanent address: gym.example.com'), { timeout: 2000 });
    expect(secrets.get(TUNNEL_SECRET)).toBe('tok');
    await waitFor(() => expect(shell.called('host_start')).toEqual([{ tunnel: { hostname: 'gym.example.com', token: 'tok' }, share: true }]));
    expect(shell.called('host_stop')).toHaveLength(1);
  });
});
