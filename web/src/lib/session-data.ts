import { desktop_cache, kiosk_gym } from './desktop/cache';
import { secret_store } from './desktop/secrets';

/** The browser database that holds this PC's offline data. */
export const OFFLINE_DATABASE = 'corvel-desktop';
/** The secret-store entry of the key that encrypts the offline data. */
export const OFFLINE_KEY_SECRET = 'offline-key';

type Counter = () => number | Promise<number>;
const unsent_counters = new Set<Counter>();
const memory_wipers = new Set<() => void>();

/** Adds a count of what this PC has not sent to the gym server yet; returns its removal. */
export function add_unsent_counter(counter: Counter): () => void {
  unsent_counters.add(counter);
  return () => unsent_counters.delete(counter);
}

/** Adds an in-memory copy to drop when the PC's data is wiped; returns its removal. */
export function add_memory_wiper(wipe: () => void): () => void {
  memory_wipers.add(wipe);
  return () => memory_wipers.delete(wipe);
}

/** Check-ins and changes made here that the gym server has not received; a failing count is 0. */
export async function count_unsent(): Promise<number> {
  let total = 0;
  for (const counter of unsent_counters) {
    try {
      total += Number(await counter()) || 0;
    } catch {
      // An unreadable queue counts as empty.
    }
  }
  return total;
}

/** Empties every store of the offline database without creating it when it does not exist. */
export function empty_offline_database(): Promise<void> {
  if (typeof indexedDB === 'undefined') return Promise.resolve();
  return new Promise((resolve) => {
    const request = indexedDB.open(OFFLINE_DATABASE);
    request.onupgradeneeded = () => request.transaction?.abort();
    request.onerror = () => resolve();
    request.onblocked = () => resolve();
    request.onsuccess = () => {
      const db = request.result;
      const names = Array.from(db.objectStoreNames);
      if (names.length === 0) {
        db.close();
        resolve();
        return;
      }
      const tx = db.transaction(names, 'readwrite');
      for (const name of names) tx.objectStore(name).clear();
      tx.oncomplete =
        tx.onerror =
        tx.onabort =
          () => {
            db.close();
            resolve();
          };
    };
  });
}

/**
 * Forgets everything this PC keeps of the signed-in gym work: the desktop
 * copies, the kiosk gym, the in-memory lists, the offline database and its
 * key. Each step's failure is ignored so that the others still run.
 */
export async function wipe_offline_data(): Promise<void> {
  desktop_cache.clear();
  kiosk_gym.set(null);
  for (const wipe of memory_wipers) {
    try {
      wipe();
    } catch {
      // Keep wiping.
    }
  }
  await empty_offline_database();
  try {
    await secret_store.remove(OFFLINE_KEY_SECRET);
  } catch {
    // The key stays in the store; the data it opened is gone.
  }
}
