import type { AttendanceSettings, SettingsPatch } from './types';

/** How long a radius typed in its field waits after the last keystroke before it is saved. */
export const RADIUS_WAIT_MS = 800;

export type SaverState = {
  /** A save runs, or a change waits to be sent. */
  busy: boolean;
  /** At least one save succeeded since the page opened. */
  saved: boolean;
};

export type SaverHooks = {
  /** Sends one patch (PUT); resolves to the saved settings. */
  send(patch: SettingsPatch): Promise<AttendanceSettings>;
  /** The server accepted `patch` and answered `answer`. */
  saved(answer: AttendanceSettings, patch: SettingsPatch): void;
  /** A save was refused or got no answer, while the page is open. */
  failed(error: unknown): void;
  /** The saving state changed. */
  state(state: SaverState): void;
};

export type SettingsSaver = {
  /** Merges a change into the pending patch; `wait` holds it for the radius wait, else it is sent at once. */
  change(patch: SettingsPatch, options?: { wait?: boolean }): void;
  /** Sends what is pending now, without waiting for the radius timer. */
  flush(): void;
  /** Whether a change waits for the radius timer. */
  waiting(): boolean;
  /** The page is open: failures are reported again. */
  open(): void;
  /** The page closes: what is pending is sent at once, after a save still running, and its failure ignored. */
  close(): void;
  state(): SaverState;
};

const is_empty = (patch: SettingsPatch) => Object.keys(patch).length === 0;

/**
 * The page's saving queue. Changes merge into one pending patch; a single PUT
 * runs at a time and whatever changed meanwhile goes in the next one, so that
 * the server receives the changes in the order they were made and ends up
 * holding what the screen shows.
 */
export function create_settings_saver(hooks: SaverHooks): SettingsSaver {
  let pending: SettingsPatch = {};
  let timer: ReturnType<typeof setTimeout> | null = null;
  let running: Promise<void> | null = null;
  let closed = false;
  let saved = false;
  let reported: SaverState | null = null;

  const state = (): SaverState => ({ busy: running !== null || timer !== null || !is_empty(pending), saved });

  function report() {
    const next = state();
    if (reported && reported.busy === next.busy && reported.saved === next.saved) return;
    reported = next;
    hooks.state(next);
  }

  function stop_timer() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function take(): SettingsPatch {
    const patch = pending;
    pending = {};
    return patch;
  }

  function pump() {
    if (running || timer || closed || is_empty(pending)) return;
    const patch = take();
    running = hooks
      .send(patch)
      .then(
        (answer) => {
          saved = true;
          hooks.saved(answer, patch);
        },
        (error: unknown) => {
          if (closed) return;
          // The page goes back to the server's values: what changed meanwhile goes with them.
          stop_timer();
          pending = {};
          hooks.failed(error);
        },
      )
      .catch(() => undefined)
      .finally(() => {
        running = null;
        pump();
        report();
      });
  }

  return {
    change(patch, { wait = false } = {}) {
      pending = { ...pending, ...patch };
      stop_timer();
      if (wait) {
        timer = setTimeout(() => {
          timer = null;
          pump();
          report();
        }, RADIUS_WAIT_MS);
      }
      pump();
      report();
    },
    flush() {
      stop_timer();
      pump();
      report();
    },
    waiting: () => timer !== null,
    open() {
      closed = false;
    },
    close() {
      closed = true;
      stop_timer();
      if (is_empty(pending)) return;
      const patch = take();
      const after = running ?? Promise.resolve();
      void after
        .then(() => hooks.send(patch))
        .then((answer) => hooks.saved(answer, patch))
        .catch(() => undefined);
    },
    state,
  };
}
