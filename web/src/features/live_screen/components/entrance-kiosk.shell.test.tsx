import { act, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { render_in_test_gym } from '@/testing/in-gym';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('entrance-4');
});
const mocks = vi.hoisted(() => ({
  checkin_scan: vi.fn(),
  on_code: null as ((text: string) => void) | null,
  facing: [] as (string | undefined)[],
}));
vi.mock('@/lib/checkin', async (original) => ({
  ...(await original<typeof import('@/lib/checkin')>()),
  play_checkin_tone: async () => undefined,
}));
const { EntranceKioskPage } = await import('./entrance-kiosk-page');

/** The camera: the codes it hands on and the side it was asked to film. */
function camera({ onCode, facingMode }: { onCode(text: string): void; facingMode?: string }) {
  mocks.on_code = onCode;
  mocks.facing.push(facingMode);
  return <p>camera</p>;
}

const granted = {
  status: 'granted',
  reason: null,
  message: 'Welcome!',
  warnings: [],
  offline: false,
  checkin: { id: '1', method: 'member_qr', checked_in_at: '2026-03-12T09:00:00Z', section_id: null },
  reentry: null,
  passage: false,
  member: { id: 'm1', member_number: 3, full_name: 'Samir Benali', photo: null, status: 'active' },
  membership: null,
};

let full = false;
const open = (path = '/g/4/entrance?kiosk=1') =>
  render_in_test_gym(<EntranceKioskPage camera={camera} />, {
    abilities: ['record_attendance'],
    role: 'receptionist',
    paths: ['/g/:gymId/entrance'],
    path,
    door: { checkin_scan: mocks.checkin_scan },
  });
const read = async (text: string) => {
  await act(async () => mocks.on_code?.(text));
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(Date.parse('2026-03-12T09:00:00Z'));
  void i18n.changeLanguage('en');
  full = false;
  shell.calls.length = 0;
  shell.on('plugin:window|set_fullscreen', ({ value }) => {
    full = Boolean(value);
    return null;
  });
  shell.on('plugin:window|is_fullscreen', () => full);
  mocks.checkin_scan.mockReset();
  mocks.checkin_scan.mockResolvedValue(granted);
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe('the entrance kiosk', () => {
  it('goes full screen in kiosk mode and shows the three fixed lines until a pass is read', async () => {
    open();
    await act(async () => undefined);
    expect(full).toBe(true);
    expect(screen.getByText('Hold the QR from the Tarvo app up to the camera')).toBeInTheDocument();
    await read('KP1:C:ABC');
    expect(screen.queryByText('Hold the QR from the Tarvo app up to the camera')).toBeNull();
    expect(screen.getByText('Samir Benali')).toBeInTheDocument();
  });

  it('sends the same pass once within 4 s, again after, and ignores an empty read', async () => {
    open();
    await read('  KP1:C:ABC ');
    await read('KP1:C:ABC');
    await read('   ');
    act(() => vi.advanceTimersByTime(3_900));
    await read('KP1:C:ABC');
    expect(mocks.checkin_scan.mock.calls).toEqual([['4', 'KP1:C:ABC']]);
    act(() => vi.advanceTimersByTime(200));
    await read('KP1:C:ABC');
    await read('KP1:C:XYZ');
    expect(mocks.checkin_scan).toHaveBeenCalledTimes(3);
  });

  it('clears the result after 5 s', async () => {
    open();
    await read('KP1:C:ABC');
    act(() => vi.advanceTimersByTime(5_000));
    expect(screen.queryByText('Samir Benali')).toBeNull();
  });

  it('leaves kiosk mode only after the exit button is held for 2 s', async () => {
    const { router } = open();
    await act(async () => undefined);
    const exit = screen.getByRole('button', { name: 'Leave kiosk mode' });
    fireEvent.click(exit);
    fireEvent.pointerDown(exit);
    act(() => vi.advanceTimersByTime(1_500));
    fireEvent.pointerUp(exit);
    act(() => vi.advanceTimersByTime(2_000));
    expect(router.state.location.pathname).toBe('/g/4/entrance');

    fireEvent.pointerDown(exit);
    await act(async () => {
      vi.advanceTimersByTime(2_100);
    });
    await act(async () => undefined);
    expect(full).toBe(false);
    expect(router.state.location.pathname).toBe('/g/4');
  });

  it('keeps the camera chosen for the next start', async () => {
    const view = open('/g/4/entrance');
    expect(screen.queryByRole('button', { name: 'Leave kiosk mode' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Switch camera' }));
    expect(mocks.facing.at(-1)).toBe('environment');
    view.unmount();
    open('/g/4/entrance');
    expect(mocks.facing.at(-1)).toBe('environment');
  });
});
