import { new_uuid } from '../device-id';
import { add_memory_wiper } from '../session-data';
import { open_offline_db } from './db';
import type { LocalVisit, OutboxEntry } from './types';

/**
 * The visits let in on this PC, kept in memory beside the store and written
 * through to it. The store stays the truth: every write of the visits store
 * also writes a new stamp (a random text, kv key `visits-stamp`) in the same
 * transaction, and every read first reads the stamp. The memory is used only
 * while the stamp is the one it was read or written under, so that a visit
 * written by another window of the program, a list that settled visits
 * elsewhere, a wipe, or anything else that changed the store makes the next
 * read take the visits from the store again. A read costs one small record
 * while nothing changed, whatever the number of visits.
 */

/** The kv key of the visits store's stamp. */
export const VISITS_STAMP_KEY = 'visits-stamp';
/**
 * The kv key of the time (`fetched_at`) of the last check-in list of each
 * gym that settled visits (deleted those it counts), written with them.
 */
export const SETTLED_BY_KEY = 'visits-settled-by';

type Settled = Readonly<Record<string, number>>;

/** The store's visits by gym and the lists that settled them, as of `stamp` (null: a store without a stamp). */
type Snapshot<S = string> = { stamp: S; byGym: Map<string, readonly LocalVisit[]>; settledBy: Settled };
type Held = Snapshot;

const NONE: readonly LocalVisit[] = Object.freeze([]);

/** The store's visits as of `held.stamp`; null when not known. */
let held: Held | null = null;

function by_gym(visits: readonly LocalVisit[]): Map<string, readonly LocalVisit[]> {
  const grouped = new Map<string, LocalVisit[]>();
  for (const visit of visits) {
    const gymId = visit?.gymId;
    if (typeof gymId !== 'string') continue;
    let list = grouped.get(gymId);
    if (!list) grouped.set(gymId, (list = []));
    list.push(visit);
  }
  for (const list of grouped.values()) Object.freeze(list);
  return grouped as Map<string, readonly LocalVisit[]>;
}

const is_stamp = (value: unknown): value is string => typeof value === 'string' && value !== '';

function settled_of(value: unknown): Settled {
  if (!value || typeof value !== 'object') return {};
  return Object.fromEntries(Object.entries(value as Record<string, unknown>).filter((entry): entry is [string, number] => typeof entry[1] === 'number'));
}

function failure(tx: IDBTransaction, what: string): Error {
  return tx.error ?? new Error(`The visits store ${what} failed`);
}

/**
 * The stamp and, when it is not the held one, every visit, in one read-only
 * transaction (so that the two agree). Resolves with the visits of every gym
 * as of that stamp.
 */
async function read_store(): Promise<Snapshot | Snapshot<null>> {
  const db = await open_offline_db();
  return new Promise((resolve, reject) => {
    const tx = db.transaction(['kv', 'visits'], 'readonly');
    let answer: Snapshot | Snapshot<null> | null = null;
    const stamp_request = tx.objectStore('kv').get(VISITS_STAMP_KEY);
    stamp_request.onsuccess = () => {
      const stamp = stamp_request.result;
      // The memory as it is now: a write of this page that ran before this read has updated it.
      const known = held;
      if (known && is_stamp(stamp) && stamp === known.stamp) {
        answer = known;
        return;
      }
      const all = tx.objectStore('visits').getAll();
      const settled = tx.objectStore('kv').get(SETTLED_BY_KEY);
      settled.onsuccess = () => {
        const byGym = by_gym(all.result as LocalVisit[]);
        const settledBy = settled_of(settled.result);
        answer = is_stamp(stamp) ? { stamp, byGym, settledBy } : { stamp: null, byGym, settledBy };
      };
    };
    tx.oncomplete = () => (answer ? resolve(answer) : reject(failure(tx, 'read')));
    tx.onerror = () => reject(failure(tx, 'read'));
    tx.onabort = () => reject(failure(tx, 'read'));
  });
}

/**
 * The visits let in on this PC for a gym that its check-in list does not
 * count yet; none when unreadable. The list is shared: read it, never write
 * to it (a later change gives a new list).
 */
export async function local_visits(gymId: string): Promise<readonly LocalVisit[]> {
  return (await gym_visits(gymId)).visits;
}

export type GymVisits = {
  visits: readonly LocalVisit[];
  /**
   * `fetched_at` of the last check-in list of the gym that deleted the
   * visits it counts (null: none did). A list older than that must not be
   * decided on with these visits: some it does not count are gone.
   */
  settledBy: number | null;
};

/** The gym's visits with the time of the list that last settled them, read together; none when unreadable. */
export async function gym_visits(gymId: string): Promise<GymVisits> {
  try {
    const read = await read_store();
    // A store without a stamp (written before stamps, or wiped) is read again every time.
    if (read.stamp !== null && read !== held) held = read;
    else if (read.stamp === null) held = null;
    return { visits: read.byGym.get(gymId) ?? NONE, settledBy: read.settledBy[gymId] ?? null };
  } catch {
    return { visits: NONE, settledBy: null };
  }
}

type Write = {
  put?: LocalVisit[];
  delete?: string[];
  settledBy?: Settled;
};

