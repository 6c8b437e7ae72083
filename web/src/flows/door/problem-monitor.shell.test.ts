import { toast } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gate_list, new_problem_state, relay_settings } from '@/lib/gates';
import { c3_gate, GYM, NOW, PANEL } from './door.test-kit';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});
vi.mock('sonner', () => ({ toast: { error: vi.fn(), warning: vi.fn() } }));

const { create_problem_monitor } = await import('./problem-monitor');

let server_failed = false;
let stop = () => undefined as void;

function monitor() {
  const state = new_problem_state();
  const made = create_problem_monitor({ server_failed: () => server_failed, state });
  stop = made.stop;
  return { ...made, state };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(NOW);
  shell.calls.length = 0;
  server_failed = false;
  vi.mocked(toast.warning).mockClear();
});

afterEach(() => {
  stop();
  vi.useRealTimers();
});

describe('the problem monitor', () => {
  const panel = (online: boolean) => [{ panel: PANEL, watching: true, online, serial: null, error: online ? null : 'no answer' }];

  it('reports a panel offline at two runs in a row only, and alerts once', async () => {
    gate_list.set(GYM, [c3_gate()]);
    const { check, state } = monitor();
    shell.on('c3_status', () => panel(false));
    expect(await check()).toEqual([]);
    shell.on('c3_status', () => panel(true));
    expect(await check()).toEqual([]);
    shell.on('c3_status', () => panel(false));
    expect(await check()).toEqual([]);
    expect(await check()).toEqual([`panel:${PANEL}`]);
    expect(state.get().problems).toEqual([`panel:${PANEL}`]);
    expect(toast.warning).toHaveBeenCalledTimes(1);
    const [title, options] = vi.mocked(toast.warning).mock.calls[0] as unknown as [
      string,
      { duration: number; description: string; action: { label: string; onClick: () => void } },
    ];
    expect(title).toBe('Something stopped working');
    expect(options).toMatchObject({ duration: 30_000, action: { label: 'Troubleshoot' } });
    const opened = vi.fn();
    window.addEventListener('tarvo-open-troubleshoot', opened);
    options.action.onClick();
    window.removeEventListener('tarvo-open-troubleshoot', opened);
    expect(opened).toHaveBeenCalledTimes(1);
  });

  it('alerts about a new problem again only after 10 minutes', async () => {
    const { check } = monitor();
    shell.on('c3_status', () => []);
    server_failed = true;
    await check();
    server_failed = false;
    await check();
    server_failed = true;
    await check();
    expect(toast.warning).toHaveBeenCalledTimes(1);
    vi.setSystemTime(Date.now() + 10 * 60_000 + 1);
    server_failed = false;
    await check();
    server_failed = true;
    await check();
    expect(toast.warning).toHaveBeenCalledTimes(2);
  });

  it('reports the relay and a changed PC address, and the server of a serving PC', async () => {
    const { check } = monitor();
    let relay_status: Record<string, unknown> = {};
    relay_settings.set({ gymId: GYM, port: 8085 });
    shell.on('relay_status', () => relay_status);
    shell.on('c3_status', () => {
      throw 'no panels';
    });
    relay_status = { running: false, port: null, addresses: [], terminals: [], waiting: 0, server_reachable: true };
    expect(await check()).toEqual(['relay']);

    const terminal = { serial_number: 'CGXK2', ip: '192.168.1.60', last_seen: Date.now() - 60_000 };
    relay_status = { running: true, port: 8085, addresses: ['192.168.1.10'], terminals: [terminal], waiting: 0, server_reachable: true };
    expect(await check()).toEqual([]);
    expect(JSON.parse(localStorage.getItem('tarvo.diag.relayAddresses') ?? '[]')).toEqual(['192.168.1.10']);

    vi.setSystemTime(Date.now() + 11 * 60_000);
    relay_status = { ...relay_status, addresses: ['192.168.1.23'] };
    expect(await check()).toEqual(['pc-address']);
    relay_status = { ...relay_status, addresses: ['192.168.1.23', '192.168.1.10'] };
    expect(await check()).toEqual([]);

    server_failed = true;
    expect(await check()).toEqual(['server']);
  });

  it('runs 45 s after start, then every minute, until stopped', async () => {
    shell.on('c3_status', () => []);
    const { start, stop: halt } = monitor();
    start();
    await vi.advanceTimersByTimeAsync(44_000);
    expect(shell.called('c3_status')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shell.called('c3_status')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(shell.called('c3_status')).toHaveLength(2);
    halt();
    await vi.advanceTimersByTimeAsync(5 * 60_000);
    expect(shell.called('c3_status')).toHaveLength(2);
  });
});
