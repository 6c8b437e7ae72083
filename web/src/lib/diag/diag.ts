import { shell_invoke } from '@/lib/desktop/shell';
import i18n from '@/lib/i18n';

/** One button under a result. */
export type CheckAction = {
  label: string;
  run(): Promise<unknown>;
  /** After it succeeded the page checks again. */
  repair?: boolean;
  /** Marked as needing Windows' administrator permission. */
  admin?: boolean;
  /** Asked first, in a dialog titled with the label. */
  confirm?: string;
};

/**
 * The four diagnostic commands of the desktop program and the IPv4 helpers
 * that the troubleshoot page and the devices page share.
 */

// ---------------------------------------------------------------------------
// Native shapes

export type Ipv4Address = { address: string; prefix: number; dhcp?: boolean };

/** One network adapter as the PC's system snapshot reports it. */
export type Adapter = {
  name: string;
  description?: string;
  status?: string;
  hardware?: boolean;
  automatic?: boolean;
  wireless?: boolean;
  gateway?: string | null;
  ipv4?: Ipv4Address[];
};

/** The PC's system snapshot (`diag_system`). */
export type SystemSnapshot = {
  adapters?: Adapter[];
  /** The panel vendor's programs that are running. */
  zk?: { name: string }[];
  disk?: { free?: number | null; drive?: string | null } | null;
  /** The terminal relay's firewall rule: its name and the port lists it opens. */
  firewall?: { rule?: string | null; ports?: string[] | null } | null;
};

/** The devices page's name for the same record. */
export type SystemCheck = SystemSnapshot;

export type InternetCheck = { online: boolean; dns: boolean; ms: number | null; server_time: number | null; error: string | null };

export type ReachResult = {
  error: string | null;
  tcp_error: string | null;
  /** This PC's address on the route to the host. */
  via: string | null;
  ping: boolean;
  ping_ms: number | null;
  /** Connected, refused, or null when no port was tried. */
  tcp: boolean | null;
};

export type SettingsPage = 'dateandtime' | 'printers' | 'network-status';

/** A repair of the PC's network; all but close_zkaccess and open_settings run with administrator rights. */
export type Fix =
  | { kind: 'restart_adapter'; adapter: string }
  | { kind: 'static_ip'; adapter: string; address: string; prefix: number }
  | { kind: 'keep_address'; adapter: string; address: string; prefix: number }
  | { kind: 'auto_address'; adapter: string }
  | { kind: 'route'; adapter: string; host: string }
  | { kind: 'close_zkaccess' }
  | { kind: 'open_settings'; page: SettingsPage };

export const diag_commands = {
  system: () => shell_invoke<SystemSnapshot>('diag_system'),
  internet: () => shell_invoke<InternetCheck>('diag_internet'),
  reach: (host: string, port: number | null) => shell_invoke<ReachResult>('diag_reach', { host, port }),
  fix: (fix: Fix) => shell_invoke<null>('diag_fix', { fix }),
};

// ---------------------------------------------------------------------------
// IPv4 helpers

const IPV4 = /^\d{1,3}(\.\d{1,3}){3}$/;

/** Four dot-separated groups of 1 to 3 digits, each at most 255 (after trimming). */
export function is_ipv4(text: string | null | undefined): boolean {
  const value = String(text ?? '').trim();
  return IPV4.test(value) && value.split('.').every((group) => Number(group) <= 255);
}

function ipv4_number(text: string): number {
  return text
    .trim()
    .split('.')
    .reduce((total, group) => total * 256 + Number(group), 0);
}

/** Both addresses share the first `prefix` bits. */
export function same_subnet(a: string, b: string, prefix: number): boolean {
  if (!is_ipv4(a) || !is_ipv4(b)) return false;
  const bits = Math.min(32, Math.max(0, Math.trunc(Number(prefix) || 0)));
  const block = 2 ** (32 - bits);
  return Math.floor(ipv4_number(a) / block) === Math.floor(ipv4_number(b) / block);
}

/** A self-assigned address (169.254.x.x): Windows found no router and no fixed address. */
export function is_link_local(address: string | null | undefined): boolean {
  return String(address ?? '')
    .trim()
    .startsWith('169.254.');
}

export function hardware_adapters(snapshot: SystemSnapshot | null | undefined): Adapter[] {
  return (snapshot?.adapters ?? []).filter((adapter) => adapter.hardware === true);
}

export function adapter_is_up(adapter: Adapter): boolean {
  return String(adapter.status ?? '').toLowerCase() === 'up';
}

/** The adapter holding the address, or null. */
export function adapter_of_address(snapshot: SystemSnapshot | null | undefined, address: string | null | undefined): Adapter | null {
  const wanted = String(address ?? '').trim();
  if (!wanted) return null;
  return (snapshot?.adapters ?? []).find((adapter) => (adapter.ipv4 ?? []).some((ip) => String(ip.address).trim() === wanted)) ?? null;
}

/** A way this PC reaches the gym's network: a wired or wireless card that is up and has a router. */
export type PcConnection = { adapter: string; address: string; prefix: number; automatic: boolean };

/**
 * The PC's connections: hardware adapters that are up and have a gateway,
 * each with its first IPv4 address that is not a self-assigned one.
 */
export function pc_connections(snapshot: SystemSnapshot | null | undefined): PcConnection[] {
  const connections: PcConnection[] = [];
  for (const adapter of hardware_adapters(snapshot)) {
    if (!adapter_is_up(adapter) || !String(adapter.gateway ?? '').trim()) continue;
    const first = (adapter.ipv4 ?? []).find((ip) => is_ipv4(ip.address) && !is_link_local(ip.address));
    if (!first) continue;
    connections.push({ adapter: adapter.name, address: first.address.trim(), prefix: Number(first.prefix), automatic: Boolean(adapter.automatic) });
  }
  return connections;
}

/** The hardware adapters that are up with an address (not self-assigned) in the host's subnet. */
export function adapters_on_subnet(snapshot: SystemSnapshot | null | undefined, host: string): Adapter[] {
  if (!is_ipv4(host)) return [];
  return hardware_adapters(snapshot).filter(
    (adapter) =>
      adapter_is_up(adapter) && (adapter.ipv4 ?? []).some((ip) => is_ipv4(ip.address) && !is_link_local(ip.address) && same_subnet(ip.address, host, ip.prefix)),
  );
}

/** The address to give this PC next to a device: the host's first three groups and ".100" (".101" when the host is ".100"). */
export function proposed_address(host: string): string {
  const groups = host.trim().split('.');
  return `${groups.slice(0, 3).join('.')}.${groups[3] === '100' ? '101' : '100'}`;
}

export function keep_address_fix(lan: PcConnection): Fix {
  return { kind: 'keep_address', adapter: lan.adapter, address: lan.address, prefix: lan.prefix };
}

/** The button that opens one of Windows' settings pages. */
export function open_settings(page: SettingsPage): CheckAction {
  return { label: i18n.t(`troubleshoot.openSettings.${page}`), run: () => diag_commands.fix({ kind: 'open_settings', page }) };
}
