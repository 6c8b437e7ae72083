import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_lock_shim } from './locks.test-kit';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

type CacheModule = typeof import('./answer-cache');

/** A fresh copy of the modules, as another window of the program would load them. */
async function open_window(): Promise<{ cache: CacheModule; db: typeof import('./db') }> {
  vi.resetModules();
  return { cache: await import('./answer-cache'), db: await import('./db') };
}

let clock = 1_000_000;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: clock });
  const { db } = await open_window();
  await db.wipe_offline_store();
});

afterEach(() => {
  vi.useRealTimers();
  Reflect.deleteProperty(navigator, 'locks');
});

/** Caches `count` answers of one window, one ms apart. */
async function cache_many(cache: CacheModule, prefix: string, count: number): Promise<void> {
  for (let i = 0; i < count; i += 1) {
    clock += 1;
    vi.setSystemTime(clock);
    await cache.cache_answer(`/gyms/1/${prefix}/${i}`, {}, { n: i });
  }
}

async function stored_keys(db: typeof import('./db')): Promise<{ rows: string[]; index: string[] }> {
  const keys = (await db.offline_db.kv.keys()).map(String);
  const index = (await db.offline_db.kv.get<Record<string, number>>('resp-index')) ?? {};
  return { rows: keys.filter((k) => k.startsWith('resp:')).sort(), index: Object.keys(index).sort() };
}

describe('cache keys and paths', () => {
  it.each([
    { params: { page: 1 }, key: 'resp:/gyms/1/members?page=1' },
    { params: { page: 1, search: '' }, key: 'resp:/gyms/1/members?page=1' },
    { params: { status: 'active', page: 2, search: null, group: undefined }, key: 'resp:/gyms/1/members?page=2&status=active' },
    { params: {}, key: 'resp:/gyms/1/members?' },
    { params: undefined, key: 'resp:/gyms/1/members?' },
  ])('keys $params as $key', async ({ params, key }) => {
    const { cache } = await open_window();
    expect(cache.answer_cache_key('/gyms/1/members', params)).toBe(key);
  });

  it.each([
    ['/gyms/1/members', true],
    ['/gyms/1/members/5/memberships', true],
    ['/gyms/1/desk/data', false],
    ['/gyms/1/attendance/offline-roster', false],
    ['/gyms/1/editor', false],
    ['/gyms/1/editor/heartbeat', false],
    ['/gyms/1/attendance/live', false],
    ['/gyms/1/backup', false],
    ['/auth/me', false],
  ])('%s is cacheable: %s', async (path, cacheable) => {
    const { cache } = await open_window();
    expect(cache.is_cacheable_path(path)).toBe(cacheable);
  });
});

describe('answer cache', () => {
  it('reads an answer back under equal parameters, and never caches an uncacheable path', async () => {
    const { cache, db } = await open_window();
    await cache.cache_answer('/gyms/1/members', { page: 1, search: '' }, { data: [], meta: { total: 0 } });
    await cache.cache_answer('/gyms/1/desk/data', {}, { big: true });
    await cache.cache_answer('/gyms/1/debts', {}, null);
    await expect(cache.cached_answer('/gyms/1/members', { page: 1 })).resolves.toEqual({ data: [], meta: { total: 0 } });
    await expect(cache.cached_answer('/gyms/1/debts')).resolves.toBeNull();
    await expect(cache.cached_answer('/gyms/1/plans')).resolves.toBeUndefined();
    expect((await stored_keys(db)).rows).toEqual(['resp:/gyms/1/debts?', 'resp:/gyms/1/members?page=1']);
  });

  it('evicts the answer stored longest ago with the 301st', async () => {
    const { cache, db } = await open_window();
    await cache_many(cache, 'a', 301);
    const { rows, index } = await stored_keys(db);
    expect(rows).toHaveLength(300);
    expect(index).toEqual(rows);
    expect(rows).not.toContain('resp:/gyms/1/a/0?');
    expect(rows).toContain('resp:/gyms/1/a/1?');
    await expect(cache.cached_answer('/gyms/1/a/0')).resolves.toBeUndefined();
    await expect(cache.cached_answer('/gyms/1/a/300')).resolves.toEqual({ n: 300 });
  });

  it.each([{ locks: true }, { locks: false }])('merges two windows’ indexes (web locks: $locks)', async ({ locks }) => {
    if (locks) install_lock_shim();
    const a = await open_window();
    const b = await open_window();
    // Both pages read the (empty) index before the other one wrote.
    await a.cache.cached_answer('/gyms/1/x');
    await cache_many(a.cache, 'a', 2);
    await cache_many(b.cache, 'b', 2);
    await cache_many(a.cache, 'a2', 1);
    expect((await stored_keys(a.db)).index).toEqual(['resp:/gyms/1/a/0?', 'resp:/gyms/1/a/1?', 'resp:/gyms/1/a2/0?', 'resp:/gyms/1/b/0?', 'resp:/gyms/1/b/1?']);

    // Over the limit the oldest go, whichever window stored them, and every row stays referenced.
    await cache_many(b.cache, 'c', 297);
    await cache_many(a.cache, 'd', 1);
    const { rows, index } = await stored_keys(a.db);
    expect(index).toEqual(rows);
    expect(rows).toHaveLength(300);
    expect(rows).not.toContain('resp:/gyms/1/a/0?');
    expect(rows).not.toContain('resp:/gyms/1/a/1?');
    expect(rows).not.toContain('resp:/gyms/1/b/0?');
    expect(rows).toContain('resp:/gyms/1/b/1?');
  });

  it('runs two windows’ writes at the same time without losing either', async () => {
    install_lock_shim();
    const a = await open_window();
    const b = await open_window();
    await Promise.all([a.cache.cache_answer('/gyms/1/one', {}, 1), b.cache.cache_answer('/gyms/1/two', {}, 2), a.cache.cache_answer('/gyms/1/three', {}, 3)]);
    const { rows, index } = await stored_keys(a.db);
    expect(index).toEqual(rows);
    expect(rows).toHaveLength(3);
  });
});
