/**
 * Cross-window notices of the offline store. Every window of the program
 * runs its own page; when one stores a new check-in list, face templates or
 * desk copy it says so on a broadcast channel, and the others drop their
 * in-memory copies. A page without BroadcastChannel skips the notices.
 */
export const ROSTER_CHANNEL = 'corvel-roster';
export const FACES_CHANNEL = 'corvel-faces';
export const MIRROR_CHANNEL = 'tarvo-mirror';

export type NoticeName = typeof ROSTER_CHANNEL | typeof FACES_CHANNEL | typeof MIRROR_CHANNEL;

const NOTICE_NAMES: readonly NoticeName[] = [ROSTER_CHANNEL, FACES_CHANNEL, MIRROR_CHANNEL];

type Handler = (message: Record<string, unknown>) => void;

const handlers = new Map<NoticeName, Set<Handler>>();
const channels = new Map<NoticeName, BroadcastChannel>();
let listening = false;

function channel(name: NoticeName): BroadcastChannel | null {
  if (typeof BroadcastChannel === 'undefined') return null;
  let open = channels.get(name);
  if (!open) {
    try {
      open = new BroadcastChannel(name);
    } catch {
      return null;
    }
    channels.set(name, open);
    if (listening) attach(name, open);
  }
  return open;
}

function attach(name: NoticeName, open: BroadcastChannel): void {
  open.onmessage = (event: MessageEvent) => {
    const message = event.data;
    if (!message || typeof message !== 'object') return;
    for (const handler of handlers.get(name) ?? []) {
      try {
        handler(message as Record<string, unknown>);
      } catch {
        // One receiver's failure does not stop the others.
      }
    }
  };
}

/**
 * Posts a notice to the other windows. The same channel object listens, so
 * this window does not receive its own notice.
 */
export function post_notice(name: NoticeName, message: Record<string, unknown>): void {
  try {
    channel(name)?.postMessage(message);
  } catch {
    // A closed or missing channel only means the other windows refresh on their own.
  }
}

/** Adds a receiver of one channel's notices (modules register theirs when they load). */
export function on_notice(name: NoticeName, handler: Handler): () => void {
  const set = handlers.get(name) ?? new Set<Handler>();
  set.add(handler);
  handlers.set(name, set);
  return () => set.delete(handler);
}

/** Boot step: starts listening on the store's channels, once per page. */
export function start_channels(): void {
  if (listening) return;
  listening = true;
  for (const name of NOTICE_NAMES) {
    const open = channel(name);
    if (open) attach(name, open);
  }
}

/**
 * A store's "changed" notice between windows, on its own channel: `notify`
 * tells the other windows, which then run `recount`; `listen` opens the
 * channel so that this window hears theirs. The channel opens on first use.
 */
export function change_notices(name: string, recount: () => unknown): { listen(): void; notify(): void } {
  let open: BroadcastChannel | null | undefined;
  function get(): BroadcastChannel | null {
    if (open === undefined) {
      open = typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(name);
      if (open) {
        open.onmessage = (event: MessageEvent) => {
          if (event.data === 'changed') void recount();
        };
      }
    }
    return open;
  }
  return {
    listen: () => void get(),
    notify: () => {
      try {
        get()?.postMessage('changed');
      } catch {
        // A closed channel: the other windows recount on their own timer.
      }
    },
  };
}
