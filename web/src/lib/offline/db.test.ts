import { describe, expect, it } from 'vitest';
import { offline_db, open_offline_db, wipe_offline_store } from './db';

function request_done<T>(request: IDBRequest<T> | IDBOpenDBRequest): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result as T);
    request.onerror = () => reject(request.error);
  });
}

/** The database as the program's first version left it: four stores, one check-in waiting. */
async function make_version_1(): Promise<void> {
  await request_done(indexedDB.deleteDatabase('corvel-desktop'));
  const open = indexedDB.open('corvel-desktop', 1);
  open.onupgradeneeded = () => {
    const db = open.result;
    db.createObjectStore('kv');
    for (const name of ['outbox', 'visits', 'results']) db.createObjectStore(name, { keyPath: 'id' });
  };
  const db = await request_done<IDBDatabase>(open);
  const tx = db.transaction('outbox', 'readwrite');
  tx.objectStore('outbox').put({ id: 'e1', gymId: '1' });
  await new Promise((resolve) => (tx.oncomplete = resolve));
  db.close();
}

describe('offline database', () => {
  it('adds the changes store to a version 1 database and keeps its records', async () => {
    await make_version_1();
    const db = await open_offline_db();
    expect(db.version).toBe(2);
    expect(Array.from(db.objectStoreNames).sort()).toEqual(['changes', 'kv', 'outbox', 'results', 'visits']);
    await expect(offline_db.outbox.all()).resolves.toEqual([{ id: 'e1', gymId: '1' }]);
    await offline_db('changes').put({ id: 'c1', gymId: '1' });
    await expect(offline_db.changes.get('c1')).resolves.toEqual({ id: 'c1', gymId: '1' });
  });

  it('opens again after another page deletes the database, and empties every store', async () => {
    await offline_db.kv.put({ a: 1 }, 'k');
    await request_done(indexedDB.deleteDatabase('corvel-desktop'));
    await expect(offline_db.kv.get('k')).resolves.toBeUndefined();

    await offline_db.kv.put({ a: 1 }, 'k');
    await offline_db.visits.put({ id: 'v1' });
    await wipe_offline_store();
    await expect(offline_db.kv.keys()).resolves.toEqual([]);
    await expect(offline_db.visits.all()).resolves.toEqual([]);
  });
});
