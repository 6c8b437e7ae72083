import { useSyncExternalStore } from 'react';
import { toast } from 'sonner';
import { is_desktop, shell_invoke } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';

/**
 * The gym's gates kept on this PC: which gate opens for which source, and
 * the opening itself through the native `gate_open` command.
 */

/** The settings of one gate as the native side opens it, tagged by `kind`. */
export type Driver =
  | { kind: 'modbus'; host: string; port: number; unit: number; coil: number }
  | { kind: 'usb_hid'; serial?: string | null; channel: number }
  | { kind: 'usb_serial'; port: string; channel: number }
  | { kind: 'zkteco'; host: string; port: number; password: number }
  | { kind: 'c3'; host: string; port: number; password: string; door: number }
  | {
      kind: 'web_box';
      host: string;
      port: number;
      openPath: string;
      /** The box's script number (1 when absent or 0). */
      script?: number;
      /** The path that opens the way out; empty = no way out. */
      exitPath?: string;
      /** Address templates handing a swipe to another program ("{card}" = the card). */
      forwardIn?: string;
      forwardOut?: string;
    };

export type DriverKind = Driver['kind'];

export type Gate = {
  id: string;
  name: string;
  driver: Driver;
  /** How long the output stays on, ms. */
  pulseMs: number;
  /** C3 gates: the panel door that lets people out (null or equal to `door` = the same door both ways). */
  exitDoor?: number | null;
  /** Opens when a check-in made at the desk is granted. */
  desk: boolean;
  /** "none", "all" (every terminal) or one terminal's serial number. */
  fingerprint: string;
  /** The section the gate leads to; null = main entrance. */
  sectionId?: string | null;
};

/** What a door opening is for. */
export type GateSource = { kind: 'desk' } | { kind: 'badge'; gateId: string } | { kind: 'fingerprint'; serial: string };

export const GATES_KEY = 'tarvo.gates';
export const DROP_IN_KEY = 'tarvo.dropInGate';
/** Raised on this page whenever the gate list or the drop-in flags are written. */
export const GATES_EVENT = 'tarvo-gates';
export const DEFAULT_PULSE_MS = 1000;

type GateMap = Record<string, Gate[]>;

function read_object(key: string): { raw: string | null; value: Record<string, unknown> } {
  try {
    const raw = localStorage.getItem(key);
    const value: unknown = raw === null ? null : JSON.parse(raw);
    return { raw, value: value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {} };
  } catch {
    return { raw: null, value: {} };
  }
}

function write_object(key: string, value: Record<string, unknown>): void {
  try {
    if (Object.keys(value).length === 0) localStorage.removeItem(key);
    else localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Storage unavailable: the change is lost, the subscribers still hear of it.
  }
  window.dispatchEvent(new Event(GATES_EVENT));
}

const is_gate = (value: unknown): value is Gate => {
  if (!value || typeof value !== 'object') return false;
  const gate = value as Partial<Gate>;
  return typeof gate.id === 'string' && !!gate.driver && typeof gate.driver === 'object' && typeof gate.driver.kind === 'string';
};

// The parsed list is kept while the stored text is unchanged, so that
// `use_gates` sees the same arrays between writes.
let cached: { raw: string | null; gates: GateMap } = { raw: null, gates: {} };

function read_gates(): GateMap {
  const { raw, value } = read_object(GATES_KEY);
  if (raw === cached.raw) return cached.gates;
  const gates: GateMap = {};
  for (const [gymId, list] of Object.entries(value)) {
    if (!Array.isArray(list)) continue;
    const kept = list.filter(is_gate);
    if (kept.length > 0) gates[gymId] = kept;
  }
  cached = { raw, gates };
  return gates;
}

const NO_GATES: Gate[] = [];

function subscribe(callback: () => void): () => void {
  const on_storage = (event: StorageEvent) => {
    if (event.key === null || event.key === GATES_KEY || event.key === DROP_IN_KEY) callback();
  };
  window.addEventListener(GATES_EVENT, callback);
  window.addEventListener('storage', on_storage);
  return () => {
    window.removeEventListener(GATES_EVENT, callback);
    window.removeEventListener('storage', on_storage);
  };
}

