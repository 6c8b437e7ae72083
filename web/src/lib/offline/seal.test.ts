import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { install_lock_shim } from './locks.test-kit';

const { shell, secrets } = await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  const fake = install_fake_shell('main');
  return { shell: fake, secrets: fake_secrets(fake) };
});

type SealModule = typeof import('./seal');
type DbModule = typeof import('./db');

/** A fresh copy of the modules, as another window of the program would load them. */
async function open_window(): Promise<{ seal: SealModule; db: DbModule }> {
  vi.resetModules();
  const seal = await import('./seal');
  const db = await import('./db');
  return { seal, db };
}

const secret_sets = () => shell.called('secret_set').filter((a) => a.key === 'offline-key');

beforeEach(async () => {
  secrets.clear();
  shell.calls.length = 0;
  const { db } = await open_window();
  await db.wipe_offline_store();
});

afterEach(() => {
  Reflect.deleteProperty(navigator, 'locks');
});

describe('sealed values', () => {
  it('round-trips a value and stores it encrypted under a key made once', async () => {
    const { seal } = await open_window();
    const value = { name: 'Amine Benali', debts: [1500, 0], note: 'é ع' };
    await seal.write_sealed('roster:1', value);
    await expect(seal.read_sealed('roster:1')).resolves.toEqual(value);

    const { db } = await open_window();
    const record = await db.offline_db.kv.get<{ iv: Uint8Array; data: Uint8Array }>('roster:1');
    expect(record?.iv).toHaveLength(12);
    expect(new TextDecoder().decode(record?.data)).not.toContain('Amine');
    expect(secret_sets()).toHaveLength(1);
    expect(atob(secrets.get('offline-key') ?? '')).toHaveLength(32);
  });

  it('reads old values as absent once the key is lost, and makes a new key', async () => {
    const first = await open_window();
    await first.seal.write_sealed('mirror:1', { old: true });
    const old_key = secrets.get('offline-key');
    secrets.delete('offline-key');

    const next = await open_window();
    await expect(next.seal.read_sealed('mirror:1')).resolves.toBeUndefined();
    expect(secrets.get('offline-key')).toBeTruthy();
    expect(secrets.get('offline-key')).not.toBe(old_key);
    await next.seal.write_sealed('mirror:1', { fresh: true });
    await expect(next.seal.read_sealed('mirror:1')).resolves.toEqual({ fresh: true });
  });

  it('never makes a key when the secret store fails to answer, and tries again on the next use', async () => {
    shell.on('secret_get', () => {
      throw 'credential store unavailable';
    });
    const { seal } = await open_window();
    await expect(seal.seal({ a: 1 })).rejects.toBe('credential store unavailable');
    await expect(seal.read_sealed('roster:1')).resolves.toBeUndefined();
    expect(shell.called('secret_set')).toEqual([]);

    shell.on('secret_get', ({ key }) => secrets.get(String(key)) ?? null);
    await expect(seal.seal({ a: 1 })).resolves.toMatchObject({ iv: expect.any(Uint8Array) });
    expect(secret_sets()).toHaveLength(1);
  });

  it('makes one key when two windows and two calls start together', async () => {
    install_lock_shim();
    const a = await open_window();
    const b = await open_window();
    const [sealed_a, again_a, sealed_b] = await Promise.all([a.seal.seal('from a'), a.seal.seal('again a'), b.seal.seal('from b')]);
    await expect(b.seal.unseal(sealed_a)).resolves.toBe('from a');
    await expect(b.seal.unseal(again_a)).resolves.toBe('again a');
    await expect(a.seal.unseal(sealed_b)).resolves.toBe('from b');
    expect(secret_sets()).toHaveLength(1);
  });

  it('works without the Web Locks interface', async () => {
    expect('locks' in navigator).toBe(false);
    const a = await open_window();
    const sealed = await a.seal.seal('plain');
    const b = await open_window();
    await expect(b.seal.unseal(sealed)).resolves.toBe('plain');
    expect(secret_sets()).toHaveLength(1);
  });
});
