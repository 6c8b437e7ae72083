import { api } from '../api/client';
import { add_memory_wiper } from '../session-data';
import { create_store } from '../store';
import { delete_changes_sent_before } from './changes';
import { MIRROR_CHANNEL, on_notice, post_notice } from './channels';
import { wipe_generation } from './db';
import { background_refresher, clock_offset_of } from './roster';
import { read_sealed, write_sealed } from './seal';
import { SharedRuns } from './shared-runs';
import type { DeskCopy, Row } from './types';

/** Past this age of the last full copy the next fetch asks for the whole copy again. */
export const DESK_COPY_FULL_MS = 1_800_000;
const DAY_MS = 86_400_000;
const PAYMENT_DAYS = 365;
const VISIT_DAYS = 60;

/** The answer of GET /gyms/{gym}/desk/data. */
export type DeskData = {
  generated_at: string;
  partial?: boolean;
  gym: DeskCopy['gym'];
  plans?: Row[];
  groups?: Row[];
  debts?: Row[];
  drop_in_types?: Row[];
  members?: Row[];
  memberships?: Row[];
  payments?: Row[];
  checkins?: Row[];
  drop_ins?: Row[];
  removed?: { members?: string[]; memberships?: string[] };
};

/** When each gym's desk copy was received, and a counter that moves on every change. */
export const desk_copy_times = create_store<{ at: Record<string, number>; version: number }>({ at: {}, version: 0 });

const memory = new Map<string, DeskCopy>();
const running = new SharedRuns<DeskCopy>();

const mirror_key = (gymId: string) => `mirror:${gymId}`;

function set_time(gymId: string, at: number): void {
  desk_copy_times.set(({ at: times, version }) => ({ at: { ...times, [gymId]: at }, version: version + 1 }));
}

function by_id(rows: Row[] | undefined): Record<string, Row> {
  const indexed: Record<string, Row> = {};
  for (const row of rows ?? []) indexed[row.id] = row;
  return indexed;
}

function put_rows(target: Record<string, Row>, rows: Row[] | undefined): void {
  for (const row of rows ?? []) target[row.id] = row;
}

function prune(rows: Record<string, Row>, field: string, days: number, now: number): void {
  const oldest = now - days * DAY_MS;
  for (const [id, row] of Object.entries(rows)) {
    const value = row[field];
    if (typeof value !== 'string') continue;
    const at = Date.parse(value);
    if (!Number.isNaN(at) && at < oldest) delete rows[id];
  }
}

/** A copy made from a full answer: every table indexed by id. */
export function full_desk_copy(gymId: string, answer: DeskData, received: number): DeskCopy {
  return {
    gymId,
    generated_at: answer.generated_at,
    fetched_at: received,
    full_at: received,
    requested_at: received,
    clock_offset: 0,
    gym: answer.gym,
    plans: answer.plans ?? [],
    groups: answer.groups ?? [],
    debts: answer.debts ?? [],
    drop_in_types: answer.drop_in_types ?? [],
    members: by_id(answer.members),
    memberships: by_id(answer.memberships),
    payments: by_id(answer.payments),
    checkins: by_id(answer.checkins),
    drop_ins: by_id(answer.drop_ins),
  };
}

/**
 * The copy with a delta applied. A changed member comes with all its
 * memberships, so the copy's memberships of changed or removed members are
 * replaced in full; rows older than the copy keeps are pruned by this PC's clock.
 */
