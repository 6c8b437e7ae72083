import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { NOT_CONFIGURED, editor_status, type EditorStatus } from '@/lib/editor';
import { api, install_offline_hook } from '@/lib/api/client';
import { ApiError } from '@/lib/api/error';
import { mark_offline, mark_online } from '@/lib/online';
import { wipe_offline_data } from '@/lib/session-data';
import { api_url, server } from '@/testing/server';
import { change_counts, delete_changes_sent_before, gym_changes, recount_changes } from './changes';
import { wipe_offline_store } from './db';
import { lost_items } from './ledger';
import { outbox_counts, outbox_entries, queue_checkin } from './outbox';
import { offline_results } from './results';
import { offline_hook, send_changes } from './sync';

/**
 * Nothing the desk was told is saved may go missing quietly: a change the
 * store refuses is refused at once, what waits is counted from the store,
 * and a store that lost counted changes says how many.
 */

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

vi.mock('./desk-copy', async () => {
  const kit = await import('./desk-view.test-kit');
  const copy = kit.desk_copy({ gymId: '4' });
  return { load_desk_copy: vi.fn(async () => copy), refresh_desk_copy: vi.fn(async () => copy) };
});
vi.mock('./answer-cache', () => ({ cache_answer: vi.fn(async () => undefined), cached_answer: vi.fn(async () => undefined) }));

const GYM = '4';
const MEMBERS = `/gyms/${GYM}/members`;
const EDITOR: EditorStatus = { ...NOT_CONFIGURED, configured: true, this_device: true, device_name: 'Front desk PC', online: true };

const DISK_FULL = "This PC's disk is full: the change was not saved";

/** From now on the browser profile has no room left: every write to `store` fails as Chromium fails it. */
function fill_disk(store = 'changes') {
  const put = IDBObjectStore.prototype.put;
  return vi.spyOn(IDBObjectStore.prototype, 'put').mockImplementation(function (this: IDBObjectStore, ...args: [unknown, IDBValidKey?]) {
    if (this.name === store) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    return put.apply(this, args);
  });
}

type Listed = { data: { full_name: string }[] };
const listed_names = async () => (await api.page<Listed>(MEMBERS)).data.map((m) => m.full_name);

let received: string[];

function server_answers(answer: () => Response) {
  server.use(
    http.post(api_url(MEMBERS), async ({ request }) => {
      received.push(((await request.json()) as { full_name: string }).full_name);
      return answer();
    }),
  );
}

function delete_database(): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase('corvel-desktop');
    request.onsuccess = () => resolve();
    request.onerror = () => reject(request.error);
  });
}

beforeEach(async () => {
  received = [];
  await wipe_offline_store();
  await wipe_offline_data();
  change_counts.set({ pending: 0, stuck: 0, syncing: false });
  editor_status.set({ [GYM]: EDITOR });
  install_offline_hook(offline_hook);
  mark_offline();
});

describe('a full disk', () => {
  it('refuses a change at once with the disk-full text: it is neither applied nor counted', async () => {
    await api.post(MEMBERS, { full_name: 'Nadia Cherif' });
    const disk = fill_disk();

    const failure = await api.post(MEMBERS, { full_name: 'Karim Saidi' }).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ message: DISK_FULL, code: 'disk_full' });
    expect(change_counts.get().pending).toBe(1);
    expect(await listed_names()).toEqual(['Nadia Cherif']);

    disk.mockRestore();
    await api.post(MEMBERS, { full_name: 'Karim Saidi' });
    expect(change_counts.get().pending).toBe(2);
  });

  it('refuses a check-in kept for later the same way, and counts nothing', async () => {
    fill_disk('outbox');
    const entry = { id: 'c1', gymId: GYM, kind: 'code' as const, payload: '7011', memberId: null, at: new Date().toISOString(), instant: false, label: 'Code 7011' };

    const failure = await queue_checkin(entry).catch((error: unknown) => error);
    expect(failure).toMatchObject({ message: DISK_FULL, code: 'disk_full' });
    expect(await outbox_entries()).toEqual([]);
    expect(outbox_counts.get().pending).toBe(0);
  });

  it.each([
    ['accepts them', () => HttpResponse.json({ data: { id: 'x' } }), ['Nadia Cherif', 'Karim Saidi'], 0, []],
    ['is down', () => HttpResponse.json({ message: 'Down' }, { status: 503 }), ['Nadia Cherif'], 2, ['Nadia Cherif', 'Karim Saidi']],
  ])('when the server %s, every change is sent or kept, and the count is what the store holds', async (_name, answer, sent, pending, kept) => {
    await api.post(MEMBERS, { full_name: 'Nadia Cherif' });
    await api.post(MEMBERS, { full_name: 'Karim Saidi' });
    fill_disk();
    mark_online();
    server_answers(answer);

    await send_changes();
    expect(received).toEqual(sent);
    const unsent = (await gym_changes(GYM)).filter((change) => change.sentAt === undefined);
    expect(unsent.map((change) => change.label.replace(/^.* · /, ''))).toEqual(kept);
    expect(change_counts.get().pending).toBe(pending);
    expect(lost_items.get().count).toBe(0);
  });
});

describe('a store lost behind the program', () => {
  it.each([
    ['deleted', delete_database],
    ['emptied', wipe_offline_store],
  ])('says how many counted changes were lost when the database is %s, also after a reload', async (_name, lose) => {
    await api.post(MEMBERS, { full_name: 'Nadia Cherif' });
    expect(change_counts.get().pending).toBe(1);

    await lose();
    await recount_changes();
    expect(change_counts.get().pending).toBe(0);
    expect(lost_items.get().count).toBe(1);

    // A new page of the program still knows.
    vi.resetModules();
    const { lost_items: after_reload } = await import('./ledger');
    expect(after_reload.get().count).toBe(1);
  });

  it.each([
    [
      'refused by the server (kept for review)',
      async () => {
        server_answers(() => HttpResponse.json({ message: 'This card is taken.' }, { status: 409 }));
        await send_changes();
        expect(await offline_results()).toHaveLength(1);
      },
    ],
    [
      'sent and covered by a newer desk copy',
      async () => {
        server_answers(() => HttpResponse.json({ data: { id: 'x' } }));
        await send_changes();
        await delete_changes_sent_before(GYM, Date.now() + 1);
      },
    ],
    ['wiped on signing out', () => wipe_offline_data()],
  ])('takes no change for lost that was %s', async (_name, settle) => {
    await api.post(MEMBERS, { full_name: 'Nadia Cherif' });
    mark_online();
    await settle();
    await recount_changes();
    expect(await gym_changes(GYM)).toEqual([]);
    expect(change_counts.get().pending).toBe(0);
    expect(lost_items.get().count).toBe(0);
  });
});
