import { toast } from 'sonner';
import {
  checkin_badge,
  decide_for_member,
  find_member_by_badge,
  roster_with_pending_members,
  type CheckinDecision,
  type CheckinList,
  type CheckinMember,
} from '@/features/checkin';
import { gym_pc_settings, host_state_store } from '@/lib/gym-server';
import { arrival_for_badge, arrival_for_fingerprint } from '@/features/live_screen';
import { new_uuid } from '@/lib/device-id';
import { is_desktop, is_main_window, shell_invoke, shell_listen } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';
import { online_state } from '@/lib/online';
import { gym_now, load_roster, refresh_roster, roster_is_fresh } from '@/lib/offline/roster';
import { local_visits, put_visit } from '@/lib/offline/visits';
import { is_local_server, server_origin } from '@/lib/server-origin';
import { create_store } from '@/lib/store';
import { exit_opening, gate_list, gates_for_source, open_gates_for, open_or_report, type Driver, type Gate } from './gates';
import { wall_clock_instant } from './gym-time';

/**
 * The three native swipe sources (C3 panel events, gate-box swipes and
 * fingerprint-terminal scans), each turned into a check-in and a door
 * opening, and the monitor that tells the desk when a door device stopped
 * working. The listeners run in the window "main" of the desktop program only.
 */

// ---------------------------------------------------------------------------
// Native shapes

/** A C3 panel's connection state as the native watch reports it. */
export type C3PanelStatus = { panel: string; watching: boolean; online: boolean; serial: string | null; error: string | null };

export type C3Event = { card: string; pin: number; door: number; event: number; inout: number; verify: number; at: number; time: string };
type C3EventsPayload = { panel: string; events: C3Event[] };

export type BoxRecord = { ip: string; script: number; last_card: string; last_seen: number };
export type BoxesStatus = { running: boolean; port: number | null; error: string | null; addresses: string[]; boxes: BoxRecord[] };
type BoxSwipe = { ip: string; script: number; way: 'in' | 'out'; card: string; at: number };

export type RelayTerminal = { serial_number: string; ip: string; last_seen: number };
export type RelayStatus = {
  running: boolean;
  port: number | null;
  addresses: string[];
  terminals: RelayTerminal[];
  waiting: number;
  server_reachable: boolean;
};
type FingerprintScans = { serial_number: string; lines: string[] };

// ---------------------------------------------------------------------------
// Observable state

export type C3LastCard = { panel: string; card: string; door: number; at: number; member: string | null };
export const c3_state = create_store<{
  statuses: Record<string, C3PanelStatus>;
  last: C3LastCard | null;
  /** Panel key → when the panel last let a card in by itself (ms). */
  selfOpened: Record<string, number>;
}>({ statuses: {}, last: null, selfOpened: {} });

export type BoxLastSwipe = { gateId: string; ip: string; card: string; way: 'in' | 'out'; at: number; member: string | null };
export const box_state = create_store<{ status: BoxesStatus | null; last: BoxLastSwipe | null }>({ status: null, last: null });

/** "server", "panel:<panel key>", "relay", "pc-address". */
export const problem_state = create_store<{ problems: string[] }>({ problems: [] });

// ---------------------------------------------------------------------------
// Helpers

const MINUTE_MS = 60_000;
const SELF_OPENED_TOAST_EVERY_MS = 10 * MINUTE_MS;
const SELF_OPENED_TOAST_MS = 20_000;
const C3_MAX_AGE_MS = 120_000;
const C3_WATCH_EVERY_MS = 60 * MINUTE_MS;
const C3_SWIPE_CODES = new Set([20, 21, 22, 23, 27, 29]);
const C3_SELF_OPENED_CODE = 0;
/** The in/out value of a panel reader that reports the way out. */
const C3_WAY_OUT = 3;
const BOX_REPEAT_MS = 2_000;
const BOX_RETRY_MS = 60_000;
/** A card number some boxes send when nothing real was read. */
const BOX_NO_CARD = '70000';
const SCAN_MAX_AGE_MS = 10 * MINUTE_MS;
const SCAN_OPENS_WITHIN_MS = 2 * MINUTE_MS;
const MONITOR_FIRST_MS = 45_000;
const MONITOR_EVERY_MS = 60_000;
const ALERT_EVERY_MS = 10 * MINUTE_MS;
const ALERT_TOAST_MS = 30_000;
const TERMINAL_RECENT_MS = 10 * MINUTE_MS;

