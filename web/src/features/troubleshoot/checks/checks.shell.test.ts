import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gate_list, type Gate } from '@/lib/gates';
import { gym_pc_settings } from '@/lib/gym-server';
import { set_receipt_settings } from '@/lib/receipts';
import { change_language } from '@/lib/i18n';
import { LOCAL_ORIGIN } from '@/lib/server-origin';
import { fake_secrets } from '@/testing/fake-shell';
import type { InternetCheck, SystemSnapshot } from '@/lib/diag';
import type { CheckResult, RunContext } from '../types';
import { environment } from './environment';
import { gate_checks } from './gates';
import { pc_checks } from './pc';
import { printer_checks } from './printer';
import { restart_server, server_checks } from './server';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const NOW = Date.parse('2026-12-16T09:00:00Z');
const MINUTE = 60_000;
const GB = 1_073_741_824;

function context(patch: { internet?: Partial<InternetCheck>; system?: SystemSnapshot | (() => never); signed_in?: boolean } = {}): RunContext {
  const system = patch.system ?? { adapters: [], zk: [], disk: { free: 50 * GB, drive: 'C:' } };
  return {
    signed_in: patch.signed_in ?? true,
    gyms: [{ id: '4', name: 'Iron Oran', devices: true }],
    system: () => (typeof system === 'function' ? Promise.reject('PowerShell did not answer') : Promise.resolve(system)),
    internet: () => Promise.resolve({ online: true, dns: true, ms: 42, server_time: NOW, error: null, ...patch.internet }),
    relay: () => Promise.reject('no relay'),
    devices: () => Promise.reject('signed out'),
    now: () => NOW,
  };
}

const by_id = (results: CheckResult[], id: string) => results.find((result) => result.id === id);

beforeEach(() => {
  shell.calls.length = 0;
  shell.on('plugin:updater|check', () => null);
  shell.on('plugin:autostart|is_enabled', () => true);
  vi.spyOn(environment, 'server_base').mockReturnValue('https://hub.tarvo.app');
});

describe('this PC', () => {
  it.each([
    { ahead: 2 * MINUTE, level: 'ok', message: "The PC's clock is on time." },
    { ahead: -2.4 * MINUTE, level: 'ok', message: "The PC's clock is on time." },
    { ahead: 3 * MINUTE, level: 'problem', message: "The PC's clock is 3 minutes ahead." },
    { ahead: -4 * MINUTE, level: 'problem', message: "The PC's clock is 4 minutes behind." },
  ])('a PC clock $ahead ms ahead of the internet: $level', async ({ ahead, level, message }) => {
    const results = await pc_checks(context({ internet: { server_time: NOW - ahead } }));
    expect(by_id(results, 'clock')).toMatchObject({ level, message });
  });

  it('a clock 3 minutes ahead offers the date and time settings', async () => {
    const clock = by_id(await pc_checks(context({ internet: { server_time: NOW - 3 * MINUTE } })), 'clock');
    expect(clock?.actions?.map((a) => a.label)).toEqual(['Open the date and time settings']);
    shell.on('diag_fix', () => null);
    await clock?.actions?.[0].run();
    expect(shell.called('diag_fix')).toEqual([{ fix: { kind: 'open_settings', page: 'dateandtime' } }]);
  });

  it.each([
    { gb: 0.9, level: 'problem' },
    { gb: 4.2, level: 'warn' },
    { gb: 5.0, level: 'ok' },
  ])('$gb GB free on the disk: $level', async ({ gb, level }) => {
    const results = await pc_checks(context({ system: { adapters: [], disk: { free: gb * GB, drive: 'C:' } } }));
    const disk = by_id(results, 'disk');
    expect(disk?.level).toBe(level);
    expect(disk?.message).toContain(`${gb.toFixed(1)} GB`);
  });

  it.each([
    { language: 'fr', message: '69,3 Go libres sur C:.' },
    { language: 'ar', message: '69,3 غيغابايت متاحة على C:.' },
    { language: 'en', message: '69.3 GB free on C:.' },
  ] as const)('the free space as $language writes a number: "$message"', async ({ language, message }) => {
    await change_language(language);
    try {
      const results = await pc_checks(context({ system: { adapters: [], disk: { free: 69.3 * GB, drive: 'C:' } } }));
      expect(by_id(results, 'disk')).toMatchObject({ level: 'ok', message });
    } finally {
      await change_language('en');
    }
  });

  it('offline: no update check, the offline steps and a failed snapshot as a note', async () => {
    const results = await pc_checks(context({ internet: { online: false, dns: false, server_time: null, error: 'timed out' }, system: () => undefined as never }));
    expect(by_id(results, 'internet')).toMatchObject({ level: 'problem', message: 'This PC has no internet.', detail: 'timed out' });
    expect(by_id(results, 'internet')?.steps).toHaveLength(3);
    expect(by_id(results, 'system')).toMatchObject({ level: 'info', detail: 'PowerShell did not answer' });
    expect(by_id(results, 'clock')).toBeUndefined();
    expect(shell.called('plugin:updater|check')).toEqual([]);
  });

  it('start with the computer is checked only on the PC that serves the gym', async () => {
    shell.on('plugin:autostart|is_enabled', () => false);
    expect(by_id(await pc_checks(context()), 'startup')).toBeUndefined();
    vi.mocked(environment.server_base).mockReturnValue(LOCAL_ORIGIN);
    expect(by_id(await pc_checks(context()), 'startup')).toMatchObject({ level: 'warn' });
  });
});

