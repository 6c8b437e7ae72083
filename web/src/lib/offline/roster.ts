import { api } from '../api/client';
import { is_desktop } from '../desktop/shell';
import { online_state } from '../online';
import { add_memory_wiper } from '../session-data';
import { create_store } from '../store';
import { ROSTER_CHANNEL, on_notice, post_notice } from './channels';
import { wipe_generation } from './db';
import { read_sealed, write_sealed } from './seal';
import { SharedRuns } from './shared-runs';
import { delete_counted_visits } from './visits';

export type RosterMember = Record<string, unknown> & { id: string; member_number: number | null };

/** The gym's check-in list as the server sends it, with the times this PC adds. */
export type OfflineRoster = Record<string, unknown> & {
  generated_at: string;
  week_start: string;
  partial?: boolean;
  members: RosterMember[];
  removed?: string[];
  /** ms since 1970: when the last full list came. */
  full_at?: number;
  /** ms since 1970: when this version came. */
  fetched_at: number;
  /** Server time minus PC time, ms. */
  clock_offset?: number;
};

type RosterAnswer = Omit<OfflineRoster, 'fetched_at'> & { fetched_at?: number };

/** A list received at most this long ago decides without asking the server. */
export const ROSTER_FRESH_MS = 120_000;
/** A full list is fetched again once the last one is this old. */
export const ROSTER_FULL_MS = 600_000;
/** How often the refreshers run while a gym is open. */
export const REFRESH_EVERY_MS = 30_000;

const memory = new Map<string, OfflineRoster>();
const running = new SharedRuns<OfflineRoster | null>();

/** When each gym's check-in list was received (ms), for the pages that show it. */
export const roster_times = create_store<Record<string, number | undefined>>({});

const roster_key = (gymId: string) => `roster:${gymId}`;
const roster_path = (gymId: string) => `/gyms/${gymId}/attendance/offline-roster`;

/** Server time minus the PC's time at the middle of the request; 0 when the server's time is unreadable. */
export function clock_offset_of(generated_at: unknown, requested: number, received: number): number {
  const server = typeof generated_at === 'string' ? Date.parse(generated_at) : Number.NaN;
  return Number.isNaN(server) ? 0 : server - (requested + received) / 2;
}

function set_time(gymId: string, at: number): void {
  if (roster_times.get()[gymId] !== at) roster_times.set({ [gymId]: at });
}

/** Moves on whenever a gym's list in the store may have changed (a notice, a store, a wipe). */
const versions = new Map<string, number>();
/** The read of a gym's stored list under way, with the version it started at. */
const reads = new Map<string, { version: number; read: Promise<OfflineRoster | null> }>();

const version_of = (gymId: string) => versions.get(gymId) ?? 0;

function list_changed(gymId: string): void {
  versions.set(gymId, version_of(gymId) + 1);
  reads.delete(gymId);
}

/**
 * Reads and unseals the stored list, once for every caller that asks
 * meanwhile; a read that a notice overtook is done again, so that what is
 * kept is never older than the notice.
 */
function read_stored(gymId: string): Promise<OfflineRoster | null> {
  const version = version_of(gymId);
  const running_read = reads.get(gymId);
  if (running_read && running_read.version === version) return running_read.read;
  const read = (async (): Promise<OfflineRoster | null> => {
    const stored = await read_sealed<OfflineRoster>(roster_key(gymId));
    const now_held = memory.get(gymId);
    if (now_held) return now_held;
    if (version_of(gymId) !== version) return read_stored(gymId);
    if (!stored || !Array.isArray(stored.members)) return null;
    memory.set(gymId, stored);
    set_time(gymId, stored.fetched_at);
    return stored;
  })();
  reads.set(gymId, { version, read });
  const done = () => {
    if (reads.get(gymId)?.read === read) reads.delete(gymId);
  };
  read.then(done, done);
  return read;
}

export async function load_roster(gymId: string): Promise<OfflineRoster | null> {
  const held = memory.get(gymId);
  if (held) return held;
  return read_stored(gymId);
}

/**
 * The gym's list, read again from the store when the one held here was
 * received before `at`: another window stored a newer one (its notice may
 * not have come yet).
 */
export async function load_roster_since(gymId: string, at: number): Promise<OfflineRoster | null> {
  const held = memory.get(gymId);
  if (held && held.fetched_at >= at) return held;
  if (held) {
    memory.delete(gymId);
    list_changed(gymId);
  }
  return read_stored(gymId);
}

export function roster_is_fresh(list: Pick<OfflineRoster, 'fetched_at'> | null | undefined, now = Date.now()): boolean {
  return !!list && now - list.fetched_at <= ROSTER_FRESH_MS;
}

/** The server-corrected time for the decisions made from a list. */
export function gym_now(list: Pick<OfflineRoster, 'clock_offset'> | null | undefined, now = Date.now()): number {
  return now + (list?.clock_offset ?? 0);
}

