import { is_desktop, is_main_window, shell_listen } from '@/lib/desktop/shell';
import type { CheckinDecision, CheckinList } from '@/lib/checkin';
import { gates_for_source, relay_commands, relay_settings, wall_clock_instant } from '@/lib/gates';
import { online_state } from '@/lib/online';
import { gym_now, roster_is_fresh } from '@/lib/offline/roster';
import { make_chain } from './chain';
import type { DoorFlow } from './flow';

/**
 * Fingerprint-terminal scans, relayed by this PC to the gym server: the
 * server records them itself, so this PC decides only to open a door at
 * once, and offline to show and keep what it let in.
 */

export type FingerprintScans = { serial_number: string; lines: string[] };

const MINUTE_MS = 60_000;
const SCAN_MAX_AGE_MS = 10 * MINUTE_MS;
const SCAN_OPENS_WITHIN_MS = 2 * MINUTE_MS;

export type FingerprintSourceDeps = {
  flow: DoorFlow;
  /** The list brought up to date; null when the refresh fails. */
  refresh_list(gymId: string): Promise<CheckinList | null>;
  decide_for_pin(gymId: string, list: CheckinList, pin: string, at: number, sectionId: string | null): Promise<CheckinDecision | null>;
  keep_visit(gymId: string, decision: CheckinDecision, at: number): Promise<void>;
};

export function create_fingerprint_source({ flow, refresh_list, decide_for_pin, keep_visit }: FingerprintSourceDeps) {
  const chain = make_chain();
  let started = false;
  let stops: (() => void)[] = [];

  async function refreshed(gymId: string): Promise<CheckinList | null> {
    try {
      return await refresh_list(gymId);
    } catch {
      return null;
    }
  }

  /** One scan line: PIN and instant, or null when it is to be skipped. */
  function read_line(line: string, zone: string | null | undefined, now: number): { pin: string; at: number } | null {
    const fields = String(line ?? '').split('\t');
    const pin = (fields[0] ?? '').trim();
    const time = (fields[1] ?? '').trim();
    if (!pin) return null;
    const at = wall_clock_instant(time, zone);
    if (at === null || now - at > SCAN_MAX_AGE_MS) return null;
    return flow.repeats.first_time('fingerprint', `${pin}|${time}`, at) ? { pin, at } : null;
  }

  async function handle_scan(gymId: string, serial: string, pin: string, at: number, current: CheckinList): Promise<CheckinList> {
    let list = current;
    const source = { kind: 'fingerprint', serial } as const;
    const doors_open = gym_now(list) - at <= SCAN_OPENS_WITHIN_MS && gates_for_source(gymId, source).length > 0;
    const online = online_state.get().online;
    if (online && !roster_is_fresh(list)) {
      // Nothing to open: the server records the scan itself through the relay.
      if (!doors_open) return list;
      list = (await refreshed(gymId)) ?? list;
    }

    const device = (list.devices ?? []).find((d) => String(d.serial_number ?? '').toUpperCase() === serial.toUpperCase());
    const section = device?.section_id ?? null;
    let decision = await decide_for_pin(gymId, list, pin, at, section);
    if (!decision) {
      // Nobody holds the PIN: offline, the live screens show the unknown
      // finger; online, the server records the relayed scan.
      if (!online) flow.arrive(gymId, { kind: 'fingerprint', serial, pin, at, result: null });
      return list;
    }
    // A terminal at the way out lets any member the gym knows through; nothing is counted.
    if (device?.direction === 'out') {
      if (doors_open) flow.open(gymId, source);
      return list;
    }

    if (doors_open && online && decision.result.status !== 'granted') {
      const fresh = await refreshed(gymId);
      if (fresh) {
        list = fresh;
        decision = (await decide_for_pin(gymId, list, pin, at, section)) ?? decision;
      }
    }
    const granted = decision.result.status === 'granted';
    if (granted && doors_open) flow.open(gymId, source);
    // Online the server records the relayed scan; only a grant is shown from
    // here at once. Offline, every decision made here is shown, and a grant
    // that counts is kept as a visit of this PC.
    if (granted || !online) flow.arrive(gymId, { kind: 'fingerprint', serial, pin, at, result: decision.result });
    if (!online) await keep_visit(gymId, decision, at);
    return list;
  }

  /** A terminal's upload: its list is read once, then each line in order. */
  async function handle(payload: FingerprintScans): Promise<void> {
    const gymId = relay_settings.get()?.gymId;
    if (!gymId) return;
    let list = await flow.read_list(gymId);
    if (!list) return;
    const serial = String(payload?.serial_number ?? '');
    for (const line of Array.isArray(payload?.lines) ? payload.lines : []) {
      const scan = read_line(line, list.gym?.timezone, gym_now(list));
      if (scan) list = await handle_scan(gymId, serial, scan.pin, scan.at, list);
    }
  }

  return {
    /** Terminal scans, and the relay started when this PC has relay settings (window "main" of the desktop program only). */
    async start(): Promise<void> {
      if (!is_desktop || !is_main_window || started) return;
      started = true;
      stops.push(await shell_listen<FingerprintScans>('fingerprint-scans', (payload) => void chain(() => handle(payload))));
      const settings = relay_settings.get();
      if (!settings) return;
      try {
        await relay_commands.start(settings.port);
      } catch {
        // The devices page shows the relay as not running.
      }
    },
    stop(): void {
      for (const stop of stops) stop();
      stops = [];
      started = false;
    },
    idle: () => chain.idle(),
  };
}
