import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import SettingsPage from './components/settings-page';
import { TurnstileCard } from './components/turnstile-card';
import { RADIUS_WAIT_MS } from './saver';
import type { AttendanceSettings } from './types';

const mocks = vi.hoisted(() => ({ refresh: vi.fn(async () => undefined), refresh_faces: vi.fn(async () => ({})) }));
vi.mock('@/lib/auth/auth-provider', () => ({ useAuth: () => ({ refresh: mocks.refresh }) }));
vi.mock('@/lib/offline/faces', () => ({ refresh_faces: mocks.refresh_faces }));

const SETTINGS_PATH = api_url(`/gyms/${TEST_GYM}/settings/attendance`);

type Gym = { held: AttendanceSettings; puts: Record<string, unknown>[]; release(): void };

/**
 * The gym server's attendance settings: PUTs merge into what it holds. With
 * `slow_first`, the first PUT is answered only on `release()`.
 */
function gym_server(patch: Partial<AttendanceSettings> = {}, { slow_first = false, refuse = false } = {}): Gym {
  let release = () => {};
  const held_back = new Promise<void>((resolve) => (release = resolve));
  const gym: Gym = {
    held: {
      self_checkin_mode: 'geofence',
      has_location: true,
      geofence_radius_m: 150,
      allow_member_qr: true,
      allow_card: true,
      allow_checkin_code: true,
      allow_face_checkin: false,
      ...patch,
    },
    puts: [],
    release: () => release(),
  };
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(SETTINGS_PATH, () => HttpResponse.json({ data: gym.held })),
    http.put(SETTINGS_PATH, async ({ request }) => {
      const body = (await request.json()) as Record<string, unknown>;
      gym.puts.push(body);
      if (slow_first && gym.puts.length === 1) await held_back;
      if (refuse) return HttpResponse.json({ message: 'The settings could not be saved.' }, { status: 422 });
      gym.held = { ...gym.held, ...body };
      return HttpResponse.json({ data: gym.held });
    }),
  );
  return gym;
}

function open_page() {
  return render_in_test_gym(
    <>
      <SettingsPage turnstile={(gymId) => <TurnstileCard gymId={gymId} deskGate flag={false} onFlag={() => {}} />} />
      <Toaster />
    </>,
    { abilities: ['manage_gym'], role: 'owner', paths: ['/g/:gymId/settings'], path: `/g/${TEST_GYM}/settings` },
  );
}

const radius = () => screen.getByLabelText('Radius (meters)');
const card_switch = () => screen.getByRole('switch', { name: 'Accept printed cards' });
/** Lets the page's requests and timers run for `ms` of fake time. */
const run = (ms = 0) => act(() => vi.advanceTimersByTimeAsync(ms));
/** Waits for the page under fake timers (the testing library's own wait needs real ones). */
const until = (check: () => void) => act(() => vi.waitFor(check));

/** Opens the page with the radius loaded, then lets the test drive the clock. */
async function open_with_clock() {
  open_page();
  await screen.findByDisplayValue('150');
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
}

beforeEach(() => {
  mocks.refresh.mockClear();
  mocks.refresh_faces.mockClear();
});
afterEach(() => vi.useRealTimers());

