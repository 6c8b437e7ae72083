import { describe, expect, it } from 'vitest';
import { adapters_on_subnet, is_ipv4, pc_connections, proposed_address, same_subnet, type Adapter } from './diag';

const ethernet = (patch: Partial<Adapter> = {}): Adapter => ({
  name: 'Ethernet',
  hardware: true,
  status: 'Up',
  gateway: '192.168.1.1',
  automatic: true,
  ipv4: [{ address: '192.168.1.20', prefix: 24 }],
  ...patch,
});

describe('IPv4 helpers', () => {
  it.each([
    ['192.168.1.20', true],
    [' 10.0.0.5 ', true],
    ['255.255.255.255', true],
    ['192.168.1.256', false],
    ['192.168.1', false],
    ['192.168.1.1.1', false],
    ['1234.1.1.1', false],
    ['gate.local', false],
    ['', false],
  ])('%j is an IPv4 address: %s', (text, valid) => {
    expect(is_ipv4(text)).toBe(valid);
  });

  it.each([
    ['192.168.1.20', '192.168.1.201', 24, true],
    ['192.168.1.20', '192.168.2.20', 24, false],
    ['192.168.1.20', '192.168.2.20', 16, true],
    ['10.0.0.130', '10.0.0.100', 25, false],
    ['10.0.0.1', '99.1.2.3', 0, true],
    ['10.0.0.1', 'not an address', 8, false],
  ])('%s and %s share a /%i subnet: %s', (a, b, prefix, same) => {
    expect(same_subnet(a, b, prefix)).toBe(same);
  });

  it.each([
    ['192.168.1.201', '192.168.1.100'],
    ['192.168.1.100', '192.168.1.101'],
    ['10.1.2.3', '10.1.2.100'],
  ])('the address proposed next to %s is %s', (host, proposed) => {
    expect(proposed_address(host)).toBe(proposed);
  });

  it('the connections are hardware adapters that are up with a router, each with its first address that is not self-assigned', () => {
    const snapshot = {
      adapters: [
        ethernet({
          ipv4: [
            { address: '169.254.3.4', prefix: 16 },
            { address: '192.168.1.20', prefix: 24 },
          ],
        }),
        ethernet({ name: 'VPN', hardware: false, ipv4: [{ address: '10.8.0.2', prefix: 24 }] }),
        ethernet({ name: 'Wi-Fi', status: 'Disconnected', ipv4: [{ address: '192.168.0.9', prefix: 24 }] }),
        ethernet({ name: 'Terminals', gateway: '', ipv4: [{ address: '192.168.50.1', prefix: 24 }] }),
      ],
    };
    expect(pc_connections(snapshot)).toEqual([{ adapter: 'Ethernet', address: '192.168.1.20', prefix: 24, automatic: true }]);
  });

  it("the adapters on a host's subnet ignore self-assigned addresses and adapters that are down", () => {
    const snapshot = {
      adapters: [
        ethernet({ name: 'Self', gateway: null, ipv4: [{ address: '169.254.10.2', prefix: 16 }] }),
        ethernet({ name: 'Down', status: 'Disconnected' }),
        ethernet({ name: 'Desk' }),
      ],
    };
    expect(adapters_on_subnet(snapshot, '192.168.1.201').map((a) => a.name)).toEqual(['Desk']);
    expect(adapters_on_subnet(snapshot, '169.254.10.9')).toEqual([]);
    expect(adapters_on_subnet(snapshot, 'panel.local')).toEqual([]);
  });
});
