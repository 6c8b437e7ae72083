import { add_memory_wiper } from '../session-data';
import { offline_db, wipe_generation, with_web_lock } from './db';
import { read_sealed, write_sealed } from './seal';

/** The answer cache keeps this many GET answers; older ones are deleted. */
export const ANSWER_CACHE_LIMIT = 300;
const INDEX_KEY = 'resp-index';
const INDEX_LOCK = 'corvel-resp-index';

/** Each cached answer's key to the time (ms since 1970) it was stored. */
type AnswerIndex = Record<string, number>;

// Answers that are either kept elsewhere (the desk copy, the check-in list), or
// only mean something live, are never cached.
const UNCACHED_ENDINGS = ['/desk/data', '/attendance/offline-roster', '/editor', '/editor/heartbeat', '/attendance/live', '/backup'];

export function is_cacheable_path(path: string): boolean {
  return path.startsWith('/gyms/') && !UNCACHED_ENDINGS.some((ending) => path.endsWith(ending));
}

/** "resp:<path>?<name>=<value>&…" with the non-empty parameters sorted by name. */
export function answer_cache_key(path: string, params?: Record<string, unknown> | null): string {
  const present = Object.entries(params ?? {})
    .filter(([, value]) => value !== undefined && value !== null && value !== '')
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
    .map(([name, value]) => `${name}=${String(value)}`);
  return `resp:${path}?${present.join('&')}`;
}

let memory_index: AnswerIndex | null = null;
let index_loading: Promise<AnswerIndex> | null = null;
let writes: Promise<unknown> = Promise.resolve();

function as_index(value: unknown): AnswerIndex {
  const index: AnswerIndex = {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return index;
  for (const [key, at] of Object.entries(value as Record<string, unknown>)) {
    if (key.startsWith('resp:') && typeof at === 'number' && Number.isFinite(at)) index[key] = at;
  }
  return index;
}

async function read_stored_index(): Promise<AnswerIndex | null> {
  try {
    return as_index(await offline_db.kv.get(INDEX_KEY));
  } catch {
    return null;
  }
}

/** The index as this page knows it, read from the store once per page (unreadable counts as empty). */
function page_index(): Promise<AnswerIndex> {
  if (memory_index) return Promise.resolve(memory_index);
  index_loading ??= read_stored_index().then((stored) => {
    memory_index ??= stored ?? {};
    index_loading = null;
    return memory_index;
  });
  return index_loading;
}

/**
 * The stored index and this page's, joined: another window may have cached
 * answers since this page read it, and writing this page's copy alone would
 * leave their rows unreferenced and never evicted.
 */
function merged(stored: AnswerIndex | null, mine: AnswerIndex): AnswerIndex {
  const joined: AnswerIndex = { ...(stored ?? {}) };
  for (const [key, at] of Object.entries(mine)) joined[key] = Math.max(at, joined[key] ?? 0);
  return joined;
}

/** The keys beyond the limit, oldest first. */
function over_limit(index: AnswerIndex): string[] {
  const keys = Object.keys(index);
  if (keys.length <= ANSWER_CACHE_LIMIT) return [];
  return keys.sort((a, b) => index[a] - index[b]).slice(0, keys.length - ANSWER_CACHE_LIMIT);
}

async function store_answer(key: string, payload: unknown, generation: number): Promise<void> {
  await write_sealed(key, payload, generation);
  if (generation !== wipe_generation()) return;
  const mine = await page_index();
  await with_web_lock(INDEX_LOCK, async () => {
    const index = merged(await read_stored_index(), { ...mine, [key]: Date.now() });
    for (const old of over_limit(index)) {
      delete index[old];
      await offline_db.kv.delete(old);
    }
    if (generation !== wipe_generation()) return;
    memory_index = index;
    await offline_db.kv.put(index, INDEX_KEY);
  });
}

/** Keeps a successful GET answer of a gym path for when the server cannot be reached; never fails. */
export function cache_answer(path: string, params: Record<string, unknown> | null | undefined, payload: unknown): Promise<void> {
  if (!is_cacheable_path(path)) return Promise.resolve();
  const key = answer_cache_key(path, params);
  const generation = wipe_generation();
  // One write at a time in this page; the web lock orders them across windows.
  const write = writes.then(() => store_answer(key, payload, generation)).catch(() => undefined);
  writes = write;
  return write;
}

/** The cached answer of a GET, or undefined when none is kept (a kept answer may itself be null). */
export async function cached_answer<T = unknown>(path: string, params?: Record<string, unknown> | null): Promise<T | undefined> {
  if (!is_cacheable_path(path)) return undefined;
  return read_sealed<T>(answer_cache_key(path, params));
}

export function forget_answer_index(): void {
  memory_index = null;
  index_loading = null;
}

add_memory_wiper(forget_answer_index);
