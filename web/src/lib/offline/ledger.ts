import { add_memory_wiper } from '../session-data';
import { create_store } from '../store';

/**
 * A record, beside the offline database, of what this PC has told the desk
 * is waiting to be sent: the ids of the changes and check-ins last counted
 * from the store. It lives in local storage, so that it outlasts the
 * database: when the database is deleted or emptied behind the program's
 * back (a cleaned browser profile, a broken disk), the next count finds
 * counted ids that the store no longer holds, and the desk is told how many
 * were lost instead of the badge quietly going away.
 *
 * Whatever the program itself removes after the server answered it is
 * marked settled first, in every window alike (local storage is shared), so
 * that no window takes it for lost.
 */

const STORAGE_KEY = 'tarvo.offline.ledger';
/** A settled id is forgotten after this long: every window has recounted by then. */
const SETTLED_KEEP_MS = 3_600_000;

export type Queue = 'changes' | 'outbox';

type Ledger = {
  /** Ids counted as waiting, with their queue. */
  counted: Record<string, Queue>;
  /** Ids removed after the server answered them, with the time (ms since 1970). */
  settled: Record<string, number>;
  /** Items found missing from the store since the desk last acknowledged it. */
  lost: number;
};

function empty(): Ledger {
  return { counted: {}, settled: {}, lost: 0 };
}

function read(): Ledger {
  try {
    const parsed = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? 'null') as Partial<Ledger> | null;
    if (!parsed || typeof parsed !== 'object') return empty();
    return {
      counted: parsed.counted && typeof parsed.counted === 'object' ? parsed.counted : {},
      settled: parsed.settled && typeof parsed.settled === 'object' ? parsed.settled : {},
      lost: typeof parsed.lost === 'number' && parsed.lost > 0 ? parsed.lost : 0,
    };
  } catch {
    return empty();
  }
}

function write(ledger: Ledger): void {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(ledger));
  } catch {
    // Storage unavailable: losses can then only be noticed within this page.
  }
  lost_items.set({ count: ledger.lost });
}

/** How many waiting items this PC lost before they were sent, until the desk acknowledges it. */
export const lost_items = create_store<{ count: number }>({ count: read().lost });

if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === STORAGE_KEY || event.key === null) lost_items.set({ count: read().lost });
  });
}

/**
 * Marks items as answered by the server before they are removed from the
 * store, so that their absence is not taken for a loss.
 */
export function settle(ids: string[]): void {
  if (ids.length === 0) return;
  const ledger = read();
  const now = Date.now();
  for (const id of ids) {
    delete ledger.counted[id];
    ledger.settled[id] = now;
  }
  write(ledger);
}

/**
 * Compares what a queue's store holds now with what was counted before:
 * `waiting` are the ids the store holds unsent, `held` every id it holds
 * (sent ones included). Counted ids the store no longer holds and that were
 * not settled are lost. Answers how many were lost by this comparison.
 */
export function reconcile(queue: Queue, waiting: Iterable<string>, held: Iterable<string>): number {
  const ledger = read();
  const now = Date.now();
  const waiting_ids = new Set(waiting);
  const held_ids = new Set(held);
  let lost = 0;
  for (const [id, of] of Object.entries(ledger.counted)) {
    if (of !== queue || waiting_ids.has(id)) continue;
    delete ledger.counted[id];
    // Still held: sent meanwhile. Gone without being settled: lost.
    if (!held_ids.has(id) && ledger.settled[id] === undefined) lost += 1;
  }
  for (const id of waiting_ids) {
    if (ledger.settled[id] === undefined) ledger.counted[id] = queue;
  }
  for (const [id, at] of Object.entries(ledger.settled)) {
    if (now - at > SETTLED_KEEP_MS && !held_ids.has(id)) delete ledger.settled[id];
  }
  ledger.lost += lost;
  write(ledger);
  return lost;
}

/** The desk has read the message about the lost items. */
export function acknowledge_lost(): void {
  const ledger = read();
  ledger.lost = 0;
  write(ledger);
}

/** Forgets everything (the PC's offline data was wiped on purpose). */
export function clear_ledger(): void {
  try {
    localStorage.removeItem(STORAGE_KEY);
  } catch {
    // Nothing to forget.
  }
  lost_items.set({ count: 0 });
}

// Signing out or switching the server wipes the offline data on purpose.
add_memory_wiper(clear_ledger);