export function merge_desk_copy(copy: DeskCopy, answer: DeskData, now = Date.now()): DeskCopy {
  const removed_members = answer.removed?.members ?? [];
  const members = { ...copy.members };
  for (const id of removed_members) delete members[id];
  put_rows(members, answer.members);

  const replaced = new Set<unknown>([...(answer.members ?? []).map((m) => m.id), ...removed_members]);
  const memberships: Record<string, Row> = {};
  for (const [id, row] of Object.entries(copy.memberships)) {
    if (!replaced.has(row.gym_member_id)) memberships[id] = row;
  }
  for (const id of answer.removed?.memberships ?? []) delete memberships[id];
  put_rows(memberships, answer.memberships);

  const payments = { ...copy.payments };
  const checkins = { ...copy.checkins };
  const drop_ins = { ...copy.drop_ins };
  put_rows(payments, answer.payments);
  put_rows(checkins, answer.checkins);
  put_rows(drop_ins, answer.drop_ins);
  prune(payments, 'paid_at', PAYMENT_DAYS, now);
  prune(checkins, 'checked_in_at', VISIT_DAYS, now);
  prune(drop_ins, 'occurred_at', VISIT_DAYS, now);

  return {
    ...copy,
    gym: answer.gym,
    plans: answer.plans ?? [],
    groups: answer.groups ?? [],
    debts: answer.debts ?? [],
    drop_in_types: answer.drop_in_types ?? [],
    members,
    memberships,
    payments,
    checkins,
    drop_ins,
  };
}

/** The gym's desk copy: in memory, else the stored one; null when absent or unreadable. */
export async function load_desk_copy(gymId: string): Promise<DeskCopy | null> {
  const held = memory.get(gymId);
  if (held) return held;
  const stored = await read_sealed<DeskCopy>(mirror_key(gymId));
  if (!stored || typeof stored !== 'object' || !stored.members) return null;
  const now_held = memory.get(gymId);
  if (now_held) return now_held;
  memory.set(gymId, stored);
  if (desk_copy_times.get().at[gymId] !== stored.fetched_at) set_time(gymId, stored.fetched_at);
  return stored;
}

async function refresh(gymId: string): Promise<DeskCopy> {
  const current = await load_desk_copy(gymId);
  const generation = wipe_generation();
  const delta = current !== null && Date.now() - current.full_at <= DESK_COPY_FULL_MS;
  const requested = Date.now();
  const answer = await api.get<DeskData | null>(`/gyms/${gymId}/desk/data`, delta ? { since: current.generated_at } : undefined);
  const received = Date.now();
  if (!answer || typeof answer !== 'object' || typeof answer.generated_at !== 'string' || !answer.gym) {
    throw new Error('The desk copy answer is incomplete');
  }
  const base = !answer.partial || !current ? full_desk_copy(gymId, answer, received) : merge_desk_copy(current, answer);
  const copy: DeskCopy = {
    ...base,
    generated_at: answer.generated_at,
    fetched_at: received,
    requested_at: requested,
    clock_offset: clock_offset_of(answer.generated_at, requested, received),
  };
  if (generation !== wipe_generation()) return copy;
  try {
    await write_sealed(mirror_key(gymId), copy, generation);
  } catch {
    // This window still uses the new copy; the next refresh stores again.
  }
  if (generation !== wipe_generation()) return copy;
  memory.set(gymId, copy);
  try {
    // Changes the server had before this copy was asked for are in it now.
    await delete_changes_sent_before(gymId, requested);
  } catch {
    // They stay until the next copy.
  }
  set_time(gymId, received);
  post_notice(MIRROR_CHANNEL, { gymId, at: received });
  return copy;
}

/** Brings the gym's desk copy up to date (a delta, or the whole copy when due); one run per gym at a time. */
export function refresh_desk_copy(gymId: string): Promise<DeskCopy> {
  return running.run(gymId, () => refresh(gymId));
}

/** Keeps the gym's desk copy fresh while the gym is open in this window. */
export function desk_copy_refresher(gymId: string, enabled: boolean): () => void {
  return background_refresher(() => refresh_desk_copy(gymId), enabled);
}

export function forget_desk_copies(): void {
  memory.clear();
  running.clear();
  desk_copy_times.set(({ version }) => ({ at: {}, version: version + 1 }));
}

on_notice(MIRROR_CHANNEL, (message) => {
  const gymId = String(message.gymId ?? '');
  if (!gymId) return;
  memory.delete(gymId);
  if (typeof message.at === 'number') set_time(gymId, message.at);
});

add_memory_wiper(forget_desk_copies);
