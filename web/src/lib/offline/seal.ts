import { secret_store } from '../desktop/secrets';
import { OFFLINE_KEY_SECRET, add_memory_wiper } from '../session-data';
import { offline_db, wipe_generation, with_web_lock } from './db';

/** A value encrypted with the offline key: AES-GCM, 12-byte random IV, default 128-bit tag. */
export type Sealed = { iv: Uint8Array; data: Uint8Array };

const KEY_LOCK = 'corvel-offline-key';
const KEY_BYTES = 32;

export function bytes_to_base64(bytes: Uint8Array): string {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

/** The bytes of a base64 text; throws on text that is not base64. */
export function base64_to_bytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function read_key_text(): Promise<string | null> {
  // A failing read rejects here: only a store that answers "no entry" may get a new key.
  const text = await secret_store.get(OFFLINE_KEY_SECRET);
  return text ? text : null;
}

/**
 * The key text from the secret store, made when the store has none. Making
 * it happens under a web lock with a second read inside, so that two windows
 * starting together end with the same key.
 */
async function key_text(): Promise<string> {
  const stored = await read_key_text();
  if (stored) return stored;
  return with_web_lock(KEY_LOCK, async () => {
    const again = await read_key_text();
    if (again) return again;
    const made = bytes_to_base64(crypto.getRandomValues(new Uint8Array(KEY_BYTES)));
    await secret_store.set(OFFLINE_KEY_SECRET, made);
    // Without web locks another window may have stored its own key meanwhile: use what the store holds.
    return (await read_key_text()) ?? made;
  });
}

async function import_key(): Promise<CryptoKey> {
  const raw = base64_to_bytes(await key_text());
  if (raw.length !== KEY_BYTES) throw new Error('The offline key is not 32 bytes');
  return crypto.subtle.importKey('raw', raw as BufferSource, { name: 'AES-GCM' }, false, ['encrypt', 'decrypt']);
}

let key_promise: Promise<CryptoKey> | null = null;

/** The offline data's key, imported once per page; a failure is retried on the next use. */
export function offline_key(): Promise<CryptoKey> {
  if (key_promise) return key_promise;
  const attempt = import_key();
  key_promise = attempt;
  attempt.catch(() => {
    if (key_promise === attempt) key_promise = null;
  });
  return attempt;
}

export async function seal(value: unknown): Promise<Sealed> {
  const key = await offline_key();
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const plain = new TextEncoder().encode(JSON.stringify(value));
  const data = new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv: iv as BufferSource }, key, plain as BufferSource));
  return { iv, data };
}

/** A byte array of this page's own kind (a stored one may come from another realm). */
function own_bytes(value: unknown): Uint8Array | null {
  if (!ArrayBuffer.isView(value) || Object.prototype.toString.call(value) !== '[object Uint8Array]') return null;
  return Uint8Array.from(value as Uint8Array);
}

/** The value of a sealed record; rejects when the record is not one or does not decrypt. */
export async function unseal<T = unknown>(record: unknown): Promise<T> {
  const fields = record && typeof record === 'object' ? (record as Record<string, unknown>) : {};
  const iv = own_bytes(fields.iv);
  const data = own_bytes(fields.data);
  if (!iv || !data) throw new Error('Not a sealed record');
  const key = await offline_key();
  const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: iv as BufferSource }, key, data as BufferSource);
  return JSON.parse(new TextDecoder().decode(plain)) as T;
}

/** The unsealed value stored in kv under `key`; undefined when absent, unreadable or undecryptable. */
export async function read_sealed<T>(key: string): Promise<T | undefined> {
  try {
    const record = await offline_db.kv.get(key);
    if (record === undefined) return undefined;
    return await unseal<T>(record);
  } catch {
    return undefined;
  }
}

/**
 * Seals `value` and stores it in kv under `key`. Nothing is written when the
 * PC's data was wiped since `since_generation` (a sign-out during the fetch).
 */
export async function write_sealed(key: string, value: unknown, since_generation = wipe_generation()): Promise<void> {
  const record = await seal(value);
  if (wipe_generation() !== since_generation) return;
  await offline_db.kv.put(record, key);
}

/** Drops the key from memory and deletes it from the secret store (a failure there is ignored). */
export async function forget_offline_key(): Promise<void> {
  key_promise = null;
  try {
    await secret_store.remove(OFFLINE_KEY_SECRET);
  } catch {
    // The data it opened is gone with the store.
  }
}

// The sign-out wipe deletes the stored key itself; this page must not keep using its copy.
add_memory_wiper(() => {
  key_promise = null;
});
