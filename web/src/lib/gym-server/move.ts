import { api } from '@/lib/api/client';
import { ApiError } from '@/lib/api/error';
import { token_holder } from '@/lib/desktop/secrets';
import { shell_invoke, shell_listen } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import i18n, { one_of } from '@/lib/i18n';
import { hosted_origin, LOCAL_ORIGIN } from '@/lib/server-origin';
import { create_store } from '@/lib/store';
import { confirm_switch, switch_server } from './server';
import { gym_pc_settings } from './settings';

/** The copy of a gym on this PC (move.json). */
export type MoveState = { gymId: string; gymName: string; state: string; copiedAt: string };

export type MoveResult = {
  state: MoveState;
  counts: Record<string, number> | null;
  files: number;
  token: string | null;
};

/** The steps of a copy that the page names. */
export const MOVE_STAGES = ['download', 'files', 'import'] as const;

/** The native codes of a failed copy or finish that have a text of their own. */
const MOVE_ERRORS = [
  'runtime_missing',
  'not_serving',
  'already_live',
  'no_copy',
  'download_failed',
  'forbidden',
  'gym_moved',
  'move_schema',
  'move_not_empty',
  'move_incomplete',
  'move_broken',
  'move_unreadable',
  'move_changed',
  'import_failed',
] as const;

/** A report of the running copy; `stage` as the shell names it (one of MOVE_STAGES so far). */
export type MoveProgress = { stage: string; done: number; total: number };

/** The last "host-move" report of the running copy, null when none runs. */
export const move_progress = create_store<{ progress: MoveProgress | null }>({ progress: null });

/** This PC's copy, or null when there is none or it cannot be read. */
export async function fetch_move_state(): Promise<MoveState | null> {
  try {
    return (await shell_invoke<MoveState | null>('host_move_state')) ?? null;
  } catch {
    return null;
  }
}

/** Copies the gym from the hosted service onto this PC's server, reporting progress meanwhile. */
export async function move_in(gym_id: string): Promise<MoveResult> {
  let unlisten: (() => void) | null = null;
  try {
    unlisten = await shell_listen<MoveProgress>('host-move', (progress) => move_progress.set({ progress }));
    return await shell_invoke<MoveResult>('host_move_in', {
      source: { api: hosted_origin, token: token_holder.token() ?? '', gymId: gym_id },
    });
  } finally {
    unlisten?.();
    move_progress.set({ progress: null });
  }
}

/** A finished move whose "live" mark this PC still has to record. */
const MARK_PENDING_KEY = 'tarvo.moveMarkPending';

function set_mark_pending(pending: boolean): void {
  try {
    if (pending) localStorage.setItem(MARK_PENDING_KEY, 'live');
    else localStorage.removeItem(MARK_PENDING_KEY);
  } catch {
    // Storage unavailable.
  }
}

function mark_pending(): boolean {
  try {
    return localStorage.getItem(MARK_PENDING_KEY) === 'live';
  } catch {
    return false;
  }
}

/** Records, at boot, a "live" mark that failed when the move was finished. */
export async function retry_move_mark(): Promise<void> {
  if (!mark_pending()) return;
  try {
    await shell_invoke('host_move_mark', { state: 'live' });
    set_mark_pending(false);
  } catch {
    // Tried again at the next start.
  }
}

const WARNING_PAUSE_MS = 4000;

/**
 * Tells the hosted service that the gym now lives on this PC, records that on
 * this PC and switches the page to this PC's server, still signed in when the
 * copy handed over a token. Once the hosted service has accepted, the switch
 * happens even when this PC cannot record the mark (a second finish would be
 * refused as already moved): the mark is tried again at the next start.
 * False when the user kept unsent work instead.
 */
export async function finish_move(gym_id: string, result: MoveResult, password: string, warn: (text: string) => void, pause_ms = WARNING_PAUSE_MS): Promise<boolean> {
  if (!(await confirm_switch())) return false;
  const hostname = gym_pc_settings.get().hostname;
  await api.postRaw(`/gyms/${gym_id}/move/finish`, {
    password,
    copied_at: result.state.copiedAt,
    server_url: hostname ? `https://${hostname}` : null,
  });
  try {
    await shell_invoke('host_move_mark', { state: 'live' });
  } catch {
    set_mark_pending(true);
    warn(i18n.t('common.error'));
    await new Promise((resolve) => setTimeout(resolve, pause_ms));
  }
  gym_pc_settings.set({ on: true });
  await switch_server(LOCAL_ORIGIN, result.token);
  return true;
}

export type MoveErrorText = { text: string; detail: string | null };

/**
 * The message of a failed copy or finish: the server's own words for an API
 * error (its password message first), else the native "code: detail" text
 * with the code translated when a text exists for it.
 */
export function move_error_text(error: unknown): MoveErrorText {
  if (error instanceof ApiError) {
    const password = error.errors?.password;
    const first = Array.isArray(password) ? password[0] : undefined;
    return { text: first ? String(first) : error.message, detail: null };
  }
  const whole = error_text(error);
  const colon = whole.indexOf(':');
  const code = (colon < 0 ? whole : whole.slice(0, colon)).trim();
  const rest = colon < 0 ? '' : whole.slice(colon + 1).trim();
  const known = one_of(MOVE_ERRORS, code);
  if (known) return { text: i18n.t(`gymServer.move.error.${known}`), detail: rest || null };
  // Without a text of its own the whole native text is shown, detail included.
  return { text: whole, detail: null };
}
