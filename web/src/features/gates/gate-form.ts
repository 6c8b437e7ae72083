import i18n from '@/lib/i18n';
import type { Driver, DriverKind, Gate } from '@/lib/gates';

/** A fingerprint terminal of the gym, as the devices list gives it. */
export type FingerprintDevice = {
  serial_number: string;
  name: string;
  section_id?: string | null;
  section_name?: string | null;
  /** Absent counts as "in". */
  direction?: 'in' | 'out' | null;
};

/** The kinds in the order the form offers them. */
export const DRIVER_KINDS: readonly DriverKind[] = ['modbus', 'usb_hid', 'usb_serial', 'zkteco', 'c3', 'web_box'];

/** Kinds reached over the network: they have a host and a port. */
export const NETWORK_KINDS: readonly DriverKind[] = ['modbus', 'zkteco', 'c3', 'web_box'];

/** Kinds that open for member cards swiped at the gate itself and lead to a section. */
export const CARD_KINDS: readonly DriverKind[] = ['c3', 'web_box'];

export const is_network_kind = (kind: DriverKind) => NETWORK_KINDS.includes(kind);
export const is_card_kind = (kind: DriverKind) => CARD_KINDS.includes(kind);
export const is_usb_kind = (kind: DriverKind) => kind === 'usb_hid' || kind === 'usb_serial';

/** The settings a new driver of this kind starts with. */
export function driver_defaults(kind: DriverKind): Driver {
  switch (kind) {
    case 'modbus':
      return { kind, host: '', port: 502, unit: 1, coil: 0 };
    case 'usb_hid':
      return { kind, serial: null, channel: 1 };
    case 'usb_serial':
      return { kind, port: '', channel: 1 };
    case 'zkteco':
      return { kind, host: '', port: 4370, password: 0 };
    case 'c3':
      return { kind, host: '192.168.1.201', port: 4370, password: '', door: 1 };
    case 'web_box':
      return { kind, host: '', port: 80, script: 1, openPath: '/open', exitPath: '/close', forwardIn: '', forwardOut: '' };
  }
}

/** A gate not saved yet: a Modbus relay that opens for desk check-ins and every fingerprint terminal. */
export function new_gate(name: string = i18n.t('devices.gates.namePlaceholder')): Gate {
  return {
    id: crypto.randomUUID(),
    name,
    driver: driver_defaults('modbus'),
    pulseMs: 1000,
    exitDoor: null,
    desk: true,
    fingerprint: 'all',
    sectionId: null,
  };
}

/**
 * The gate with another kind of driver: the kind's defaults replace the old
 * settings. Card gates stop opening for fingerprint scans (their own readers
 * decide); a C3 panel gets door 2 as its way out.
 */
export function with_kind(gate: Gate, kind: DriverKind): Gate {
  if (gate.driver.kind === kind) return gate;
  return {
    ...gate,
    driver: driver_defaults(kind),
    exitDoor: kind === 'c3' ? 2 : null,
    fingerprint: is_card_kind(kind) ? 'none' : gate.fingerprint,
  };
}

/** A web box's address for the way in: the port is left out when it is 80. */
export function box_open_address(driver: Extract<Driver, { kind: 'web_box' }>): string {
  const port = driver.port === 80 ? '' : `:${driver.port}`;
  return `http://${driver.host}${port}${driver.openPath}`;
}

/** The one-line description of a gate's driver shown under its name. */
export function gate_summary(gate: Gate): string {
  const d = gate.driver;
  switch (d.kind) {
    case 'modbus':
      return `Modbus ${d.host}:${d.port} · unit ${d.unit} · coil ${d.coil}`;
    case 'usb_hid':
      return `USB HID ${d.serial ?? '*'} · relay ${d.channel}`;
    case 'usb_serial':
      return `USB ${d.port} · relay ${d.channel}`;
    case 'zkteco':
      return `ZKTeco ${d.host}:${d.port}`;
    case 'c3':
      return `C3 ${d.host}:${d.port} · door ${d.door}`;
    case 'web_box':
      return `${box_open_address(d)} · script${d.script ?? 1}`;
  }
}

/**
 * The pulse typed in seconds, in milliseconds. An empty, zero or unreadable
 * entry is one second; a negative one too, since the desktop program refuses
 * a negative pulse outright. Longer than 10 s or shorter than 0.1 s is held
 * to those bounds, as the gate itself would.
 */
export function pulse_ms(text: string): number {
  const seconds = Number(text.trim().replace(',', '.'));
  if (text.trim() === '' || !Number.isFinite(seconds) || seconds <= 0) return 1000;
  return Math.min(10_000, Math.max(100, Math.round(seconds * 1000)));
}

/** The stored pulse as the form shows it, in seconds. */
export function pulse_text(ms: number): string {
  return String(Math.round(ms / 100) / 10);
}

/** A number field's entry: an empty entry reads as 0, anything unreadable as NaN. */
export function field_number(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? 0 : Number(trimmed);
}

const whole = (value: number | undefined, min: number, max: number) => typeof value === 'number' && Number.isInteger(value) && value >= min && value <= max;

/**
 * Whether the form may be saved or tested. Beyond the fields each kind needs,
 * every number must be a whole number the desktop program can take (a port
 * above 65535 or a fractional door would make every opening fail).
 */
export function gate_form_valid(gate: Gate, listenPort: number): boolean {
  const d = gate.driver;
  switch (d.kind) {
    case 'modbus':
      return d.host.trim() !== '' && whole(d.port, 1, 65535) && whole(d.unit, 0, 255) && whole(d.coil, 0, 65535);
    case 'zkteco':
      return d.host.trim() !== '' && whole(d.port, 1, 65535) && whole(d.password, 0, 4_294_967_295);
    case 'c3':
      return (
        d.host.trim() !== '' && whole(d.port, 1, 65535) && whole(d.door, 1, 4) && (gate.exitDoor === null || gate.exitDoor === undefined || whole(gate.exitDoor, 1, 4))
      );
    case 'web_box':
      return d.host.trim() !== '' && whole(d.port, 1, 65535) && whole(d.script ?? 1, 1, 99) && whole(listenPort, 1, 65535);
    case 'usb_serial':
      return d.port.trim() !== '' && whole(d.channel, 0, 16);
    case 'usb_hid':
      // Channel 0 (an emptied field) drives relay 1, as the board does.
      return whole(d.channel, 0, 16);
  }
}

/** The gate as it is saved: the name trimmed (empty: the placeholder), the pulse from the seconds typed. */
export function finished_gate(gate: Gate, pulseText: string, placeholder: string): Gate {
  const name = gate.name.trim() || placeholder;
  return { ...gate, name, pulseMs: gate.driver.kind === 'web_box' ? gate.pulseMs : pulse_ms(pulseText) };
}

/** The gate list with this gate put in place of the one with its id, or added at the end. */
export function put_gate(gates: Gate[], gate: Gate): Gate[] {
  return gates.some((g) => g.id === gate.id) ? gates.map((g) => (g.id === gate.id ? gate : g)) : [...gates, gate];
}
