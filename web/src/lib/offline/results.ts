import { next_change_seq } from './changes';
import { offline_db } from './db';
import { notify_outbox_changed, recount_outbox } from './outbox';
import type { OfflineResult } from './types';

/** How many results the report keeps after each outbox run. */
export const RESULTS_KEPT = 200;

function order_of(result: OfflineResult): number {
  if (typeof result.seq === 'number') return result.seq;
  const at = Date.parse(result.at);
  return Number.isNaN(at) ? 0 : at;
}

/** Oldest first: the order number, then `at`, then `id`, alike in every window. */
export function compare_results(a: OfflineResult, b: OfflineResult): number {
  const d = order_of(a) - order_of(b);
  if (d !== 0) return d;
  if (a.at !== b.at) return a.at < b.at ? -1 : 1;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/** Stores an outcome for review, numbered after every earlier one of this page. */
export async function store_result(result: Omit<OfflineResult, 'seq'>): Promise<OfflineResult> {
  const stored: OfflineResult = { ...result, seq: next_change_seq() };
  await offline_db.results.put(stored);
  return stored;
}

/** Every stored result, newest first. */
export async function offline_results(): Promise<OfflineResult[]> {
  const rows = await offline_db.results.all<OfflineResult>();
  return rows.sort((a, b) => compare_results(b, a));
}

/** Results nobody has looked at yet. */
export async function unseen_results_count(): Promise<number> {
  const rows = await offline_db.results.all<OfflineResult>();
  return rows.filter((result) => !result.seen).length;
}

/** Marks every unseen result as seen and recounts; answers how many changed. */
export async function mark_results_seen(): Promise<number> {
  const rows = await offline_db.results.all<OfflineResult>();
  let changed = 0;
  for (const result of rows) {
    if (result.seen) continue;
    await offline_db.results.put({ ...result, seen: true });
    changed += 1;
  }
  await recount_outbox();
  if (changed > 0) notify_outbox_changed();
  return changed;
}

/**
 * Keeps at most `limit` results. Seen ones are dropped before unseen ones,
 * oldest first within each, so that a refusal nobody has read yet is never
 * pushed out by outcomes that were already reviewed.
 */
export async function trim_results(limit: number = RESULTS_KEPT): Promise<void> {
  const rows = await offline_db.results.all<OfflineResult>();
  if (rows.length <= limit) return;
  const drop_order = rows.sort((a, b) => (a.seen === b.seen ? compare_results(a, b) : a.seen ? -1 : 1));
  for (const result of drop_order.slice(0, rows.length - limit)) {
    await offline_db.results.delete(result.id);
  }
}
