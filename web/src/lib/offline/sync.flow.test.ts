import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { NOT_CONFIGURED, editor_status, type EditorStatus } from '@/lib/editor';
import { api, install_offline_hook } from '@/lib/api/client';
import { mark_offline, mark_online } from '@/lib/online';
import { api_url, server } from '@/testing/server';
import { gym_changes } from './changes';
import { wipe_offline_store } from './db';
import { offline_hook, send_changes } from './sync';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

// The copy as the server would have sent it; everything on top of it is this PC's own.
vi.mock('./desk-copy', async () => {
  const kit = await import('./desk-view.test-kit');
  const copy = kit.desk_copy({
    gymId: '4',
    members: [
      { id: 'm-1', member_number: 41, full_name: 'Karim Saidi', phone: '+213555000111', card_code: 'AAAAAAAAAAAA', status: 'active', created_at: '2026-01-02T10:00:00Z' },
    ],
  });
  return { load_desk_copy: vi.fn(async () => copy), refresh_desk_copy: vi.fn(async () => copy) };
});
vi.mock('./answer-cache', () => ({ cache_answer: vi.fn(async () => undefined), cached_answer: vi.fn(async () => undefined) }));

const GYM = '4';
/** This PC is the gym's editor device, online. */
const EDITOR: EditorStatus = {
  ...NOT_CONFIGURED,
  configured: true,
  this_device: true,
  device_name: 'Front desk PC',
  online: true,
  others_can_edit: false,
  others_can_add: false,
};

type Page = { data: { id: string; full_name: string; pending_sync: boolean }[] };

beforeEach(async () => {
  await wipe_offline_store();
  editor_status.set({ [GYM]: EDITOR });
  install_offline_hook(offline_hook);
});

describe('a member registered without internet', () => {
  it('shows at once from this PC and reaches the server later with the same ids', async () => {
    mark_offline();
    const created = await api.post<{ id: string; member_number: number; pending_sync: boolean }>(`/gyms/${GYM}/members`, { full_name: 'Lina Amrani' });
    expect(created).toMatchObject({ member_number: 42, pending_sync: true });

    const list = await api.page<Page>(`/gyms/${GYM}/members`, { q: 'lina' });
    expect(list.data.map((m) => [m.id, m.pending_sync])).toEqual([[created.id, true]]);

    const [change] = await gym_changes(GYM);
    expect(change.label).toContain('Lina Amrani');
    expect(change.body).toMatchObject({ id: created.id, full_name: 'Lina Amrani', member_number: 42 });

    mark_online();
    const received: { body: unknown; key: string | null }[] = [];
    server.use(
      http.post(api_url(`/gyms/${GYM}/members`), async ({ request }) => {
        received.push({ body: await request.json(), key: request.headers.get('Idempotency-Key') });
        return HttpResponse.json({ data: { id: created.id } });
      }),
    );
    expect(await send_changes()).toEqual([GYM]);
    expect(received).toEqual([{ body: change.body, key: change.id }]);
  });
});
