import { beforeEach, describe, expect, it, vi } from 'vitest';
import { live_screen_list, open_entrance_window, open_live_screen, restore_live_screens } from './windows';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

let open_windows: string[] = [];
const monitors = [
  { name: 'HDMI-1', position: { x: 3840, y: 0 }, size: { width: 3840, height: 2160 }, scaleFactor: 2 },
  { name: null, position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
];

beforeEach(() => {
  open_windows = ['main'];
  shell.calls.length = 0;
  shell.on('plugin:window|get_all_windows', () => [...open_windows]);
  shell.on('plugin:window|set_focus', () => null);
  shell.on('plugin:window|available_monitors', () => monitors);
  shell.on('plugin:webview|create_webview_window', ({ options }) => {
    open_windows.push((options as { label: string }).label);
    return null;
  });
});

const created = () => shell.called('plugin:webview|create_webview_window').map((a) => a.options as Record<string, unknown>);
const title = (n: number) => `Screen ${n}`;

describe('windows', () => {
  it('a second click on the entrance link focuses the open window', async () => {
    await open_entrance_window('/g/4/entrance', 'entrance-4', 'Tarvo · kiosk');
    await open_entrance_window('/g/4/entrance', 'entrance-4', 'Tarvo · kiosk');
    expect(created()).toEqual([{ label: 'entrance-4', url: '/g/4/entrance', title: 'Tarvo · kiosk', width: 1280, height: 800, center: true }]);
    expect(shell.called('plugin:window|set_focus')).toEqual([{ label: 'entrance-4' }]);
  });

  it('with screens 1 and 3 open the next live screen is 2, and it is saved', async () => {
    open_windows.push('live-4-1', 'live-4-3');
    await open_live_screen('4', title, null);
    expect(created()[0]).toMatchObject({ label: 'live-4-2', url: '/g/4/screen/2', title: 'Screen 2', center: true });
    expect(live_screen_list.list()).toEqual([{ gymId: '4', n: 2, display: null }]);
  });

  it('a live screen goes 40 px into its display, full screen; a display gone gives a centred plain window', async () => {
    await open_live_screen('4', title, 'HDMI-1');
    await open_live_screen('4', title, 'DP-9');
    expect(created()[0]).toMatchObject({ label: 'live-4-1', url: '/g/4/screen/1?full=1', x: 1960, y: 40 });
    expect(created()[1]).toMatchObject({ label: 'live-4-2', url: '/g/4/screen/2', center: true });
    expect(created()[1]).not.toHaveProperty('x');
  });

  it('saving a screen again replaces its record', () => {
    live_screen_list.save({ gymId: '4', n: 1, display: null });
    live_screen_list.save({ gymId: '5', n: 1, display: null });
    live_screen_list.save({ gymId: '4', n: 1, display: 'HDMI-1' });
    expect(live_screen_list.list()).toEqual([
      { gymId: '5', n: 1, display: null },
      { gymId: '4', n: 1, display: 'HDMI-1' },
    ]);
  });

  it('saved screens of a gym are reopened once per window session, skipping those still open', async () => {
    live_screen_list.write([
      { gymId: '4', n: 1, display: null },
      { gymId: '4', n: 2, display: null },
      { gymId: '5', n: 1, display: null },
    ]);
    open_windows.push('live-4-2');
    await restore_live_screens('4', title);
    await restore_live_screens('4', title);
    expect(created().map((o) => o.label)).toEqual(['live-4-1']);

    sessionStorage.clear();
    open_windows = ['main'];
    await restore_live_screens('4', title);
    expect(created().map((o) => o.label)).toEqual(['live-4-1', 'live-4-1', 'live-4-2']);
  });

  it('an unreadable saved list counts as empty', () => {
    localStorage.setItem('corvel.desktop.liveScreens', '{"not":"a list"}');
    expect(live_screen_list.list()).toEqual([]);
  });
});