export const gate_list = {
  /** Every gym's gates; unreadable storage reads as none. */
  all: (): GateMap => read_gates(),
  get: (gymId: string): Gate[] => read_gates()[gymId] ?? NO_GATES,
  /** Replaces one gym's gates; an empty list removes the gym. */
  set(gymId: string, gates: Gate[]): void {
    const all: GateMap = { ...read_gates() };
    if (gates.length === 0) delete all[gymId];
    else all[gymId] = gates;
    write_object(GATES_KEY, all);
  },
  /** Calls back on every change of the gates or drop-in flags, here or in another window. */
  subscribe,
};

/** One gym's gates, followed live. */
export function use_gates(gymId: string): Gate[] {
  return useSyncExternalStore(subscribe, () => gate_list.get(gymId));
}

export const drop_in_gate = {
  get: (gymId: string): boolean => read_object(DROP_IN_KEY).value[gymId] === true,
  set(gymId: string, on: boolean): void {
    const flags = { ...read_object(DROP_IN_KEY).value };
    if (on) flags[gymId] = true;
    else delete flags[gymId];
    write_object(DROP_IN_KEY, flags);
  },
};

/** Opens a gate once; rejects with the native error text. */
export async function open_gate(gate: Gate): Promise<void> {
  const pulse = Number(gate.pulseMs);
  await shell_invoke('gate_open', { driver: gate.driver, pulseMs: Number.isFinite(pulse) && pulse > 0 ? Math.round(pulse) : DEFAULT_PULSE_MS });
}

/**
 * The gate as it opens the way out, or null when it has no separate way out:
 * a web box's exit path, or a C3 panel's exit door when it differs from the
 * way-in door. The pulse stays the gate's.
 */
export function exit_opening(gate: Gate): Gate | null {
  const driver = gate.driver;
  if (driver.kind === 'web_box') {
    const path = (driver.exitPath ?? '').trim();
    return path ? { ...gate, driver: { ...driver, openPath: path } } : null;
  }
  if (driver.kind === 'c3') {
    const exit = gate.exitDoor;
    return exit !== null && exit !== undefined && exit !== driver.door ? { ...gate, driver: { ...driver, door: exit } } : null;
  }
  return null;
}

const same_serial = (a: string, b: string) => a.trim().toUpperCase() === b.trim().toUpperCase();

/** The gym's gates that open for a source; none outside the desktop program. */
export function gates_for_source(gymId: string, source: GateSource): Gate[] {
  if (!is_desktop) return [];
  const gates = gate_list.get(gymId);
  switch (source.kind) {
    case 'desk':
      return gates.filter((gate) => gate.desk === true);
    case 'badge':
      return gates.filter((gate) => gate.id === source.gateId);
    case 'fingerprint':
      return gates.filter((gate) => {
        const choice = typeof gate.fingerprint === 'string' ? gate.fingerprint : 'none';
        return choice === 'all' || (choice !== 'none' && same_serial(choice, source.serial));
      });
  }
}

/** Tells the desk that a gate did not open, naming it. */
export function report_open_failure(gate: Gate, error: unknown): void {
  toast.error(i18n.t('devices.gates.openFailed', { name: gate.name, error: error_text(error) }));
}

/** Opens a gate; a failure is a toast naming it. Never rejects. */
export async function open_or_report(gate: Gate): Promise<void> {
  try {
    await open_gate(gate);
  } catch (error) {
    report_open_failure(gate, error);
  }
}

/** Opens every gate of the gym serving the source, all at once; each failure is a toast. */
export async function open_gates_for(gymId: string, source: GateSource): Promise<void> {
  await Promise.all(gates_for_source(gymId, source).map(open_or_report));
}

/** Opens the desk gates when the gym opens them for a drop-in sale. */
export async function open_drop_in_gates(gymId: string): Promise<void> {
  if (!drop_in_gate.get(gymId)) return;
  await open_gates_for(gymId, { kind: 'desk' });
}
