import { beforeEach, describe, expect, it, vi } from 'vitest';
import { offline_db, wipe_offline_store } from './db';
import { outbox_counts, queue_checkin } from './outbox';
import type { OutboxEntry } from './types';

const entry = (id: string, extra: Partial<OutboxEntry> = {}): OutboxEntry => ({
  id,
  gymId: '1',
  kind: 'manual',
  payload: null,
  memberId: 'm1',
  at: new Date().toISOString(),
  label: 'Amina B.',
  ...extra,
});

beforeEach(async () => {
  await wipe_offline_store();
  outbox_counts.set({ pending: 0, waiting: 0, syncing: false, problems: 0 });
});

describe('a check-in kept at the door', () => {
  it('is counted at once, and the outbox is counted again from the store shortly after', async () => {
    // Kept by another window: this window counts it only from the store.
    await offline_db.outbox.put(entry('theirs'));

    await queue_checkin(entry('mine', { instant: true }), { recount: 'soon' });

    // An instant check-in only counts as waiting once it is old.
    expect(outbox_counts.get()).toMatchObject({ pending: 1, waiting: 0 });
    expect((await offline_db.outbox.all()).length).toBe(2);
    await vi.waitFor(() => expect(outbox_counts.get()).toMatchObject({ pending: 2, waiting: 1 }), { timeout: 10_000 });
  });
});
