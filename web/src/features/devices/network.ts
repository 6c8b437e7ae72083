/** One network adapter as the PC's system check reports it. */
export type Adapter = {
  name: string;
  description?: string;
  status?: string;
  hardware?: boolean;
  automatic?: boolean;
  gateway?: string | null;
  ipv4?: { address: string; prefix: number; dhcp?: boolean }[];
};

export type SystemCheck = { adapters?: Adapter[] };

/** A way this PC reaches the gym's network: a wired or wireless card that is up and has a router. */
export type PcConnection = { adapter: string; address: string; prefix: number; automatic: boolean };

const LINK_LOCAL = /^169\.254\./;
const IPV4 = /^\d{1,3}(\.\d{1,3}){3}$/;

/**
 * The PC's connections: hardware adapters that are up and have a gateway,
 * each with its first IPv4 address that is not a self-assigned one.
 */
export function pc_connections(check: SystemCheck | null | undefined): PcConnection[] {
  const connections: PcConnection[] = [];
  for (const adapter of check?.adapters ?? []) {
    if (!adapter.hardware || String(adapter.status ?? '').toLowerCase() !== 'up' || !String(adapter.gateway ?? '').trim()) continue;
    const first = (adapter.ipv4 ?? []).find((ip) => IPV4.test(ip.address) && !LINK_LOCAL.test(ip.address));
    if (!first) continue;
    connections.push({ adapter: adapter.name, address: first.address, prefix: Number(first.prefix), automatic: Boolean(adapter.automatic) });
  }
  return connections;
}
