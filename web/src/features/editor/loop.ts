import { API_BASE } from '@/lib/api/client';
import { ApiError } from '@/lib/api/error';
import { is_desktop } from '@/lib/desktop/shell';
import { token_holder } from '@/lib/desktop/secrets';
import { device_id } from '@/lib/device-id';
import { online_state } from '@/lib/online';
import { editor_api } from './api';
import { editor_status, is_editor_device, NOT_CONFIGURED, store_editor_status, unsent_count } from './status';

export const EDITOR_BEAT_MS = 15_000;
export const STATUS_POLL_MS = 30_000;

function read_cookie(name: string): string | null {
  for (const part of document.cookie.split(';')) {
    const [key, ...value] = part.trim().split('=');
    if (key === name) {
      try {
        return decodeURIComponent(value.join('='));
      } catch {
        return value.join('=');
      }
    }
  }
  return null;
}

/**
 * Tells the gym server that this editor device closes with nothing left to
 * send. It is the one request made outside the API client: a keep-alive
 * fetch still goes out while the page is being torn down, which an axios
 * request does not. Fire and forget; failures are ignored.
 */
export function release_editor(gymId: string): void {
  const headers: Record<string, string> = {
    Accept: 'application/json',
    'Content-Type': 'application/json',
    'X-Desk-Device': device_id(),
  };
  let credentials: RequestCredentials;
  if (is_desktop) {
    const token = token_holder.token();
    if (!token) return;
    headers.Authorization = `Bearer ${token}`;
    credentials = 'omit';
  } else {
    credentials = 'include';
    const xsrf = read_cookie('XSRF-TOKEN');
    if (xsrf) headers['X-XSRF-TOKEN'] = xsrf;
  }
  try {
    void fetch(`${API_BASE}/gyms/${gymId}/editor/heartbeat`, {
      method: 'POST',
      keepalive: true,
      credentials,
      headers,
      body: JSON.stringify({ pending: 0, release: true }),
    }).catch(() => undefined);
  } catch {
    // The server marks a silent editor device offline by itself.
  }
}

/**
 * Keeps the gym's editor status fresh while the gym is open. The editor
 * device sends a heartbeat with its unsent count every 15 s while online
 * (offline it keeps its last status and goes on editing); every other device
 * asks the status every 30 s, offline too, so that it notices the server
 * coming back. A heartbeat refused with "not_editor_device" means the claim
 * moved to another device: this one stops counting itself as the editor at
 * once. Other failures keep the last status. When the page goes away, the
 * editor device with nothing unsent releases its claim.
 * Returns the function that stops the loop.
 */
export function editor_loop(gymId: string, active = true): () => void {
  if (!active) return () => undefined;
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;

  async function tick(): Promise<void> {
    const editor = is_editor_device(gymId);
    if (online_state.get().online || !editor) {
      try {
        const status = editor ? await editor_api.heartbeat(gymId, await unsent_count(), false) : await editor_api.status(gymId);
        store_editor_status(gymId, status);
      } catch (error) {
        if (error instanceof ApiError && error.code === 'not_editor_device') {
          const old = editor_status.get()[gymId] ?? NOT_CONFIGURED;
          store_editor_status(gymId, { ...old, this_device: false, configured: true });
        }
      }
    }
    if (stopped) return;
    timer = setTimeout(() => void tick(), is_editor_device(gymId) ? EDITOR_BEAT_MS : STATUS_POLL_MS);
  }

  function on_page_hide(): void {
    if (!is_editor_device(gymId) || !online_state.get().online) return;
    // The count may read the offline database; if the page ends before it is
    // known, no release is sent, which is the safe side.
    void unsent_count().then((pending) => {
      if (pending === 0 && online_state.get().online && is_editor_device(gymId)) release_editor(gymId);
    });
  }

  window.addEventListener('pagehide', on_page_hide);
  void tick();
  return () => {
    stopped = true;
    clearTimeout(timer);
    window.removeEventListener('pagehide', on_page_hide);
  };
}