export const BOX_PORT_KEY = 'tarvo.boxPort';
export const DEFAULT_BOX_PORT = 8000;
export const RELAY_KEY = 'tarvo.fingerprintRelay';
export const DEFAULT_RELAY_PORT = 8081;
export const RELAY_ADDRESSES_KEY = 'tarvo.diag.relayAddresses';
/** The upstream of the terminal relay when this page has no server base. */
export const LOOPBACK_UPSTREAM = 'http://127.0.0.1:8000';
export const OPEN_TROUBLESHOOT_EVENT = 'tarvo-open-troubleshoot';

/**
 * Runs the handlers of one kind of event one after another, in arrival
 * order; a failing handler does not stop the next.
 */
export function make_chain(): (work: () => Promise<unknown> | unknown) => Promise<void> {
  let tail: Promise<void> = Promise.resolve();
  return (work) => {
    tail = tail.then(work).then(
      () => undefined,
      () => undefined,
    );
    return tail;
  };
}

/** Keys seen lately; the oldest is forgotten first once `limit` are kept. */
class Recent<V = true> {
  private readonly items = new Map<string, V>();
  constructor(private readonly limit: number) {}
  get(key: string): V | undefined {
    return this.items.get(key);
  }
  has(key: string): boolean {
    return this.items.has(key);
  }
  put(key: string, value: V): void {
    this.items.delete(key);
    this.items.set(key, value);
    while (this.items.size > this.limit) this.items.delete(this.items.keys().next().value as string);
  }
}

const runs_here = () => is_desktop && is_main_window;

/** The gym's check-in list, or null when there is none or it cannot be read. */
async function read_list(gymId: string): Promise<CheckinList | null> {
  try {
    return ((await load_roster(gymId)) as unknown as CheckinList | null) ?? null;
  } catch {
    return null;
  }
}

async function with_pending(gymId: string, list: CheckinList): Promise<CheckinList> {
  try {
    return await roster_with_pending_members(gymId, list);
  } catch {
    return list;
  }
}

/** The list brought up to date; null when the refresh fails. */
async function refreshed_list(gymId: string): Promise<CheckinList | null> {
  try {
    return ((await refresh_roster(gymId)) as unknown as CheckinList | null) ?? null;
  } catch {
    return null;
  }
}

type GymGate = { gymId: string; gate: Gate };

function every_gate(): GymGate[] {
  return Object.entries(gate_list.all()).flatMap(([gymId, gates]) => gates.map((gate) => ({ gymId, gate })));
}

/** The key a C3 panel is known by: its trimmed host, ":" and its port. */
export function panel_key(driver: { host: string; port: number }): string {
  return `${String(driver.host ?? '').trim()}:${driver.port}`;
}

type C3Driver = Extract<Driver, { kind: 'c3' }>;
type WebBoxDriver = Extract<Driver, { kind: 'web_box' }>;

/**
 * A card swiped at a gate: a badge check-in there, which opens the gate when
 * granted. The live screens show it at the time of the swipe (`at`, ms), not
 * at the time the decision came back.
 */
async function check_in_at_gate(gymId: string, gate: Gate, card: string, at: number): Promise<void> {
  try {
    const result = await checkin_badge(gymId, card, { kind: 'badge', gateId: gate.id, sectionId: gate.sectionId ?? null });
    void arrival_for_badge(gymId, card, at, result, null, gate.id).catch(() => undefined);
  } catch (error) {
    toast.error(i18n.t('devices.c3.swipeFailed', { card, error: error_text(error) }));
  }
}

/** The time a device gave its event (ms), else when the page received it. */
function event_time(at: unknown, received: number): number {
  const ms = Number(at);
  return at !== null && at !== undefined && at !== '' && Number.isFinite(ms) ? ms : received;
}

async function member_with_badge(gymId: string, card: string): Promise<CheckinMember | null> {
  const list = await read_list(gymId);
  return list ? find_member_by_badge(list.members, card) : null;
}

// ---------------------------------------------------------------------------
// C3 panels

