import { create_store } from '../store';
import { change_notices } from './channels';
import { offline_db } from './db';
import { reconcile, settle } from './ledger';
import type { QueuedChange } from './types';

export type ChangeCounts = {
  /** Changes the server has not accepted yet. */
  pending: number;
  /** Of those, the ones tried already without an answer that settles them. */
  stuck: number;
  /** Whether this window is sending the changes. */
  syncing: boolean;
  /** Grows on every recount, so that views built on the queue know to rebuild. */
  version: number;
};

export const change_counts = create_store<ChangeCounts>({ pending: 0, stuck: 0, syncing: false, version: 0 });

let last_seq = 0;

/**
 * The order number of a new change: now in ms, or one more than the last
 * number this page gave when the clock has not moved on (or went back).
 * Two windows may give the same number; `(seq, at, id)` still orders them.
 */
export function next_change_seq(now: number = Date.now()): number {
  last_seq = Math.max(now, last_seq + 1);
  return last_seq;
}

/** Forgets the last order number given (the data it ordered was wiped). */
export function reset_change_seq(): void {
  last_seq = 0;
}

/** Queue order: `seq`, then `at`, then `id`, so that every window sorts ties alike. */
export function compare_changes(a: QueuedChange, b: QueuedChange): number {
  if (a.seq !== b.seq) return a.seq - b.seq;
  if (a.at !== b.at) return a.at < b.at ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** Every change of every gym, in queue order. */
export async function all_changes(): Promise<QueuedChange[]> {
  const rows = await offline_db.changes.all<QueuedChange>();
  return rows.sort(compare_changes);
}

/** The gym's changes, sent or not, in queue order. */
export async function gym_changes(gymId: string): Promise<QueuedChange[]> {
  return (await all_changes()).filter((change) => change.gymId === gymId);
}

/** Whether the gym has changes the server has not accepted yet; an unreadable queue counts as empty. */
export async function has_unsent_changes(gymId: string): Promise<boolean> {
  try {
    const rows = await offline_db.changes.all<QueuedChange>();
    return rows.some((change) => change.gymId === gymId && change.sentAt === undefined);
  } catch {
    return false;
  }
}

/** The changes of every gym that wait to be sent, in queue order. */
export async function unsent_changes(): Promise<QueuedChange[]> {
  return (await all_changes()).filter((change) => change.sentAt === undefined);
}

/** Waiting changes already tried without an answer that settles them, in queue order. */
export async function stuck_changes(): Promise<QueuedChange[]> {
  return (await unsent_changes()).filter((change) => (change.attempts ?? 0) > 0);
}

export function put_change(change: QueuedChange): Promise<void> {
  return offline_db.changes.put(change);
}

/** Removes a change the server has answered (it is settled first, so that no window takes it for lost). */
export function delete_change(id: string): Promise<void> {
  settle([id]);
  return offline_db.changes.delete(id);
}

/**
 * Rewrites a stored change with `patch`; a change that is gone (sent and
 * covered by a newer desk copy, or wiped) is not brought back.
 */
export async function update_change(id: string, patch: Partial<QueuedChange>): Promise<QueuedChange | null> {
  const current = await offline_db.changes.get<QueuedChange>(id);
  if (!current) return null;
  const next = { ...current, ...patch, id };
  await offline_db.changes.put(next);
  return next;
}

/**
 * Deletes the gym's sent changes that a desk copy requested at `ms` already
 * covers: those accepted by the server before that request started.
 */
export async function delete_changes_sent_before(gymId: string, ms: number): Promise<void> {
  const rows = await offline_db.changes.all<QueuedChange>();
  for (const change of rows) {
    if (change.gymId === gymId && change.sentAt !== undefined && change.sentAt < ms) {
      await delete_change(change.id);
    }
  }
}

const change_notice = change_notices('tarvo-changes', () => recount_changes());

/** Starts following the other windows' changes. */
export function listen_change_notices(): void {
  change_notice.listen();
}

/** Tells the program's other windows that the changes queue changed. */
export function notify_changes_changed(): void {
  change_notice.notify();
}

/**
 * Counts the unsent changes again, from the store: what is counted is what
 * the store holds. Changes counted before that the store lost meanwhile are
 * noted as lost (see ledger.ts). An unreadable store keeps the last counts.
 */
export async function recount_changes(): Promise<ChangeCounts> {
  try {
    const rows = await offline_db.changes.all<QueuedChange>();
    const unsent = rows.filter((change) => change.sentAt === undefined);
    reconcile(
      'changes',
      unsent.map((change) => change.id),
      rows.map((change) => change.id),
    );
    change_counts.set((current) => ({
      pending: unsent.length,
      stuck: unsent.filter((change) => (change.attempts ?? 0) > 0).length,
      version: current.version + 1,
    }));
  } catch {
    // Keep the last counts.
  }
  return change_counts.get();
}
