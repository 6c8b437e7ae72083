import { beforeEach, describe, expect, it } from 'vitest';
import { offline_db, wipe_offline_store } from './db';
import { offline_results, trim_results } from './results';
import type { OfflineResult } from './types';

function result(id: string, seq: number, seen: boolean, at = '2026-03-10T09:00:00.000Z'): OfflineResult {
  return { id, gymId: '4', label: id, at, sentAt: at, status: seen ? 'granted' : 'denied', message: null, seen, seq };
}

async function stored_ids(): Promise<string[]> {
  return (await offline_results()).map((r) => r.id);
}

beforeEach(() => wipe_offline_store());

describe('the kept results', () => {
  it.each([
    [
      'seen ones go first, oldest first',
      [result('u1', 1, false), result('s2', 2, true), result('u3', 3, false), result('s4', 4, true), result('s5', 5, true)],
      ['s5', 'u3', 'u1'],
    ],
    [
      'then the oldest unseen ones',
      [result('u1', 1, false), result('s2', 2, true), result('u3', 3, false), result('u4', 4, false), result('u5', 5, false)],
      ['u5', 'u4', 'u3'],
    ],
    ['nothing below the cap', [result('u1', 1, false), result('s2', 2, true)], ['s2', 'u1']],
  ])('the cap keeps the newest: %s', async (_name, rows, kept) => {
    for (const row of rows) await offline_db.results.put(row);
    await trim_results(3);
    expect(await stored_ids()).toEqual(kept);
  });

  it('orders results of two windows with the same number by time, then id', async () => {
    await offline_db.results.put(result('b', 7, true, '2026-03-10T09:00:01.000Z'));
    await offline_db.results.put(result('a', 7, true, '2026-03-10T09:00:01.000Z'));
    await offline_db.results.put(result('c', 7, true, '2026-03-10T09:00:00.000Z'));
    await offline_db.results.put(result('d', 8, true, '2026-03-10T08:00:00.000Z'));
    expect(await stored_ids()).toEqual(['d', 'b', 'a', 'c']);
    await trim_results(2);
    expect(await stored_ids()).toEqual(['d', 'b']);
  });
});