export async function store_roster(gymId: string, list: RosterAnswer, requested: number, received: number, generation = wipe_generation()): Promise<OfflineRoster> {
  const stored = { ...list, fetched_at: received, clock_offset: clock_offset_of(list.generated_at, requested, received) } as OfflineRoster;
  if (generation !== wipe_generation()) return stored;
  try {
    await write_sealed(roster_key(gymId), stored, generation);
  } catch {
    // This window still uses the new list; the next refresh stores again.
  }
  if (generation !== wipe_generation()) return stored;
  list_changed(gymId);
  memory.set(gymId, stored);
  set_time(gymId, received);
  post_notice(ROSTER_CHANNEL, { gymId, at: received });
  try {
    await delete_counted_visits(gymId, stored.generated_at, stored.fetched_at);
  } catch {
    // Left for the next list.
  }
  return stored;
}

/** The server's list, refused when it is not one (a list without members would hide every member). */
async function get_roster(gymId: string, since?: string): Promise<RosterAnswer> {
  const answer = await api.get<RosterAnswer | null>(roster_path(gymId), since ? { since } : undefined);
  if (!answer || typeof answer !== 'object' || !Array.isArray(answer.members)) throw new Error('The check-in list answer has no members');
  return answer;
}

export async function fetch_full_roster(gymId: string): Promise<OfflineRoster> {
  const generation = wipe_generation();
  const requested = Date.now();
  const answer = await get_roster(gymId);
  const received = Date.now();
  return store_roster(gymId, { ...answer, full_at: received }, requested, received, generation);
}

function by_member_number(a: RosterMember, b: RosterMember): number {
  const x = a.member_number ?? Number.POSITIVE_INFINITY;
  const y = b.member_number ?? Number.POSITIVE_INFINITY;
  return x === y ? 0 : x < y ? -1 : 1;
}

/** The current list with a delta applied: changed members replaced, removed ones gone, sorted by number. */
export function merge_roster(current: OfflineRoster, delta: RosterAnswer): RosterAnswer {
  const incoming = Array.isArray(delta.members) ? delta.members : [];
  const gone = new Set([...incoming.map((m) => m.id), ...(Array.isArray(delta.removed) ? delta.removed : [])]);
  const members = [...current.members.filter((m) => !gone.has(m.id)), ...incoming].sort(by_member_number);
  return { ...delta, members, full_at: current.full_at };
}

async function refresh(gymId: string): Promise<OfflineRoster | null> {
  const current = await load_roster(gymId);
  if (!current || !current.full_at || Date.now() - current.full_at > ROSTER_FULL_MS) return fetch_full_roster(gymId);
  const generation = wipe_generation();
  const requested = Date.now();
  const answer = await get_roster(gymId, current.generated_at);
  const received = Date.now();
  if (!answer.partial || answer.week_start !== current.week_start) return fetch_full_roster(gymId);
  return store_roster(gymId, merge_roster(current, answer), requested, received, generation);
}

/** Brings the gym's check-in list up to date (a delta, or a full list when due); one run per gym at a time. */
export function refresh_roster(gymId: string): Promise<OfflineRoster | null> {
  return running.run(gymId, () => refresh(gymId));
}

/**
 * Runs `run` at once, every 30 s and whenever the online flag changes, in
 * the shell only; a tick is skipped while a run is under way or while the
 * page is offline, and failures wait for the next tick. Returns the stop.
 */
export function background_refresher(run: () => Promise<unknown>, enabled: boolean): () => void {
  if (!is_desktop || !enabled) return () => {};
  let busy = false;
  let stopped = false;
  const tick = () => {
    if (stopped || busy || !online_state.get().online) return;
    busy = true;
    void run()
      .catch(() => undefined)
      .finally(() => {
        busy = false;
      });
  };
  let online = online_state.get().online;
  const unsubscribe = online_state.subscribe((value) => {
    if (value.online === online) return;
    online = value.online;
    tick();
  });
  const timer = setInterval(tick, REFRESH_EVERY_MS);
  tick();
  return () => {
    stopped = true;
    clearInterval(timer);
    unsubscribe();
  };
}

/** Keeps the gym's check-in list fresh while the gym is open in this window. */
export function roster_refresher(gymId: string, enabled: boolean): () => void {
  return background_refresher(() => refresh_roster(gymId), enabled);
}

export function forget_rosters(): void {
  for (const gymId of new Set([...memory.keys(), ...reads.keys()])) list_changed(gymId);
  memory.clear();
  running.clear();
  const times = roster_times.get();
  roster_times.set(Object.fromEntries(Object.keys(times).map((id) => [id, undefined])));
}

/**
 * Another window stored a newer list: this window's copy is dropped and,
 * when this window was using the gym's list, the new one is read at once,
 * so that the next swipe finds it ready (or waits for that one read) rather
 * than unsealing the whole list itself.
 */
on_notice(ROSTER_CHANNEL, (message) => {
  const gymId = String(message.gymId ?? '');
  if (!gymId) return;
  const was_used = memory.has(gymId) || reads.has(gymId);
  memory.delete(gymId);
  list_changed(gymId);
  if (typeof message.at === 'number') set_time(gymId, message.at);
  if (was_used) void read_stored(gymId).catch(() => undefined);
});

add_memory_wiper(forget_rosters);
