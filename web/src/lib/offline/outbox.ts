import { create_store } from '../store';
import { change_notices } from './channels';
import { offline_db } from './db';
import { reconcile, settle } from './ledger';
import { not_saved } from './not-saved';
import type { OfflineResult, OutboxEntry } from './types';

/** A check-in let in at once on a fresh list counts as waiting only after this long. */
export const INSTANT_GRACE_MS = 30_000;

export type OutboxCounts = {
  /** Check-ins in the outbox. */
  pending: number;
  /** Those worth telling the desk about: not instant, or instant but old. */
  waiting: number;
  /** Whether this window is sending the outbox. */
  syncing: boolean;
  /** Results nobody has reviewed yet. */
  problems: number;
};

export const outbox_counts = create_store<OutboxCounts>({ pending: 0, waiting: 0, syncing: false, problems: 0 });

/** Check-ins in the outbox, oldest `at` first (then by id, alike in every window). */
export async function outbox_entries(): Promise<OutboxEntry[]> {
  const rows = await offline_db.outbox.all<OutboxEntry>();
  return rows.sort((a, b) => (a.at !== b.at ? (a.at < b.at ? -1 : 1) : a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** Removes a check-in the server has answered (settled first, so that no window takes it for lost). */
export function delete_outbox_entry(id: string): Promise<void> {
  settle([id]);
  return offline_db.outbox.delete(id);
}

/** Whether an entry is worth showing as waiting at `now`. */
export function is_waiting(entry: OutboxEntry, now: number = Date.now()): boolean {
  if (!entry.instant) return true;
  const at = Date.parse(entry.at);
  return Number.isNaN(at) || now - at > INSTANT_GRACE_MS;
}

const outbox_notice = change_notices('corvel-offline', () => recount_outbox());

/** Starts following the other windows' outbox and result writes. */
export function listen_outbox_notices(): void {
  outbox_notice.listen();
}

/** Tells the program's other windows that the outbox or the results changed. */
export function notify_outbox_changed(): void {
  outbox_notice.notify();
}

/**
 * Counts the outbox and the unseen results again, from the store; entries
 * counted before that the store lost meanwhile are noted as lost (see
 * ledger.ts). An unreadable store keeps the last counts.
 */
export async function recount_outbox(now: number = Date.now()): Promise<OutboxCounts> {
  try {
    const [entries, results] = await Promise.all([offline_db.outbox.all<OutboxEntry>(), offline_db.results.all<OfflineResult>()]);
    const ids = entries.map((entry) => entry.id);
    reconcile('outbox', ids, ids);
    outbox_counts.set({
      pending: entries.length,
      waiting: entries.filter((entry) => is_waiting(entry, now)).length,
      problems: results.filter((result) => !result.seen).length,
    });
  } catch {
    // Keep the last counts.
  }
  return outbox_counts.get();
}

/** How soon after a check-in kept at the door the outbox is counted again from the store. */
export const RECOUNT_SOON_MS = 1_000;

let recount_timer: ReturnType<typeof setTimeout> | null = null;

/** One recount from the store shortly, however many check-ins come meanwhile. */
function recount_soon(): void {
  if (recount_timer !== null) return;
  recount_timer = setTimeout(() => {
    recount_timer = null;
    void recount_outbox();
  }, RECOUNT_SOON_MS);
}

export type QueueOptions = {
  /**
   * Whether to wait for the recount from the store (the default). A door
   * does not: the counts take the entry at once and are counted again from
   * the store shortly after, so that a swipe does not read the whole outbox.
   */
  recount?: 'now' | 'soon';
};

/** Keeps a check-in decided on this PC until the server has answered it. */
export async function queue_checkin(entry: OutboxEntry, options: QueueOptions = {}): Promise<void> {
  try {
    await offline_db.outbox.put(entry);
  } catch (error) {
    throw not_saved(error);
  }
  if (options.recount === 'soon') {
    checkin_kept(entry);
    return;
  }
  await recount_outbox();
  notify_outbox_changed();
}

/**
 * Counts a check-in kept at the door, once it is in the outbox: at once in
 * this window's counts, from the store shortly after, and the other
 * windows are told.
 */
export function checkin_kept(entry: OutboxEntry): void {
  outbox_counts.set((counts) => ({
    pending: counts.pending + 1,
    waiting: counts.waiting + (is_waiting(entry) ? 1 : 0),
  }));
  recount_soon();
  notify_outbox_changed();
}

/** Check-ins this PC has not sent yet. */
export async function outbox_size(): Promise<number> {
  return (await offline_db.outbox.all()).length;
}