const c3_gate: Gate = {
  id: 'g1',
  name: 'Turnstile',
  driver: { kind: 'c3', host: '192.168.1.201', port: 4370, password: '', door: 1 },
  pulseMs: 1000,
  desk: true,
  fingerprint: 'none',
};

describe('gates', () => {
  beforeEach(() => {
    gate_list.set('4', [c3_gate]);
    shell.on('c3_status', () => [{ panel: '192.168.1.201:4370', watching: true, online: false, serial: null, error: 'connect refused' }]);
    shell.on('gate_open', () => null);
  });

  it('a C3 panel that answers ping but is not online in the watch refuses the connection', async () => {
    shell.on('diag_reach', () => ({ error: null, tcp_error: null, via: '192.168.1.20', ping: true, ping_ms: 2, tcp: null }));
    const [gate] = await gate_checks(context());
    expect(gate).toMatchObject({
      id: 'gate:4:g1',
      title: 'Turnstile',
      level: 'problem',
      message: 'The panel at 192.168.1.201 answers, but refuses the connection.',
      detail: 'connect refused · ping 2 ms',
    });
    expect(shell.called('diag_reach')).toEqual([{ host: '192.168.1.201', port: null }]);
  });

  it('a C3 panel online in the watch is fine, without reaching it', async () => {
    shell.on('c3_status', () => [{ panel: '192.168.1.201:4370', watching: true, online: true, serial: 'AJYS2201', error: null }]);
    const [gate] = await gate_checks(context());
    expect(gate).toMatchObject({ level: 'ok', message: 'The panel is connected (serial AJYS2201).' });
    expect(shell.called('diag_reach')).toEqual([]);
  });

  it('the gate test asks first and opens the gate once; signed out it is not offered', async () => {
    shell.on('c3_status', () => [{ panel: '192.168.1.201:4370', watching: true, online: true, serial: null, error: null }]);
    const [signed_in] = await gate_checks(context());
    const test = signed_in.actions?.find((a) => a.label === 'Test the gate');
    expect(test?.confirm).toBe('Turnstile will open once. Continue?');
    await test?.run();
    expect(shell.called('gate_open')).toHaveLength(1);

    const [signed_out] = await gate_checks(context({ signed_in: false }));
    expect(signed_out.actions?.map((a) => a.label)).toEqual([]);
  });

  it('ZKAccess running beside a C3 gate is a problem whose closing asks first', async () => {
    shell.on('c3_status', () => [{ panel: '192.168.1.201:4370', watching: true, online: true, serial: null, error: null }]);
    const results = await gate_checks(context({ system: { adapters: [], zk: [{ name: 'ZKAccess3.5' }, { name: 'ZKAccess3.5' }] } }));
    expect(by_id(results, 'zkaccess')).toMatchObject({ level: 'problem', message: expect.stringContaining('ZKAccess3.5 is running') });
    expect(by_id(results, 'zkaccess')?.actions?.[0].confirm).toBe('Close ZKAccess3.5 now?');
  });
});