const c3_seen = new Recent(500);
let last_self_opened_toast = Number.NEGATIVE_INFINITY;

/** The C3 panels of every gym on this PC, one per panel key (the last gate wins). */
function c3_panels(): { host: string; port: number; password: string }[] {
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
export async function watch_c3_panels(): Promise<void> {
  if (!is_desktop) return;
  try {
    const answer = await shell_invoke<C3PanelStatus[]>('c3_watch', {
      panels: c3_panels(),
      utcOffsetMinutes: -new Date().getTimezoneOffset(),
    });
    if (Array.isArray(answer)) c3_state.set({ statuses: Object.fromEntries(answer.map((status) => [status.panel, status])) });
  } catch {
    // The watch stays as it was.
  }
}

function note_self_opened(panel: string): void {
  const now = Date.now();
  c3_state.set((state) => ({ selfOpened: { ...state.selfOpened, [panel]: now } }));
  if (now - last_self_opened_toast < SELF_OPENED_TOAST_EVERY_MS) return;
  last_self_opened_toast = now;
  toast.warning(i18n.t('devices.c3.selfOpened'), { duration: SELF_OPENED_TOAST_MS });
}

async function c3_swipe(gymId: string, gate: Gate & { driver: C3Driver }, panel: string, event: C3Event, at: number): Promise<void> {
  const member = await member_with_badge(gymId, event.card);
  c3_state.set({ last: { panel, card: event.card, door: event.door, at: event.at, member: member?.full_name ?? null } });

  const door = gate.driver.door;
  const exit = gate.exitDoor ?? null;
  const same_door = exit === null || exit === door;
  let way: 'in' | 'out';
  if (event.door === door && same_door) way = event.inout === C3_WAY_OUT ? 'out' : 'in';
  else if (event.door === door) way = 'in';
  else if (exit !== null && event.door === exit) way = 'out';
  else return;

  if (way === 'out') {
    if (member) await open_or_report({ ...gate, driver: { ...gate.driver, door: exit ?? door } });
    return;
  }
  await check_in_at_gate(gymId, gate, event.card, at);
}

async function handle_c3_events(payload: C3EventsPayload, received: number): Promise<void> {
  const panel = String(payload?.panel ?? '');
  for (const event of Array.isArray(payload?.events) ? payload.events : []) {
    const key = [panel, event.card, event.door, event.event, event.time].join('|');
    if (c3_seen.has(key) || Date.now() - Number(event.at) > C3_MAX_AGE_MS) continue;
    c3_seen.put(key, true);
    const card = String(event.card ?? '');
    if (card === '0' || card === '') continue;
    if (event.event === C3_SELF_OPENED_CODE) {
      note_self_opened(panel);
      continue;
    }
    if (!C3_SWIPE_CODES.has(event.event)) continue;
    for (const { gymId, gate } of every_gate()) {
      if (gate.driver.kind === 'c3' && panel_key(gate.driver) === panel) {
        await c3_swipe(gymId, gate as Gate & { driver: C3Driver }, panel, event, event_time(event.at, received));
      }
    }
  }
}

let c3_started = false;

/** Boot step: panel statuses and card events, and the watch kept in line with the gates. */
export async function start_c3_watch(): Promise<void> {
  if (!runs_here() || c3_started) return;
  c3_started = true;
  const chain = make_chain();
  await shell_listen<C3PanelStatus>('c3-status', (status) => {
    if (status && typeof status.panel === 'string') c3_state.set((state) => ({ statuses: { ...state.statuses, [status.panel]: status } }));
  });
  await shell_listen<C3EventsPayload>('c3-events', (payload) => {
    const received = Date.now();
    void chain(() => handle_c3_events(payload, received));
  });
  gate_list.subscribe(() => void watch_c3_panels());
  await watch_c3_panels();
  setInterval(() => void watch_c3_panels(), C3_WATCH_EVERY_MS);
}

// ---------------------------------------------------------------------------
// Gate boxes

export const box_port = {
  /** The port the gate boxes call on this PC (1-65535, default 8000). */
  get(): number {
    try {
      const port = Number(localStorage.getItem(BOX_PORT_KEY));
      return Number.isInteger(port) && port >= 1 && port <= 65535 ? port : DEFAULT_BOX_PORT;
    } catch {
      return DEFAULT_BOX_PORT;
    }
  },
  /** Keeps a new port and restarts the listener on it. */
  async set(port: number): Promise<BoxesStatus | null> {
    if (!Number.isInteger(port) || port < 1 || port > 65535) throw new RangeError(`not a port: ${port}`);
    try {
      localStorage.setItem(BOX_PORT_KEY, String(port));
    } catch {
      // Not kept: the listener still moves to the port for this run.
    }
    return listen_boxes(port);
  },
};

function web_box_gates(): (GymGate & { gate: Gate & { driver: WebBoxDriver } })[] {
  return every_gate().filter((entry): entry is GymGate & { gate: Gate & { driver: WebBoxDriver } } => entry.gate.driver.kind === 'web_box');
}

/**
 * Starts the box listener on the box port when some gym has a web-box gate,
 * stops it otherwise; the answer becomes the box status. Failures are ignored.
 */
export async function listen_boxes(port = box_port.get()): Promise<BoxesStatus | null> {
  if (!is_desktop) return null;
  try {
    const status = await shell_invoke<BoxesStatus>('boxes_listen', { port: web_box_gates().length > 0 ? port : 0 });
    box_state.set({ status });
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

/** Lets the boxes reach the listener's port through the firewall; rejects with the native text ("canceled" when refused). */
export async function allow_box_firewall(port = box_port.get()): Promise<void> {
  await shell_invoke('boxes_allow_firewall', { port });
}

const box_recent = new Recent<number>(200);

const script_of = (driver: WebBoxDriver) => {
  const script = Number(driver.script);
  return Number.isInteger(script) && script > 0 ? script : 1;
};

/** Hands a swipe to another program; only its answer "1" opens. */
async function forward_swipe(gate: Gate & { driver: WebBoxDriver }, swipe: BoxSwipe, template: string): Promise<void> {
  let answer: unknown;
  try {
    answer = await shell_invoke<string>('boxes_get', { url: template.split('{card}').join(encodeURIComponent(swipe.card)) });
  } catch (error) {
    toast.error(i18n.t('devices.webBox.forwardFailed', { name: gate.name, error: error_text(error) }));
    return;
  }
  if (String(answer ?? '').trim() !== '1') return;
  const opening = swipe.way === 'in' ? gate : exit_opening(gate);
  if (opening) await open_or_report(opening);
}

async function handle_box_swipe(swipe: BoxSwipe, received: number): Promise<void> {
  const card = String(swipe?.card ?? '');
  if (!card || card === BOX_NO_CARD) return;
  const ip = String(swipe.ip ?? '');
  const at = event_time(swipe.at, received);
  const key = [ip, swipe.way, card].join('|');
  const before = box_recent.get(key);
  if (before !== undefined && Math.abs(at - before) < BOX_REPEAT_MS) return;
  box_recent.put(key, at);

  const boxes = web_box_gates();
  const by_host = boxes.filter(({ gate }) => String(gate.driver.host ?? '').trim() === ip);
  const gates = by_host.length > 0 ? by_host : boxes.filter(({ gate }) => script_of(gate.driver) === Number(swipe.script));

  for (const { gymId, gate } of gates) {
    const template = String((swipe.way === 'out' ? gate.driver.forwardOut : gate.driver.forwardIn) ?? '').trim();
    if (template) {
      box_state.set({ last: { gateId: gate.id, ip, card, way: swipe.way, at, member: null } });
      await forward_swipe(gate, swipe, template);
      continue;
    }
    const member = await member_with_badge(gymId, card);
    box_state.set({ last: { gateId: gate.id, ip, card, way: swipe.way, at, member: member?.full_name ?? null } });
    if (swipe.way === 'out') {
      const opening = exit_opening(gate);
      if (member && opening) await open_or_report(opening);
      continue;
    }
    await check_in_at_gate(gymId, gate, card, at);
  }
}

let boxes_started = false;

/** Boot step: box swipes, and the listener kept in line with the gates and retried while down. */
export async function start_box_listener(): Promise<void> {
  if (!runs_here() || boxes_started) return;
  boxes_started = true;
  const chain = make_chain();
  await shell_listen<BoxSwipe>('box-swipe', (swipe) => {
    const received = Date.now();
    void chain(() => handle_box_swipe(swipe, received));
  });
  gate_list.subscribe(() => void listen_boxes());
  await listen_boxes();
  setInterval(() => {
    if (!box_state.get().status?.running && web_box_gates().length > 0) void listen_boxes();
  }, BOX_RETRY_MS);
}

// ---------------------------------------------------------------------------
// Fingerprint terminals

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
      return { gymId: String(gymId), port: Number.isInteger(number) && number >= 1 && number <= 65535 ? number : DEFAULT_RELAY_PORT };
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

const scans_seen = new Recent(500);

/** One scan line: PIN and instant, or null when it is to be skipped. */
function read_line(line: string, zone: string | null | undefined, now: number): { pin: string; at: number } | null {
  const fields = String(line ?? '').split('\t');
  const pin = (fields[0] ?? '').trim();
  const time = (fields[1] ?? '').trim();
  if (!pin) return null;
  const at = wall_clock_instant(time, zone);
  if (at === null || now - at > SCAN_MAX_AGE_MS) return null;
  const key = `${pin}|${time}`;
  if (scans_seen.has(key)) return null;
  scans_seen.put(key, true);
  return { pin, at };
}

const member_with_pin = (list: CheckinList, pin: string) =>
  list.members.find((member) => member.device_pin !== null && member.device_pin !== undefined && String(member.device_pin) === pin) ?? null;

/** The decision for the member holding the PIN, with the members changed on this PC overlaid; null when nobody holds it. */
async function decide_scan_of(gymId: string, list: CheckinList, pin: string, at: number, sectionId: string | null): Promise<CheckinDecision | null> {
  const overlaid = await with_pending(gymId, list);
  const member = member_with_pin(overlaid, pin);
  return member ? decide_for_member(overlaid, await local_visits(gymId), member, at, 'biometric', sectionId) : null;
}

/** A granted offline scan that counts is kept as a visit of this PC. */
async function keep_offline_visit(gymId: string, decision: CheckinDecision, at: number): Promise<void> {
  const { member, membership, result } = decision;
  if (!member || result.status !== 'granted' || decision.reentry || decision.passage) return;
  try {
    await put_visit({
      id: new_uuid(),
      gymId,
      memberId: member.id,
      membershipId: membership?.id ?? null,
      at: new Date(at).toISOString(),
      consumesSession: membership?.sessions_total !== null && membership?.sessions_total !== undefined,
    });
  } catch {
    // The server still records the relayed scan; only this PC's next decisions miss it.
  }
}

async function handle_scan(gymId: string, serial: string, pin: string, at: number, current: CheckinList): Promise<CheckinList> {
  let list = current;
  const source = { kind: 'fingerprint', serial } as const;
  const doors_open = gym_now(list) - at <= SCAN_OPENS_WITHIN_MS && gates_for_source(gymId, source).length > 0;
  const online = online_state.get().online;
  if (online && !roster_is_fresh(list)) {
    // Nothing to open: the server records the scan itself through the relay.
    if (!doors_open) return list;
    list = (await refreshed_list(gymId)) ?? list;
  }

  const device = (list.devices ?? []).find((d) => String(d.serial_number ?? '').toUpperCase() === serial.toUpperCase());
  const section = device?.section_id ?? null;
  let decision = await decide_scan_of(gymId, list, pin, at, section);
  if (!decision) {
    // Nobody holds the PIN: offline, the live screens show the unknown
    // finger; online, the server records the relayed scan.
    if (!online) void arrival_for_fingerprint(gymId, pin, at, null, serial).catch(() => undefined);
    return list;
  }
  // A terminal at the way out lets any member the gym knows through; nothing is counted.
  if (device?.direction === 'out') {
    if (doors_open) void open_gates_for(gymId, source);
    return list;
  }

  if (doors_open && online && decision.result.status !== 'granted') {
    const fresh = await refreshed_list(gymId);
    if (fresh) {
      list = fresh;
      decision = (await decide_scan_of(gymId, list, pin, at, section)) ?? decision;
    }
  }
  const granted = decision.result.status === 'granted';
  if (granted && doors_open) void open_gates_for(gymId, source);
  // Online the server records the relayed scan; only a grant is shown from
  // here at once. Offline, every decision made here is shown, and a grant
  // that counts is kept as a visit of this PC.
  if (granted || !online) void arrival_for_fingerprint(gymId, pin, at, decision.result, serial).catch(() => undefined);
  if (!online) await keep_offline_visit(gymId, decision, at);
  return list;
}

async function handle_scans(payload: FingerprintScans): Promise<void> {
  const gymId = relay_settings.get()?.gymId;
  if (!gymId) return;
  let list = await read_list(gymId);
  if (!list) return;
  const serial = String(payload?.serial_number ?? '');
  for (const line of Array.isArray(payload?.lines) ? payload.lines : []) {
    const scan = read_line(line, list.gym?.timezone, gym_now(list));
    if (scan) list = await handle_scan(gymId, serial, scan.pin, scan.at, list);
  }
}

let relay_started = false;

/** Boot step: terminal scans, and the relay started when this PC has relay settings. */
export async function start_fingerprint_relay(): Promise<void> {
  if (!runs_here() || relay_started) return;
  relay_started = true;
  const chain = make_chain();
  await shell_listen<FingerprintScans>('fingerprint-scans', (payload) => void chain(() => handle_scans(payload)));
  const settings = relay_settings.get();
  if (!settings) return;
  try {
    await relay_commands.start(settings.port);
  } catch {
    // The devices page shows the relay as not running.
  }
}

// ---------------------------------------------------------------------------
// Problem monitor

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

let offline_panels = new Set<string>();
let last_alert = Number.NEGATIVE_INFINITY;

async function relay_problems(): Promise<string[]> {
  if (!relay_settings.get()) return [];
  let status: RelayStatus;
  try {
    status = await relay_commands.status();
  } catch {
    return [];
  }
  if (!status.running) return ['relay'];
  const now = Date.now();
  const seen_lately = (status.terminals ?? []).some((terminal) => now - Number(terminal.last_seen) <= TERMINAL_RECENT_MS);
  const addresses = Array.isArray(status.addresses) ? status.addresses : [];
  if (seen_lately) {
    if (addresses.length > 0) remember_relay_addresses(addresses);
    return [];
  }
  const remembered = remembered_relay_addresses();
  return remembered.length > 0 && !remembered.some((address) => addresses.includes(address)) ? ['pc-address'] : [];
}

/** One run of the monitor: the current problems, and an alert when one is new. */
export async function check_problems(): Promise<string[]> {
  const problems: string[] = [];

  const serves_gym = is_local_server || gym_pc_settings.get().on;
  if (serves_gym && host_state_store.get().status.phase === 'error') problems.push('server');

  let statuses: C3PanelStatus[] = [];
  try {
    const answer = await shell_invoke<C3PanelStatus[]>('c3_status');
    statuses = Array.isArray(answer) ? answer : [];
  } catch {
    statuses = [];
  }
  const watched = new Set(c3_panels().map((panel) => panel_key(panel)));
  const offline_now = new Set(statuses.filter((s) => watched.has(s.panel) && !s.online).map((s) => s.panel));
  for (const panel of offline_now) if (offline_panels.has(panel)) problems.push(`panel:${panel}`);
  offline_panels = offline_now;

  problems.push(...(await relay_problems()));

  const before = new Set(problem_state.get().problems);
  problem_state.set({ problems });
  const now = Date.now();
  if (problems.some((code) => !before.has(code)) && now - last_alert > ALERT_EVERY_MS) {
    last_alert = now;
    toast.warning(i18n.t('troubleshoot.alert.title'), {
      description: i18n.t('troubleshoot.alert.body'),
      duration: ALERT_TOAST_MS,
      action: { label: i18n.t('troubleshoot.open'), onClick: () => window.dispatchEvent(new Event(OPEN_TROUBLESHOOT_EVENT)) },
    });
  }
  return problems;
}

let monitor_started = false;

/** Boot step: checks the door devices 45 s after start, then every minute. */
export function start_problem_monitor(): void {
  if (!runs_here() || monitor_started) return;
  monitor_started = true;
  const run = () => void check_problems().catch(() => undefined);
  setTimeout(() => {
    run();
    setInterval(run, MONITOR_EVERY_MS);
  }, MONITOR_FIRST_MS);
}
