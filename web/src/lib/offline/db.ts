import { OFFLINE_DATABASE, add_memory_wiper } from '../session-data';

/** Version 1 had kv, outbox, visits and results; version 2 adds the changes queue. */
export const OFFLINE_DB_VERSION = 2;

export type StoreName = 'kv' | 'outbox' | 'visits' | 'results' | 'changes';

export const STORE_NAMES: readonly StoreName[] = ['kv', 'outbox', 'visits', 'results', 'changes'];

let opening: Promise<IDBDatabase> | null = null;

const lost_listeners = new Set<() => void>();

/**
 * Calls `listener` whenever the page's connection to the database goes away
 * (another page upgraded or deleted the database, or the browser closed it),
 * so that counts read from it are read again; returns its removal.
 */
export function on_connection_lost(listener: () => void): () => void {
  lost_listeners.add(listener);
  return () => lost_listeners.delete(listener);
}

/** Whether a store failure says the disk (or the browser profile's quota) is full. */
export function is_disk_full(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === 'QuotaExceededError';
}

function create_missing_stores(db: IDBDatabase): void {
  for (const name of STORE_NAMES) {
    if (db.objectStoreNames.contains(name)) continue;
    // kv values carry their key beside them; every other store keys its records by `id`.
    if (name === 'kv') db.createObjectStore(name);
    else db.createObjectStore(name, { keyPath: 'id' });
  }
}

/**
 * The page's one connection to the offline database, opened on first use.
 * When another page upgrades the database, or the browser closes it, the
 * connection is dropped and the next use opens it again; a failed opening
 * is reported to the caller and retried on the next use.
 */
export function open_offline_db(): Promise<IDBDatabase> {
  if (opening) return opening;
  const attempt = new Promise<IDBDatabase>((resolve, reject) => {
    if (typeof indexedDB === 'undefined') {
      reject(new Error('IndexedDB is not available'));
      return;
    }
    const request = indexedDB.open(OFFLINE_DATABASE, OFFLINE_DB_VERSION);
    let given_up = false;
    request.onupgradeneeded = () => create_missing_stores(request.result);
    request.onerror = () => reject(request.error ?? new Error('The offline database did not open'));
    request.onblocked = () => {
      // Another page keeps an older version open: fail this use; the next one tries again.
      given_up = true;
      reject(new Error('The offline database is held open at an older version'));
    };
    request.onsuccess = () => {
      const db = request.result;
      if (given_up) {
        db.close();
        return;
      }
      const drop = () => {
        if (opening === attempt) opening = null;
        for (const listener of [...lost_listeners]) listener();
      };
      db.onversionchange = () => {
        drop();
        db.close();
      };
      db.onclose = drop;
      resolve(db);
    };
  });
  opening = attempt;
  attempt.catch(() => {
    if (opening === attempt) opening = null;
  });
  return attempt;
}

function in_transaction<T>(name: StoreName, mode: IDBTransactionMode, act: (store: IDBObjectStore) => IDBRequest): Promise<T> {
  return open_offline_db().then(
    (db) =>
      new Promise<T>((resolve, reject) => {
        const tx = db.transaction(name, mode);
        const request = act(tx.objectStore(name));
        let result: T;
        request.onsuccess = () => {
          result = request.result as T;
        };
        tx.oncomplete = () => resolve(result);
        tx.onerror = () => reject(tx.error ?? request.error ?? new Error(`The ${name} store failed`));
        tx.onabort = () => reject(tx.error ?? new Error(`The ${name} store write was aborted`));
      }),
  );
}

export type OfflineStore = {
  get<T = unknown>(key: IDBValidKey): Promise<T | undefined>;
  all<T = unknown>(): Promise<T[]>;
  /** `key` only for the out-of-line store kv; the others key by the record's `id`. */
  put(value: unknown, key?: IDBValidKey): Promise<void>;
  delete(key: IDBValidKey): Promise<void>;
  clear(): Promise<void>;
  keys(): Promise<IDBValidKey[]>;
};

function store_of(name: StoreName): OfflineStore {
  return {
    get: <T>(key: IDBValidKey) => in_transaction<T | undefined>(name, 'readonly', (s) => s.get(key)),
    all: <T>() => in_transaction<T[]>(name, 'readonly', (s) => s.getAll()),
    keys: () => in_transaction<IDBValidKey[]>(name, 'readonly', (s) => s.getAllKeys()),
    put: (value, key) => in_transaction<unknown>(name, 'readwrite', (s) => (key === undefined ? s.put(value) : s.put(value, key))).then(() => undefined),
    delete: (key) => in_transaction<unknown>(name, 'readwrite', (s) => s.delete(key)).then(() => undefined),
    clear: () => in_transaction<unknown>(name, 'readwrite', (s) => s.clear()).then(() => undefined),
  };
}

const stores = Object.fromEntries(STORE_NAMES.map((name) => [name, store_of(name)])) as Record<StoreName, OfflineStore>;

/**
 * One store's reads and writes, each in its own transaction (read-only for
 * get, all and keys): `offline_db('outbox').put(entry)` or
 * `offline_db.outbox.put(entry)`.
 */
export const offline_db: ((name: StoreName) => OfflineStore) & Record<StoreName, OfflineStore> = Object.assign((name: StoreName) => stores[name], stores);

/** Empties all five stores in one transaction. */
export async function wipe_offline_store(): Promise<void> {
  const db = await open_offline_db();
  await new Promise<void>((resolve, reject) => {
    const tx = db.transaction([...STORE_NAMES], 'readwrite');
    for (const name of STORE_NAMES) tx.objectStore(name).clear();
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error('The offline store was not emptied'));
    tx.onabort = () => reject(tx.error ?? new Error('The offline store was not emptied'));
  });
}

let generation = 0;

/**
 * A number that changes whenever this PC's data is wiped. A refresh notes it
 * before asking the server and stores its answer only when it is unchanged,
 * so that an answer arriving after a sign-out never brings the data back.
 */
export function wipe_generation(): number {
  return generation;
}

add_memory_wiper(() => {
  generation += 1;
});

type LockManagerLike = { request<T>(name: string, callback: () => Promise<T>): Promise<T> };

/**
 * Runs `work` holding the web lock `name`, which the program's other windows
 * share; without the Web Locks interface it runs unlocked.
 */
export function with_web_lock<T>(name: string, work: () => Promise<T>): Promise<T> {
  const locks = (typeof navigator !== 'undefined' ? (navigator as Navigator & { locks?: LockManagerLike }).locks : undefined) ?? null;
  if (!locks || typeof locks.request !== 'function') return work();
  return locks.request(name, work);
}
