import { beforeEach, describe, expect, it, vi } from 'vitest';
import { relay_settings, type RelayStatus } from '@/lib/gates';
import type { Device } from '@/lib/devices';
import '@/lib/i18n';
import type { SystemSnapshot } from '@/lib/diag';
import type { CheckResult, GymDevices, RunContext } from '../types';
import { RELAY_ADDRESSES_KEY } from '@/lib/gates';
import { fingerprint_checks } from './fingerprint';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const NOW = Date.parse('2026-12-16T09:00:00Z');

const lan: SystemSnapshot = {
  adapters: [{ name: 'Ethernet', hardware: true, status: 'Up', gateway: '192.168.1.1', automatic: true, ipv4: [{ address: '192.168.1.35', prefix: 24 }] }],
  firewall: { rule: 'Tarvo terminals', ports: ['8000, 8081'] },
};

function relay(patch: Partial<RelayStatus> = {}): RelayStatus {
  return { running: true, port: 8081, addresses: ['192.168.1.35'], terminals: [], waiting: 0, server_reachable: true, ...patch };
}

function device(patch: Partial<Device> = {}): Device {
  return {
    id: 'd-1',
    name: 'Entrance',
    model: 'MB20',
    serial_number: 'CJDE2201',
    firmware: null,
    last_ip: '192.168.1.40',
    is_online: false,
    last_seen_at: null,
    section_id: null,
    section_name: null,
    user_count: 0,
    linked_users_count: 0,
    face_count: 0,
    fingerprint_count: null,
    fingerprint_capacity: null,
    fp_version: null,
    open_commands_count: 0,
    ...patch,
  };
}

function context({ status = relay(), snapshot = lan, devices = [] as Device[], signed_in = true } = {}): RunContext {
  const list: GymDevices = { devices, server: { host: 'hub.tarvo.app', port: 443 } };
  return {
    signed_in,
    gyms: [{ id: '4', name: 'Iron Oran', devices: true }],
    system: () => Promise.resolve(snapshot),
    internet: () => Promise.reject('unused'),
    relay: () => Promise.resolve(status),
    devices: () => Promise.resolve(list),
    now: () => NOW,
  };
}

const by_id = (results: CheckResult[], id: string) => results.find((result) => result.id === id);

beforeEach(() => {
  shell.calls.length = 0;
  shell.on('diag_fix', () => null);
  shell.on('relay_allow_firewall', () => null);
  shell.on('diag_reach', () => ({ error: null, tcp_error: null, via: '192.168.1.35', ping: false, ping_ms: null, tcp: null }));
  relay_settings.set({ gymId: '4', port: 8081 });
});

describe('fingerprint terminals', () => {
  it('the relay port missing from the firewall rule: a problem whose repair opens that port', async () => {
    const results = await fingerprint_checks(context({ snapshot: { ...lan, firewall: { rule: 'Tarvo terminals', ports: ['8000'] } } }));
    expect(by_id(results, 'relay')).toMatchObject({ level: 'ok', message: 'The terminals talk to this PC at 192.168.1.35:8081.' });
    const firewall = by_id(results, 'firewall');
    expect(firewall).toMatchObject({ level: 'problem' });
    expect(firewall?.actions?.[0].admin).toBe(true);
    await firewall?.actions?.[0].run();
    expect(shell.called('relay_allow_firewall')).toEqual([{ port: 8081 }]);

    const fine = await fingerprint_checks(context());
    expect(by_id(fine, 'firewall')?.level).toBe('ok');
  });

  it('the PC lost the address its terminals were told: taking the old one back when nothing else holds it', async () => {
    localStorage.setItem(RELAY_ADDRESSES_KEY, JSON.stringify(['192.168.1.20']));
    const results = await fingerprint_checks(context());
    const changed = by_id(results, 'pc-address');
    expect(changed).toMatchObject({ level: 'problem', message: 'The terminals were told 192.168.1.20, the PC is now at 192.168.1.35.', steps: [] });
    expect(shell.called('diag_reach')).toEqual([{ host: '192.168.1.20', port: null }]);
    await changed?.actions?.[0].run();
    expect(shell.called('diag_fix')).toEqual([{ fix: { kind: 'keep_address', adapter: 'Ethernet', address: '192.168.1.20', prefix: 24 } }]);
  });

  it('when the old address answers (another device took it): fix the current one and tell the terminals', async () => {
    localStorage.setItem(RELAY_ADDRESSES_KEY, JSON.stringify(['192.168.1.20']));
    shell.on('diag_reach', () => ({ error: null, tcp_error: null, via: '192.168.1.35', ping: true, ping_ms: 1, tcp: null }));
    const changed = by_id(await fingerprint_checks(context()), 'pc-address');
    expect(changed?.steps).toEqual(['Or enter 192.168.1.35 and port 8081 on each terminal again.']);
    expect(changed?.actions?.map((a) => a.label)).toEqual(['Fix the address now']);
  });

  it('a silent terminal that answers ping is told the relay address on its own network', async () => {
    shell.on('diag_reach', () => ({ error: null, tcp_error: null, via: '192.168.1.35', ping: true, ping_ms: 1, tcp: null }));
    const status = relay({ addresses: ['10.0.0.4', '192.168.1.35'] });
    const [terminal] = (await fingerprint_checks(context({ status, devices: [device()] }))).filter((r) => r.id.startsWith('terminal:'));
    expect(terminal).toMatchObject({
      level: 'problem',
      message: 'Never connected. It answers on the network but does not send anything.',
      steps: [
        'On the terminal, under Comm → Cloud server, enter 192.168.1.35 and port 8081.',
        'Check that the firewall lets port 8081 in.',
        "Unplug the device's power, wait 10 seconds and plug it back.",
      ],
    });
  });

  it('a terminal the relay saw within 10 minutes is connected, even when the server says offline', async () => {
    const status = relay({ terminals: [{ serial_number: 'cjde2201', ip: '192.168.1.41', last_seen: NOW - 9 * 60_000 }] });
    const results = await fingerprint_checks(context({ status, devices: [device()] }));
    expect(by_id(results, 'terminal:4:d-1')).toMatchObject({ level: 'ok', message: 'Connected (192.168.1.41).' });
    expect(results.filter((r) => r.id.startsWith('relay-terminal:'))).toEqual([]);
  });
});
