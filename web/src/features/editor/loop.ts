import { api } from '@/lib/api/client';
import { ApiError } from '@/lib/api/error';
import { is_desktop } from '@/lib/desktop/shell';
import { token_holder } from '@/lib/desktop/secrets';
import { change_counts } from '@/lib/offline/changes';
import { outbox_counts } from '@/lib/offline/outbox';
import { online_state } from '@/lib/online';
import { editor_api } from './api';
import { editor_status, is_editor_device, NOT_CONFIGURED, store_editor_status, unsent_count } from '@/lib/editor/status';

export const EDITOR_BEAT_MS = 15_000;
export const STATUS_POLL_MS = 30_000;

/**
 * Tells the gym server that this editor device closes with nothing left to
 * send: a keep-alive POST through the API client, which still goes out while
 * the page is being torn down. In the shell it carries the bearer token (no
 * token, no request) and no cookies; in a browser the cookie session and the
 * XSRF header. Fire and forget; failures are ignored.
 */
export function release_editor(gymId: string): void {
  if (is_desktop && !token_holder.token()) return;
  api.keepalive(`/gyms/${gymId}/editor/heartbeat`, { pending: 0, release: true });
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
  // What this page last knew to be unsent, kept so that the page's end can
  // decide at once: a closing window has no time to read the offline
  // database. Unknown (null) until the first count, which is the safe side.
  let known_unsent: number | null = null;
  let notes = 0;
  const note_counts = () => {
    // Counts of the queues that have not been read from the store yet say nothing.
    if (change_counts.get().version === 0) return;
    notes += 1;
    known_unsent = change_counts.get().pending + outbox_counts.get().pending;
  };
  const unsubscribe = [change_counts.subscribe(note_counts), outbox_counts.subscribe(note_counts)];

  async function tick(): Promise<void> {
    const editor = is_editor_device(gymId);
    // Only the editor device reports (and may release) what it has unsent.
    let pending = 0;
    if (editor) {
      const seen = notes;
      pending = await unsent_count();
      // A recount that came meanwhile is newer than this count.
      if (notes === seen) known_unsent = pending;
    }
    if (online_state.get().online || !editor) {
      try {
        const status = editor ? await editor_api.heartbeat(gymId, pending, false) : await editor_api.status(gymId);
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
    if (known_unsent === 0 && online_state.get().online && is_editor_device(gymId)) release_editor(gymId);
  }

  window.addEventListener('pagehide', on_page_hide);
  void tick();
  return () => {
    stopped = true;
    clearTimeout(timer);
    for (const stop of unsubscribe) stop();
    window.removeEventListener('pagehide', on_page_hide);
  };
}
