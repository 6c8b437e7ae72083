import { is_desktop, shell_invoke } from '@/lib/desktop/shell';
import { server_origin } from '@/lib/server-origin';
import type { Store } from '@/lib/store';
import { box_state, c3_state, type BoxesStatus, type BoxState, type C3PanelStatus, type C3State, type RelayStatus } from './door-state';
import { box_port_setting } from './door-settings';
import { gate_list, type Driver, type Gate } from './gates';

/**
 * The native commands of the door devices: which C3 panels the native side
 * watches, the gate-box listener, the fingerprint relay. Each answer becomes
 * the state the screens show.
 */

/** The upstream of the terminal relay when this page has no server base. */
export const LOOPBACK_UPSTREAM = 'http://127.0.0.1:8000';
/** Raised on this page to open the troubleshooter. */
export const OPEN_TROUBLESHOOT_EVENT = 'tarvo-open-troubleshoot';

export type GymGate = { gymId: string; gate: Gate };
export type C3Gate = Gate & { driver: Extract<Driver, { kind: 'c3' }> };
export type WebBoxGate = Gate & { driver: Extract<Driver, { kind: 'web_box' }> };

export function every_gate(): GymGate[] {
  return Object.entries(gate_list.all()).flatMap(([gymId, gates]) => gates.map((gate) => ({ gymId, gate })));
}

/** The key a C3 panel is known by: its trimmed host, ":" and its port. */
export function panel_key(driver: { host: string; port: number }): string {
  return `${String(driver.host ?? '').trim()}:${driver.port}`;
}

/** The C3 panels of every gym on this PC, one per panel key (the last gate wins). */
export function c3_panels(): { host: string; port: number; password: string }[] {
  const panels = new Map<string, { host: string; port: number; password: string }>();
  for (const { gate } of every_gate()) {
    if (gate.driver.kind !== 'c3') continue;
    const host = String(gate.driver.host ?? '').trim();
    const port = Number(gate.driver.port);
    if (!host || !(port > 0)) continue;
    panels.set(panel_key({ host, port }), { host, port, password: gate.driver.password ?? '' });
  }
  return [...panels.values()];
}

/** Asks the native side to watch exactly the panels of the gates; failures are ignored. */
export async function watch_c3_panels(state: Store<C3State> = c3_state): Promise<void> {
  if (!is_desktop) return;
  try {
    const answer = await shell_invoke<C3PanelStatus[]>('c3_watch', {
      panels: c3_panels(),
      utcOffsetMinutes: -new Date().getTimezoneOffset(),
    });
    if (Array.isArray(answer)) state.set({ statuses: Object.fromEntries(answer.map((status) => [status.panel, status])) });
  } catch {
    // The watch stays as it was.
  }
}

export function web_box_gates(): (GymGate & { gate: WebBoxGate })[] {
  return every_gate().filter((entry): entry is GymGate & { gate: WebBoxGate } => entry.gate.driver.kind === 'web_box');
}

/**
 * Starts the box listener on the box port when some gym has a web-box gate,
 * stops it otherwise; the answer becomes the box status. Failures are ignored.
 */
export async function listen_boxes(port = box_port_setting.get(), state: Store<BoxState> = box_state): Promise<BoxesStatus | null> {
  if (!is_desktop) return null;
  try {
    const status = await shell_invoke<BoxesStatus>('boxes_listen', { port: web_box_gates().length > 0 ? port : 0 });
    state.set({ status });
    return status;
  } catch {
    return null;
  }
}

/** Reads the listener's status again for the settings screens. */
export async function box_status_refresh(): Promise<BoxesStatus | null> {
  if (!is_desktop) return null;
  try {
    const status = await shell_invoke<BoxesStatus>('boxes_status');
    box_state.set({ status });
    return status;
  } catch {
    return null;
  }
}

export const box_port = {
  get: box_port_setting.get,
  /** Keeps a new port and restarts the listener on it. */
  async set(port: number): Promise<BoxesStatus | null> {
    box_port_setting.set(port);
    return listen_boxes(port);
  },
};

/** Lets the boxes reach the listener's port through the firewall; rejects with the native text ("canceled" when refused). */
export async function allow_box_firewall(port = box_port.get()): Promise<void> {
  await shell_invoke('boxes_allow_firewall', { port });
}

/** The gym server the relay hands the terminals' requests to. */
export function relay_upstream(): string {
  return server_origin.replace(/\/+$/, '') || LOOPBACK_UPSTREAM;
}

export const relay_commands = {
  start: (port: number) => shell_invoke<RelayStatus>('relay_start', { port, upstream: relay_upstream() }),
  stop: () => shell_invoke<RelayStatus>('relay_stop'),
  status: () => shell_invoke<RelayStatus>('relay_status'),
  allowFirewall: (port: number) => shell_invoke<null>('relay_allow_firewall', { port }),
};
