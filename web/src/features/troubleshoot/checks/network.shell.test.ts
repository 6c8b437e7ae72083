import { beforeEach, describe, expect, it, vi } from 'vitest';
import '@/lib/i18n';
import type { Adapter, ReachResult, SystemSnapshot } from '@/lib/diag';
import { diagnose_network } from './network';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

beforeEach(() => {
  shell.calls.length = 0;
  shell.on('diag_fix', () => null);
});

const silent: ReachResult = { error: null, tcp_error: null, via: null, ping: false, ping_ms: null, tcp: null };

const adapter = (name: string, patch: Partial<Adapter> = {}): Adapter => ({
  name,
  hardware: true,
  status: 'Up',
  wireless: false,
  gateway: '192.168.1.1',
  ipv4: [{ address: '192.168.1.20', prefix: 24 }],
  ...patch,
});

const self_assigned = adapter('Ethernet 2', { gateway: null, ipv4: [{ address: '169.254.77.3', prefix: 16 }] });
const office: SystemSnapshot = { adapters: [adapter('Ethernet')] };

describe('network diagnosis of a device that does not answer', () => {
  it.each([
    {
      case: 'cabled straight to an adapter holding only a self-assigned address',
      host: '192.168.10.201',
      snapshot: { adapters: [adapter('Ethernet'), self_assigned] },
      message: /no address on that network/,
      fix: { kind: 'static_ip', adapter: 'Ethernet 2', address: '192.168.10.100', prefix: 24 },
    },
    {
      case: 'the same, when the device itself is .100',
      host: '192.168.10.100',
      snapshot: { adapters: [self_assigned] },
      message: /no address on that network/,
      fix: { kind: 'static_ip', adapter: 'Ethernet 2', address: '192.168.10.101', prefix: 24 },
    },
    {
      case: 'a wired adapter that is down',
      host: '192.168.10.201',
      snapshot: { adapters: [adapter('Ethernet'), adapter('Ethernet 2', { status: 'Disconnected', ipv4: [] })] },
      message: 'No cable is connected to Ethernet 2.',
      fix: { kind: 'restart_adapter', adapter: 'Ethernet 2' },
    },
    {
      case: 'a device on another network',
      host: '10.0.0.7',
      snapshot: { adapters: [adapter('Ethernet'), adapter('VPN', { hardware: false, ipv4: [{ address: '10.8.0.2', prefix: 24 }] })] },
      message: 'The device (10.0.0.7) is on another network than this PC (192.168.1.20).',
      fix: null,
    },
  ])('$case', async ({ host, snapshot, message, fix }) => {
    const diagnosis = diagnose_network(silent, host, null, snapshot);
    expect(diagnosis.level).toBe('problem');
    expect(diagnosis.message).toMatch(message);
    if (!fix) {
      expect(diagnosis.actions).toEqual([]);
      return;
    }
    expect(diagnosis.actions).toHaveLength(1);
    expect(diagnosis.actions[0].admin).toBe(true);
    await diagnosis.actions[0].run();
    expect(shell.called('diag_fix')).toEqual([{ fix }]);
  });

  it('without a snapshot, or for a host name, only says the device does not answer', () => {
    for (const [host, snapshot] of [
      ['192.168.1.201', null],
      ['gate.local', office],
    ] as const) {
      const diagnosis = diagnose_network(silent, host, null, snapshot);
      expect(diagnosis.message).toBe(`The device at ${host} does not answer.`);
      expect(diagnosis.steps).toHaveLength(3);
      expect(diagnosis.actions).toEqual([]);
    }
  });

  it('an address that cannot be resolved is a bad address, with the reasons joined in the detail', () => {
    const diagnosis = diagnose_network({ ...silent, error: 'gate.lan: no address', via: '192.168.1.20' }, 'gate.lan', 4370, office);
    expect(diagnosis.message).toBe('The address gate.lan is not valid.');
    expect(diagnosis.detail).toBe('gate.lan: no address · via 192.168.1.20');
  });
});

describe('network diagnosis of a device that answers', () => {
  const both: SystemSnapshot = {
    adapters: [
      adapter('Wi-Fi', { wireless: true, ipv4: [{ address: '192.168.1.30', prefix: 24 }] }),
      adapter('Ethernet', { gateway: null, ipv4: [{ address: '192.168.1.20', prefix: 24 }] }),
    ],
  };

  it.each([
    { case: 'by ping', reach: { ping: true, ping_ms: 3 }, port: null, level: 'ok', message: 'It answers (3 ms).' },
    { case: 'on its port without a ping', reach: { tcp: true }, port: 502, level: 'ok', message: 'It answers on port 502.' },
    {
      case: 'by ping but refusing its port',
      reach: { ping: true, ping_ms: 2, tcp: false, tcp_error: 'connection refused' },
      port: 4370,
      level: 'problem',
      message: 'The device at 192.168.1.201 answers, but refuses the connection on port 4370.',
    },
  ])('$case', ({ reach, port, level, message }) => {
    const diagnosis = diagnose_network({ ...silent, ...reach }, '192.168.1.201', port, office);
    expect(diagnosis).toMatchObject({ level, message });
  });

  it('over Wi-Fi while a cable reaches it: a warning and the route through the cable', async () => {
    const diagnosis = diagnose_network({ ...silent, ping: true, ping_ms: 40, via: '192.168.1.30' }, '192.168.1.201', null, both);
    expect(diagnosis.level).toBe('warn');
    expect(diagnosis.actions.map((a) => a.label)).toEqual(['Use the cable (Ethernet)']);
    await diagnosis.actions[0].run();
    expect(shell.called('diag_fix')).toEqual([{ fix: { kind: 'route', adapter: 'Ethernet', host: '192.168.1.201' } }]);
  });
});
