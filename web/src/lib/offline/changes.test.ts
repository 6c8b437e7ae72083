import { beforeEach, describe, expect, it } from 'vitest';
import { delete_changes_sent_before, gym_changes, has_unsent_changes, next_change_seq, put_change, reset_change_seq } from './changes';
import { wipe_offline_store } from './db';
import type { QueuedChange } from './types';

function change(id: string, fields: Partial<QueuedChange> = {}): QueuedChange {
  return { id, gymId: '4', method: 'post', url: '/gyms/4/members', body: {}, label: id, at: '2026-03-10T09:00:00.000Z', seq: 1, effects: [], memberIds: [], ...fields };
}

beforeEach(async () => {
  await wipe_offline_store();
  reset_change_seq();
});

describe('the changes queue', () => {
  it('numbers changes in order even when the clock stands still or goes back', () => {
    expect([1000, 1000, 999, 2000].map((now) => next_change_seq(now))).toEqual([1000, 1001, 1002, 2000]);
  });

  it("orders a gym's changes by seq, then at, then id, the same in every window", async () => {
    await put_change(change('b', { seq: 5, at: '2026-03-10T09:00:01.000Z' }));
    await put_change(change('a', { seq: 5, at: '2026-03-10T09:00:01.000Z' }));
    await put_change(change('c', { seq: 5, at: '2026-03-10T09:00:00.000Z' }));
    await put_change(change('d', { seq: 4 }));
    await put_change(change('other-gym', { gymId: '9', seq: 1 }));
    expect((await gym_changes('4')).map((c) => c.id)).toEqual(['d', 'c', 'a', 'b']);
  });

  it('counts only the unsent changes of the gym asked about', async () => {
    await put_change(change('sent', { sentAt: 5 }));
    await put_change(change('elsewhere', { gymId: '9' }));
    expect(await has_unsent_changes('4')).toBe(false);
    await put_change(change('waiting'));
    expect(await has_unsent_changes('4')).toBe(true);
  });

  it('deletes only the sent changes a newer desk copy covers', async () => {
    await put_change(change('sent-before', { sentAt: 999 }));
    await put_change(change('sent-at', { sentAt: 1000 }));
    await put_change(change('unsent'));
    await put_change(change('other-gym', { gymId: '9', sentAt: 1 }));
    await delete_changes_sent_before('4', 1000);
    expect((await gym_changes('4')).map((c) => c.id).sort()).toEqual(['sent-at', 'unsent']);
    expect((await gym_changes('9')).map((c) => c.id)).toEqual(['other-gym']);
  });
});