/** `held` with a write applied; each changed gym gets a new list. */
function apply(current: Held, write: Write, stamp: string): Held {
  const byGym = new Map(current.byGym);
  const gone = new Set(write.delete ?? []);
  if (gone.size > 0) {
    for (const [gymId, list] of byGym) {
      if (list.some((visit) => gone.has(visit.id))) byGym.set(gymId, Object.freeze(list.filter((visit) => !gone.has(visit.id))));
    }
  }
  for (const visit of write.put ?? []) {
    const list = byGym.get(visit.gymId) ?? NONE;
    const at = list.findIndex((v) => v.id === visit.id);
    const next = at >= 0 ? list.map((v, i) => (i === at ? visit : v)) : [...list, visit];
    byGym.set(visit.gymId, Object.freeze(next));
  }
  for (const [gymId, list] of byGym) if (list.length === 0) byGym.delete(gymId);
  return { stamp, byGym, settledBy: write.settledBy ?? current.settledBy };
}

type StoreNames = ('outbox' | 'results' | 'changes')[];

/** This page's writes, one after the other, so that each finds the stamp the previous one left. */
let writes: Promise<unknown> = Promise.resolve();

/**
 * Runs one write of the visits store with a new stamp, in one transaction.
 * `plan` gets the transaction once the old stamp is read and issues the
 * write's requests (it may read first, wrapping its callbacks in `guarded`);
 * it answers the write done, or null when there is nothing to write. The memory follows the write only when it
 * held the store as of the old stamp; otherwise it is dropped and the next
 * read takes the store.
 */
type Guard = (step: () => void) => () => void;

function write_store(plan: (tx: IDBTransaction, guarded: Guard, done: (write: Write | null) => void) => void, extra: StoreNames = []): Promise<void> {
  const run = async () => {
    const db = await open_offline_db();
    await new Promise<void>((resolve, reject) => {
      const tx = db.transaction(['kv', 'visits', ...extra], 'readwrite');
      const stamp = new_uuid();
      let before: unknown;
      let write: Write | null = null;
      let thrown: unknown = null;
      /** A request refused at once (a full disk...) ends the write with its own error. */
      const guarded = (step: () => void) => () => {
        try {
          step();
        } catch (error) {
          thrown = error;
          tx.abort();
        }
      };
      const stamp_request = tx.objectStore('kv').get(VISITS_STAMP_KEY);
      stamp_request.onsuccess = guarded(() => {
        before = stamp_request.result;
        plan(tx, guarded, (planned) => {
          if (planned) tx.objectStore('kv').put(stamp, VISITS_STAMP_KEY);
          write = planned;
        });
      });
      tx.oncomplete = () => {
        if (write) held = held && is_stamp(before) && held.stamp === before ? apply(held, write, stamp) : null;
        resolve();
      };
      tx.onerror = () => reject(thrown ?? failure(tx, 'write'));
      tx.onabort = () => reject(thrown ?? failure(tx, 'write'));
    });
  };
  const result = writes.then(run, run);
  writes = result.catch(() => undefined);
  return result;
}

export function put_visit(visit: LocalVisit): Promise<void> {
  return write_store((tx, _guarded, done) => {
    tx.objectStore('visits').put(visit);
    done({ put: [visit] });
  });
}

/**
 * Writes a counted visit together with the outbox entry of its check-in, in
 * one transaction: both are kept, or neither is.
 */
export function put_visit_with_entry(visit: LocalVisit, entry: OutboxEntry): Promise<void> {
  return write_store(
    (tx, _guarded, done) => {
      tx.objectStore('outbox').put(entry);
      tx.objectStore('visits').put(visit);
      done({ put: [visit] });
    },
    ['outbox'],
  );
}

export function delete_visit(id: string): Promise<void> {
  return write_store((tx, _guarded, done) => {
    tx.objectStore('visits').delete(id);
    done({ delete: [id] });
  });
}

/**
 * Deletes the gym's visits that a check-in list generated at `generated_at`
 * already counts: those not later than it whose check-in has left the outbox
 * (still waiting there means the server has not seen it yet). One
 * transaction: no window sees half of them gone. `list_at` (the list's
 * `fetched_at`) is kept with them as the list that settled the gym's visits.
 */
export async function delete_counted_visits(gymId: string, generated_at: string, list_at?: number): Promise<void> {
  const covered_until = Date.parse(generated_at);
  if (Number.isNaN(covered_until)) return;
  await write_store(
    (tx, guarded, done) => {
      const visits = tx.objectStore('visits').getAll();
      const keys = tx.objectStore('outbox').getAllKeys();
      const settled = tx.objectStore('kv').get(SETTLED_BY_KEY);
      settled.onsuccess = guarded(() => {
        const in_outbox = new Set(keys.result.map(String));
        const counted: string[] = [];
        for (const visit of visits.result as LocalVisit[]) {
          if (visit?.gymId !== gymId) continue;
          const at = Date.parse(visit.at);
          if (!Number.isNaN(at) && at <= covered_until && !in_outbox.has(visit.id)) counted.push(visit.id);
        }
        if (counted.length === 0) {
          done(null);
          return;
        }
        for (const id of counted) tx.objectStore('visits').delete(id);
        let settledBy = settled_of(settled.result);
        if (typeof list_at === 'number' && !((settledBy[gymId] ?? -Infinity) >= list_at)) {
          settledBy = { ...settledBy, [gymId]: list_at };
          tx.objectStore('kv').put(settledBy, SETTLED_BY_KEY);
        }
        done({ delete: counted, settledBy });
      });
    },
    ['outbox'],
  );
}

/** Forgets the visits held in memory (the next read takes them from the store). */
export function forget_visits(): void {
  held = null;
}

add_memory_wiper(forget_visits);
