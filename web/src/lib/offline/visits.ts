import { offline_db } from './db';
import type { LocalVisit } from './types';

/** The visits let in on this PC for a gym that its check-in list does not count yet; none when unreadable. */
export async function local_visits(gymId: string): Promise<LocalVisit[]> {
  try {
    const all = await offline_db.visits.all<LocalVisit>();
    return all.filter((visit) => visit.gymId === gymId);
  } catch {
    return [];
  }
}

export function put_visit(visit: LocalVisit): Promise<void> {
  return offline_db.visits.put(visit);
}

export function delete_visit(id: string): Promise<void> {
  return offline_db.visits.delete(id);
}

/**
 * Deletes the gym's visits that a check-in list generated at `generated_at`
 * already counts: those not later than it whose check-in has left the outbox
 * (still waiting there means the server has not seen it yet).
 */
export async function delete_counted_visits(gymId: string, generated_at: string): Promise<void> {
  const covered_until = Date.parse(generated_at);
  if (Number.isNaN(covered_until)) return;
  const [visits, waiting] = await Promise.all([local_visits(gymId), offline_db.outbox.keys()]);
  const in_outbox = new Set(waiting.map(String));
  for (const visit of visits) {
    const at = Date.parse(visit.at);
    if (!Number.isNaN(at) && at <= covered_until && !in_outbox.has(visit.id)) await delete_visit(visit.id);
  }
}
