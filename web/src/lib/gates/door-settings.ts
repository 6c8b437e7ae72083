/**
 * The door devices' settings kept on this PC: the port the gate boxes call,
 * the fingerprint relay's port and gym, and the relay addresses last seen
 * answering. Unreadable or unwritable storage reads as the defaults.
 */

export const BOX_PORT_KEY = 'tarvo.boxPort';
export const DEFAULT_BOX_PORT = 8000;
export const RELAY_KEY = 'tarvo.fingerprintRelay';
export const DEFAULT_RELAY_PORT = 8081;
export const RELAY_ADDRESSES_KEY = 'tarvo.diag.relayAddresses';

const is_port = (port: number) => Number.isInteger(port) && port >= 1 && port <= 65535;

export const box_port_setting = {
  /** The port the gate boxes call on this PC (1-65535, default 8000). */
  get(): number {
    try {
      const port = Number(localStorage.getItem(BOX_PORT_KEY));
      return is_port(port) ? port : DEFAULT_BOX_PORT;
    } catch {
      return DEFAULT_BOX_PORT;
    }
  },
  set(port: number): void {
    if (!is_port(port)) throw new RangeError(`not a port: ${port}`);
    try {
      localStorage.setItem(BOX_PORT_KEY, String(port));
    } catch {
      // Not kept: the listener still moves to the port for this run.
    }
  },
};

export type RelaySettings = { port: number; gymId: string };

export const relay_settings = {
  /** The relay's port and gym, or null when the relay is off on this PC. */
  get(): RelaySettings | null {
    try {
      const raw = localStorage.getItem(RELAY_KEY);
      const value: unknown = raw === null ? null : JSON.parse(raw);
      if (!value || typeof value !== 'object') return null;
      const { port, gymId } = value as Partial<RelaySettings>;
      if (typeof gymId !== 'string' && typeof gymId !== 'number') return null;
      const number = Number(port);
      return { gymId: String(gymId), port: is_port(number) ? number : DEFAULT_RELAY_PORT };
    } catch {
      return null;
    }
  },
  /** Keeps the settings, or removes them (relay off) with null. */
  set(settings: RelaySettings | null): void {
    try {
      if (settings) localStorage.setItem(RELAY_KEY, JSON.stringify({ port: settings.port, gymId: settings.gymId }));
      else localStorage.removeItem(RELAY_KEY);
    } catch {
      // Not kept: the relay runs as asked until the program ends.
    }
  },
};

/** The relay addresses last seen answering (kept between runs for the troubleshooter and the monitor). */
export function remembered_relay_addresses(): string[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(RELAY_ADDRESSES_KEY) ?? '[]');
    return Array.isArray(value) ? value.filter((a): a is string => typeof a === 'string') : [];
  } catch {
    return [];
  }
}

export function remember_relay_addresses(addresses: string[]): void {
  try {
    localStorage.setItem(RELAY_ADDRESSES_KEY, JSON.stringify(addresses));
  } catch {
    // Kept for the next run.
  }
}
