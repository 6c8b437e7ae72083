import { create_store, type Store } from '@/lib/store';

/**
 * What the door devices last reported, for the screens that show them: the
 * C3 panels' connections and last card, the gate boxes' listener and last
 * swipe, and the problems the monitor found. The swipe sources write here.
 */

/** A C3 panel's connection state as the native watch reports it. */
export type C3PanelStatus = { panel: string; watching: boolean; online: boolean; serial: string | null; error: string | null };

export type BoxRecord = { ip: string; script: number; last_card: string; last_seen: number };
export type BoxesStatus = { running: boolean; port: number | null; error: string | null; addresses: string[]; boxes: BoxRecord[] };

export type RelayTerminal = { serial_number: string; ip: string; last_seen: number };
export type RelayStatus = {
  running: boolean;
  port: number | null;
  addresses: string[];
  terminals: RelayTerminal[];
  waiting: number;
  server_reachable: boolean;
};

export type C3LastCard = { panel: string; card: string; door: number; at: number; member: string | null };
export type C3State = {
  statuses: Record<string, C3PanelStatus>;
  last: C3LastCard | null;
  /** Panel key → when the panel last let a card in by itself (ms). */
  selfOpened: Record<string, number>;
};

export type BoxLastSwipe = { gateId: string; ip: string; card: string; way: 'in' | 'out'; at: number; member: string | null };
export type BoxState = { status: BoxesStatus | null; last: BoxLastSwipe | null };

/** "server", "panel:<panel key>", "relay", "pc-address". */
export type ProblemState = { problems: string[] };

export const new_c3_state = (): Store<C3State> => create_store<C3State>({ statuses: {}, last: null, selfOpened: {} });
export const new_box_state = (): Store<BoxState> => create_store<BoxState>({ status: null, last: null });
export const new_problem_state = (): Store<ProblemState> => create_store<ProblemState>({ problems: [] });

/** This window's copies, shown by the devices, gates and troubleshooting screens. */
export const c3_state = new_c3_state();
export const box_state = new_box_state();
export const problem_state = new_problem_state();