describe('the check-in settings page', () => {
  it.each([
    ['5', 20],
    ['2500', 2000],
    ['0', 20],
  ])('saves a radius typed as %j as %i on leaving the field', async (typed, saved) => {
    const gym = gym_server();
    await open_with_clock();

    fireEvent.change(radius(), { target: { value: typed } });
    await run(RADIUS_WAIT_MS * 2);
    expect(gym.puts).toEqual([]);
    fireEvent.blur(radius());
    await until(() => expect(gym.puts).toEqual([{ geofence_radius_m: saved }]));
    expect(radius()).toHaveValue(saved);
  });

  it('saves a radius in range 800 ms after the last keystroke, without leaving the field', async () => {
    const gym = gym_server();
    await open_with_clock();

    fireEvent.change(radius(), { target: { value: '20' } });
    await run(500);
    fireEvent.change(radius(), { target: { value: '200' } });
    await run(RADIUS_WAIT_MS - 50);
    expect(gym.puts).toEqual([]);
    expect(screen.getByText('Saving…')).toBeInTheDocument();
    await run(50);
    await until(() => expect(gym.puts).toEqual([{ geofence_radius_m: 200 }]));
    await until(() => expect(screen.getByText('Saved')).toBeInTheDocument());
    expect(mocks.refresh).toHaveBeenCalledTimes(1);
  });

  it('sends a waiting radius with a switch changed meanwhile, in one PUT', async () => {
    const gym = gym_server();
    await open_with_clock();

    fireEvent.change(radius(), { target: { value: '300' } });
    fireEvent.click(card_switch());
    await until(() => expect(gym.puts).toEqual([{ geofence_radius_m: 300, allow_card: false }]));
    await run(RADIUS_WAIT_MS * 2);
    expect(gym.puts).toHaveLength(1);
  });

  it('flipped twice during a slow save, a switch ends on the server as on the screen', async () => {
    const gym = gym_server({}, { slow_first: true });
    open_page();
    await screen.findByDisplayValue('150');

    fireEvent.click(card_switch());
    await waitFor(() => expect(gym.puts).toHaveLength(1));
    fireEvent.click(card_switch());
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(gym.puts).toEqual([{ allow_card: false }]);

    gym.release();
    await waitFor(() => expect(gym.puts).toEqual([{ allow_card: false }, { allow_card: true }]));
    await waitFor(() => expect(screen.getByText('Saved')).toBeInTheDocument());
    expect(gym.held.allow_card).toBe(true);
    expect(card_switch()).toHaveAttribute('aria-checked', 'true');
  });

  it('sends two options switched quickly in two PUTs, each with its own field', async () => {
    const gym = gym_server();
    open_page();
    await screen.findByDisplayValue('150');

    fireEvent.click(screen.getByRole('switch', { name: 'Accept app QR codes' }));
    fireEvent.click(card_switch());
    await waitFor(() => expect(gym.puts).toEqual([{ allow_member_qr: false }, { allow_card: false }]));
    await waitFor(() => expect(screen.getByText('Saved')).toBeInTheDocument());
    expect(gym.held).toMatchObject({ allow_member_qr: false, allow_card: false });
  });

  it('reloads the face templates only after a save that changed face check-in', async () => {
    const gym = gym_server();
    open_page();
    await screen.findByDisplayValue('150');

    fireEvent.click(card_switch());
    await waitFor(() => expect(screen.getByText('Saved')).toBeInTheDocument());
    expect(mocks.refresh_faces).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('switch', { name: 'Face check-in' }));
    await waitFor(() => expect(mocks.refresh_faces).toHaveBeenCalledWith(TEST_GYM));
    expect(gym.puts[1]).toEqual({ allow_face_checkin: true });
  });

  it('after a refused save, shows the reason and puts the page back to the server values', async () => {
    gym_server({ self_checkin_mode: 'button' }, { refuse: true });
    open_page();
    await screen.findByText('Button only');
    expect(screen.queryByLabelText('Radius (meters)')).toBeNull();

    fireEvent.click(card_switch());
    expect(card_switch()).toHaveAttribute('aria-checked', 'false');
    expect(await screen.findByText('The settings could not be saved.')).toBeInTheDocument();
    await waitFor(() => expect(card_switch()).toHaveAttribute('aria-checked', 'true'));
    expect(screen.getByText('Changes save automatically')).toBeInTheDocument();
  });

  it('sends a waiting radius at once when the page closes', async () => {
    const gym = gym_server();
    const view = open_page();
    await screen.findByDisplayValue('150');

    fireEvent.change(radius(), { target: { value: '420' } });
    view.unmount();
    await waitFor(() => expect(gym.puts).toEqual([{ geofence_radius_m: 420 }]));
  });

  it('offers the location mode only once the gym has a location, and points to the profile', async () => {
    gym_server({ self_checkin_mode: 'disabled', has_location: false });
    open_page();

    const location = await screen.findByRole('radio', { name: /^Location/ });
    expect(location).toBeDisabled();
    expect(screen.getByRole('link', { name: 'Set your gym location first →' })).toHaveAttribute('href', `/g/${TEST_GYM}/profile`);
  });

  it('in a browser, keeps the turnstile switch off and says why', async () => {
    gym_server();
    open_page();

    const turnstile = await screen.findByRole('switch', { name: 'Open the turnstile for a single session' });
    expect(turnstile).toBeDisabled();
    expect(turnstile).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByText('The turnstile can only be opened from the Tarvo desktop program.')).toBeInTheDocument();
  });
});
