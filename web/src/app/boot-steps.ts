import { start_box_listener, start_c3_watch, start_fingerprint_relay, start_problem_monitor } from '@/features/gates';
import { show_server_starting, start_gym_pc_server, wait_for_local_server } from '@/features/gym_server';
import { check_for_update } from '@/lib/desktop/updates';
import { start_offline_sync } from '@/lib/offline/sync';
import { start_channels } from '@/lib/offline/channels';

/**
 * The native work the boot starts. Each module that owns a step puts its
 * start function here; a step not yet provided does nothing. Steps that only
 * concern the window "main" return at once in the other windows.
 */
export type BootSteps = {
  /** Cross-window channels of the offline store and sync. */
  start_channels(): void;
  /** The gym-PC server role: tray labels, host status, start when wanted. */
  start_gym_pc_server(): Promise<void>;
  /** Waits until this PC's own gym server serves; false after an error or the time limit. */
  wait_for_local_server(): Promise<boolean>;
  /** Fills the window with what the waiting for this PC's server is at; gives the function that takes it down. */
  show_server_starting(root: HTMLElement): () => void;
  start_offline_sync(): unknown;
  start_fingerprint_relay(): unknown;
  start_c3_watch(): unknown;
  start_box_listener(): unknown;
  start_problem_monitor(): unknown;
  check_for_update(): unknown;
};

export const boot_steps: BootSteps = {
  start_channels,
  start_gym_pc_server: () => start_gym_pc_server(),
  wait_for_local_server: () => wait_for_local_server(),
  show_server_starting,
  start_offline_sync: () => start_offline_sync(),
  start_fingerprint_relay: () => start_fingerprint_relay(),
  start_c3_watch: () => start_c3_watch(),
  start_box_listener: () => start_box_listener(),
  start_problem_monitor: () => start_problem_monitor(),
  check_for_update,
};
