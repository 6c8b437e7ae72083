import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { QueryClientProvider } from '@tanstack/react-query';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { make_query_client } from '@/lib/api/query-client';
import { token_holder } from '@/lib/desktop/secrets';
import { device_id } from '@/lib/device-id';
import { GymContext, gym_value } from '@/lib/gym';
import { mark_online } from '@/lib/online';
import { add_unsent_counter } from '@/lib/session-data';
import { api_url, HOSTED, server } from '@/testing/server';
import { EditorCard } from './components/editor-card';
import { editor_loop } from './loop';
import { NOT_CONFIGURED, store_editor_status } from '@/lib/editor/status';
import type { EditorStatus } from '@/lib/editor/types';

const shell = await vi.hoisted(async () => {
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const GYM = '4';
const editor: EditorStatus = { ...NOT_CONFIGURED, configured: true, this_device: true, device_name: 'Front desk PC', online: true };
const RELEASE_URL = `${HOSTED}/api/v1/gyms/${GYM}/editor/heartbeat`;

let released: { body: unknown; headers: Headers }[];
let beats: number;
let stop: (() => void) | null = null;
let remove_counter: (() => void) | null = null;

beforeEach(() => {
  released = [];
  beats = 0;
  mark_online();
  store_editor_status(GYM, editor);
  remove_counter = add_unsent_counter(() => 0);
  server.use(
    http.post(api_url(`/gyms/${GYM}/editor/heartbeat`), async ({ request }) => {
      const body = (await request.json()) as { release: boolean };
      if (body.release) released.push({ body, headers: request.headers });
      else beats += 1;
      return HttpResponse.json({ data: editor });
    }),
  );
});

afterEach(() => {
  stop?.();
  remove_counter?.();
});

/** The loop has beaten once; then the window closes and the offline database no longer answers. */
async function close_window() {
  stop = editor_loop(GYM);
  await vi.waitFor(() => expect(beats).toBe(1));
  remove_counter?.();
  remove_counter = add_unsent_counter(() => new Promise<number>(() => undefined));
  window.dispatchEvent(new Event('pagehide'));
  await new Promise((resolve) => setTimeout(resolve, 50));
}

describe('releasing the editor device in the desktop shell', () => {
  it('sends the release at once through the API client, with the bearer token, no cookies and kept alive', async () => {
    shell.on('secret_get', () => 'desk-token');
    await token_holder.load();
    const fetch_spy = vi.spyOn(globalThis, 'fetch');
    await close_window();
    await vi.waitFor(() => expect(released).toHaveLength(1));
    expect(released[0].body).toEqual({ pending: 0, release: true });
    expect(released[0].headers.get('Authorization')).toBe('Bearer desk-token');
    expect(released[0].headers.get('X-Desk-Device')).toBe(device_id());
    expect(released[0].headers.get('Content-Type')).toBe('application/json');
    expect(released[0].headers.get('X-Corvel-Desktop')).not.toBeNull();
    const request = fetch_spy.mock.calls.map(([input]) => input as Request).find((r) => r.url === RELEASE_URL && r.keepalive);
    expect(request?.credentials).toBe('omit');
  });

  it('sends nothing without a token', async () => {
    shell.on('secret_get', () => null);
    await token_holder.load();
    await close_window();
    expect(released).toEqual([]);
  });
});

describe('claiming in the desktop shell', () => {
  it('offers the front desk PC name and no browser warning', async () => {
    store_editor_status(GYM, NOT_CONFIGURED);
    server.use(http.get(api_url(`/gyms/${GYM}/editor`), () => HttpResponse.json({ data: NOT_CONFIGURED })));
    const entry = gym_value({ gym: { id: 4, name: 'Iron Oran', code: 'IRN4' }, role: 'owner', abilities: ['manage_gym'] });
    render(
      <QueryClientProvider client={make_query_client()}>
        <GymContext.Provider value={entry}>
          <EditorCard />
        </GymContext.Provider>
      </QueryClientProvider>,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Make this device the editor' }));
    expect(await screen.findByLabelText('Device name')).toHaveValue('Front desk PC');
    expect(screen.queryByText(/Only the Tarvo desktop app keeps working/)).toBeNull();
  });
});
