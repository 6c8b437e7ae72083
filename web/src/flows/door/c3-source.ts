import { toast } from 'sonner';
import { is_desktop, is_main_window, shell_listen } from '@/lib/desktop/shell';
import { c3_state, every_gate, gate_list, open_or_report, panel_key, watch_c3_panels, type C3Gate, type C3PanelStatus, type C3State } from '@/lib/gates';
import i18n from '@/lib/i18n';
import type { Store } from '@/lib/store';
import { event_time, make_chain } from './chain';
import type { DoorFlow } from './flow';

/**
 * C3 panel events from the native watch: a card at a gate's door becomes a
 * check-in there, a card at its exit door lets a known member out, and a
 * card the panel let in by itself is a warning. The native side keeps a
 * poll's late reply, so a record may come with the next poll, once.
 */

export type C3Event = { card: string; pin: number; door: number; event: number; inout: number; verify: number; at: number; time: string };
export type C3EventsPayload = { panel: string; events: C3Event[] };

const MINUTE_MS = 60_000;
const SELF_OPENED_TOAST_EVERY_MS = 10 * MINUTE_MS;
const SELF_OPENED_TOAST_MS = 20_000;
const C3_MAX_AGE_MS = 120_000;
const C3_WATCH_EVERY_MS = 60 * MINUTE_MS;
const C3_SWIPE_CODES = new Set([20, 21, 22, 23, 27, 29]);
const C3_SELF_OPENED_CODE = 0;
/** The in/out value of a panel reader that reports the way out. */
const C3_WAY_OUT = 3;

export type C3SourceDeps = { flow: DoorFlow; state?: Store<C3State> };

export function create_c3_source({ flow, state = c3_state }: C3SourceDeps) {
  const chain = make_chain();
  let last_self_opened_toast = Number.NEGATIVE_INFINITY;
  let started = false;
  let stops: (() => void)[] = [];

  function note_self_opened(panel: string): void {
    const now = Date.now();
    state.set((current) => ({ selfOpened: { ...current.selfOpened, [panel]: now } }));
    if (now - last_self_opened_toast < SELF_OPENED_TOAST_EVERY_MS) return;
    last_self_opened_toast = now;
    toast.warning(i18n.t('devices.c3.selfOpened'), { duration: SELF_OPENED_TOAST_MS });
  }

  async function swipe(gymId: string, gate: C3Gate, panel: string, event: C3Event, at: number): Promise<void> {
    const list = await flow.read_list(gymId);
    const member = flow.member_with_badge(list, event.card);
    state.set({ last: { panel, card: event.card, door: event.door, at: event.at, member: member?.full_name ?? null } });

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
    await flow.gate_swipe(gymId, gate, event.card, at, list);
  }

  async function handle(payload: C3EventsPayload, received: number): Promise<void> {
    const panel = String(payload?.panel ?? '');
    for (const event of Array.isArray(payload?.events) ? payload.events : []) {
      const key = [panel, event.card, event.door, event.event, event.time].join('|');
      if (Date.now() - Number(event.at) > C3_MAX_AGE_MS || !flow.repeats.first_time('c3', key, Number(event.at))) continue;
      const card = String(event.card ?? '');
      if (card === '0' || card === '') continue;
      if (event.event === C3_SELF_OPENED_CODE) {
        note_self_opened(panel);
        continue;
      }
      if (!C3_SWIPE_CODES.has(event.event)) continue;
      for (const { gymId, gate } of every_gate()) {
        if (gate.driver.kind === 'c3' && panel_key(gate.driver) === panel) {
          await swipe(gymId, gate as C3Gate, panel, event, event_time(event.at, received));
        }
      }
    }
  }

  const watch = () => watch_c3_panels(state);

  return {
    /** Panel statuses and card events, and the watch kept in line with the gates (window "main" of the desktop program only). */
    async start(): Promise<void> {
      if (!is_desktop || !is_main_window || started) return;
      started = true;
      stops.push(
        await shell_listen<C3PanelStatus>('c3-status', (status) => {
          if (status && typeof status.panel === 'string') state.set((current) => ({ statuses: { ...current.statuses, [status.panel]: status } }));
        }),
        await shell_listen<C3EventsPayload>('c3-events', (payload) => {
          const received = Date.now();
          void chain(() => handle(payload, received));
        }),
        gate_list.subscribe(() => void watch()),
      );
      const timer = setInterval(() => void watch(), C3_WATCH_EVERY_MS);
      stops.push(() => clearInterval(timer));
      await watch();
    },
    stop(): void {
      for (const stop of stops) stop();
      stops = [];
      started = false;
    },
    /** Settles once every event received so far is handled. */
    idle: () => chain.idle(),
  };
}