describe('gym server on this PC', () => {
  beforeEach(() => {
    gym_pc_settings.set({ on: true });
    shell.on('host_available', () => true);
    shell.on('host_status', () => ({ phase: 'error', serving: false, error: 'port_busy', detail: 'bind: address in use' }));
    vi.stubGlobal(
      'fetch',
      vi.fn(() => Promise.reject(new TypeError('Failed to fetch'))),
    );
  });

  it('an error names its cause and step; the restart is offered signed in only', async () => {
    const [server] = await server_checks(context());
    expect(server).toMatchObject({
      level: 'problem',
      message: 'Port 47620 is used by another program.',
      steps: ['Close the other program that uses port 47620, or restart the PC.'],
      detail: 'bind: address in use',
    });
    expect(server.actions?.map((a) => a.label)).toEqual(['Restart the server']);
    const [signed_out] = await server_checks(context({ signed_in: false }));
    expect(signed_out.actions).toEqual([]);
  });

  it('without the server package: reinstall, and nothing else is asked', async () => {
    shell.on('host_available', () => false);
    const results = await server_checks(context());
    expect(results).toEqual([expect.objectContaining({ level: 'problem', message: 'This installer does not include the server.' })]);
    expect(shell.called('host_status')).toEqual([]);
  });
});

describe('receipt printer', () => {
  const printer = (problem: string | null) => ({ name: 'XP-80', driver: 'XP-80C', port: 'USB001', isDefault: false, isVirtual: false, problem });

  it.each([
    { list: () => [printer(null)], level: 'ok', message: 'The printer is ready.' },
    { list: () => [printer('paper_out')], level: 'problem', message: 'The printer is out of paper.' },
    { list: () => [{ ...printer(null), name: 'Microsoft Print to PDF' }], level: 'problem', message: 'This PC does not find the printer.' },
    {
      list: () => {
        throw 'spooler stopped';
      },
      level: 'info',
      message: "Couldn't read the list of printers.",
    },
  ])('direct printing on XP-80: $message', async ({ list, level, message }) => {
    set_receipt_settings({ mode: 'direct', printer: 'XP-80' });
    shell.on('list_printers', list);
    expect(await printer_checks()).toEqual([expect.objectContaining({ title: 'Printer XP-80', level, message })]);
  });

  it('is not checked when receipts go through the print dialog', async () => {
    set_receipt_settings({ mode: 'dialog', printer: 'XP-80' });
    expect(await printer_checks()).toEqual([]);
  });
});

describe("restarting this PC's server", () => {
  const status = (patch: Record<string, unknown>) => ({
    phase: 'starting',
    serving: false,
    localUrl: null,
    publicUrl: null,
    mode: null,
    error: null,
    detail: null,
    ...patch,
  });

  beforeEach(() => {
    vi.useFakeTimers();
    fake_secrets(shell);
    shell.on('host_stop', () => status({ phase: 'off' }));
    shell.on('host_start', () => status({}));
  });
  afterEach(() => vi.useRealTimers());

  it('stops, starts, and waits until the server serves', async () => {
    let polls = 0;
    shell.on('host_status', () => status(++polls < 5 ? {} : { phase: 'online', serving: true }));
    const done = restart_server();
    await vi.advanceTimersByTimeAsync(5 * 300);
    await expect(done).resolves.toBeUndefined();
    expect(
      shell.calls
        .map((c) => c.name)
        .filter((n) => n.startsWith('host_'))
        .slice(0, 2),
    ).toEqual(['host_stop', 'host_start']);
  });

  it.each([
    { answer: { phase: 'error', error: 'port_busy' }, after: 300, text: 'Port 47620 is used by another program.' },
    { answer: {}, after: 90_300, text: "The server didn't start." },
  ])('gives up with "$text"', async ({ answer, after, text }) => {
    shell.on('host_status', () => status(answer));
    const done = restart_server();
    const failed = expect(done).rejects.toThrow(text);
    await vi.advanceTimersByTimeAsync(after);
    await failed;
  });
});
