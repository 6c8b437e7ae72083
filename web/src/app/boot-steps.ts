import { check_for_update } from '@/lib/desktop/updates';
import { start_channels } from '@/lib/offline/channels';

type BootServices = typeof import('./boot-services');
type GymPc = typeof import('./boot-gym-pc');

let gym_pc: Promise<GymPc> | null = null;

/** The gym-PC role's chunk, asked for once. */
function load_gym_pc(): Promise<GymPc> {
  return (gym_pc ??= import('./boot-gym-pc'));
}

/**
 * The waiting screen: the product's name at once, then the full screen
 * (what starts and the host's phase) as soon as its code is in.
 */
function show_server_starting(root: HTMLElement): () => void {
  let take_down: (() => void) | null = null;
  let ended = false;
  root.textContent = 'Tarvo…';
  void load_gym_pc().then(
    (chunk) => {
      if (!ended) take_down = chunk.show_server_starting(root);
    },
    () => undefined,
  );
  return () => {
    ended = true;
    take_down?.();
  };
}

let services: Promise<BootServices> | null = null;

/**
 * The chunk with the offline sync and the door flows, asked for once. The
 * boot in the shell asks for it first thing, so that it arrives while the
 * token loads.
 */
export function load_boot_services(): Promise<BootServices> {
  return (services ??= import('./boot-services'));
}

/** A step of the services chunk: started as soon as the chunk is in. */
function service(name: Exclude<keyof BootServices, 'default'>) {
  return () => load_boot_services().then((chunk) => chunk[name]());
}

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
  /** Starts loading the code of the shell's steps (before the token is read); rejects when it does not load. */
  preload_services?(): Promise<unknown>;
};

export const boot_steps: BootSteps = {
  start_channels,
  start_gym_pc_server: () => load_gym_pc().then((chunk) => chunk.start_gym_pc_server()),
  wait_for_local_server: () => load_gym_pc().then((chunk) => chunk.wait_for_local_server()),
  show_server_starting,
  start_offline_sync: service('start_offline_sync'),
  start_fingerprint_relay: service('start_fingerprint_relay'),
  start_c3_watch: service('start_c3_watch'),
  start_box_listener: service('start_box_listener'),
  start_problem_monitor: service('start_problem_monitor'),
  check_for_update,
  preload_services: () => Promise.all([load_boot_services(), load_gym_pc()]),
};
