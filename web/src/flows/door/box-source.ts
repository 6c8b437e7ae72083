import { toast } from 'sonner';
import { is_desktop, is_main_window, shell_invoke, shell_listen } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { box_state, exit_opening, gate_list, listen_boxes, open_or_report, web_box_gates, type BoxState, type WebBoxGate } from '@/lib/gates';
import i18n from '@/lib/i18n';
import type { Store } from '@/lib/store';
import { event_time, make_chain } from './chain';
import type { DoorFlow } from './flow';

/**
 * Gate-box swipes from the native listener: a card on the way in becomes a
 * check-in at the box's gate, a card on the way out lets a known member
 * out, and a gate that hands its swipes to another program opens on that
 * program's answer "1" only.
 */

export type BoxSwipe = { ip: string; script: number; way: 'in' | 'out'; card: string; at: number };

const BOX_RETRY_MS = 60_000;
/** A card number some boxes send when nothing real was read. */
const BOX_NO_CARD = '70000';

const script_of = (gate: WebBoxGate) => {
  const script = Number(gate.driver.script);
  return Number.isInteger(script) && script > 0 ? script : 1;
};

export type BoxSourceDeps = { flow: DoorFlow; state?: Store<BoxState> };

export function create_box_source({ flow, state = box_state }: BoxSourceDeps) {
  const chain = make_chain();
  let started = false;
  let stops: (() => void)[] = [];

  /** Hands a swipe to another program; only its answer "1" opens. */
  async function forward(gate: WebBoxGate, swipe: BoxSwipe, template: string): Promise<void> {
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

  async function handle(swipe: BoxSwipe, received: number): Promise<void> {
    const card = String(swipe?.card ?? '');
    if (!card || card === BOX_NO_CARD) return;
    const ip = String(swipe.ip ?? '');
    const at = event_time(swipe.at, received);
    if (!flow.repeats.first_time('box', [ip, swipe.way, card].join('|'), at)) return;

    const boxes = web_box_gates();
    const by_host = boxes.filter(({ gate }) => String(gate.driver.host ?? '').trim() === ip);
    const gates = by_host.length > 0 ? by_host : boxes.filter(({ gate }) => script_of(gate) === Number(swipe.script));

    for (const { gymId, gate } of gates) {
      const template = String((swipe.way === 'out' ? gate.driver.forwardOut : gate.driver.forwardIn) ?? '').trim();
      if (template) {
        state.set({ last: { gateId: gate.id, ip, card, way: swipe.way, at, member: null } });
        await forward(gate, swipe, template);
        continue;
      }
      const list = await flow.read_list(gymId);
      const member = flow.member_with_badge(list, card);
      state.set({ last: { gateId: gate.id, ip, card, way: swipe.way, at, member: member?.full_name ?? null } });
      if (swipe.way === 'out') {
        const opening = exit_opening(gate);
        if (member && opening) await open_or_report(opening);
        continue;
      }
      await flow.gate_swipe(gymId, gate, card, at, list);
    }
  }

  const listen = () => listen_boxes(undefined, state);

  return {
    /** Box swipes, and the listener kept in line with the gates and retried while down (window "main" of the desktop program only). */
    async start(): Promise<void> {
      if (!is_desktop || !is_main_window || started) return;
      started = true;
      stops.push(
        await shell_listen<BoxSwipe>('box-swipe', (swipe) => {
          const received = Date.now();
          void chain(() => handle(swipe, received));
        }),
        gate_list.subscribe(() => void listen()),
      );
      const timer = setInterval(() => {
        if (!state.get().status?.running && web_box_gates().length > 0) void listen();
      }, BOX_RETRY_MS);
      stops.push(() => clearInterval(timer));
      await listen();
    },
    stop(): void {
      for (const stop of stops) stop();
      stops = [];
      started = false;
    },
    idle: () => chain.idle(),
  };
}
