import axios from 'axios';
import { toast } from 'sonner';
import { editor_status, is_editor_device } from '@/lib/editor';
import { http_client, install_offline_hook, type OfflineHook, type Params, type WriteMethod, type WriteSender } from '../api/client';
import { ApiError, is_unreachable, normalise_error } from '../api/error';
import { query_client } from '../api/query-client';
import { new_uuid } from '../device-id';
import { is_desktop } from '../desktop/shell';
import i18n from '../i18n';
import { online_state } from '../online';
import { add_memory_wiper, add_unsent_counter } from '../session-data';
import { cache_answer, cached_answer } from './answer-cache';
import {
  change_counts,
  delete_change,
  has_unsent_changes,
  listen_change_notices,
  notify_changes_changed,
  put_change,
  next_change_seq,
  recount_changes,
  reset_change_seq,
  unsent_changes,
  update_change,
} from './changes';
import { on_connection_lost, wipe_generation } from './db';
import { refresh_desk_copy } from './desk-copy';
import { desk_view, desk_view_answer } from './desk-view';
import { delete_outbox_entry, listen_outbox_notices, notify_outbox_changed, outbox_counts, outbox_entries, outbox_size, recount_outbox } from './outbox';
import { not_saved } from './not-saved';
import { store_result, trim_results } from './results';
import { load_roster, refresh_roster } from './roster';
import { match_offline_rule, prepare_write_body, run_offline_rule, type RuleContext } from './rules';
import { must_try_later } from './try-later';
import type { DeskView, Effect, OfflineResult, OutboxEntry, QueuedChange } from './types';

export { change_counts, has_unsent_changes, next_change_seq, stuck_changes } from './changes';
export { outbox_counts, queue_checkin } from './outbox';
export { offline_results, mark_results_seen } from './results';

export const SYNC_EVERY_MS = 15_000;
export const DESK_COPY_REFRESH_DELAY_MS = 1_500;
export const INSTANT_REFUSED_TOAST_MS = 15_000;

const GYM_PATH = /^\/gyms\/([^/?#]+)/;

/** The gym a path belongs to ("/gyms/{id}/..."), or null. */
export function gym_of(path: string): string | null {
  return GYM_PATH.exec(path)?.[1] ?? null;
}

function needs_internet(): ApiError {
  return new ApiError(i18n.t('offline.needsInternet'), 0, 'needs_internet');
}

function is_online(): boolean {
  return online_state.get().online;
}

function is_form_data(body: unknown): boolean {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

/** The `message` of the server's answer to a failed request, when it gave one. */
function answer_message(error: unknown): string | null {
  if (!axios.isAxiosError(error)) return null;
  const message = (error.response?.data as { message?: unknown } | undefined)?.message;
  return typeof message === 'string' && message.trim() !== '' ? message : null;
}

function is_answer(value: unknown): boolean {
  return value !== undefined && value !== null;
}

// ---------------------------------------------------------------------------
// Reads and writes of the page

/** The desk view's answer to a gym read, or undefined when the view cannot answer it. */
export async function local_answer(path: string, params?: Params): Promise<unknown> {
  const answer = await desk_view_answer(path, params ?? {});
  return is_answer(answer) ? answer : undefined;
}

async function local_or_cached(path: string, params: Params | undefined): Promise<unknown> {
  let local: unknown;
  try {
    local = await local_answer(path, params);
  } catch (error) {
    // A row missing from this PC's copy: offline that is the answer; online
    // the server may know it, so the cache and then the network are asked.
    if (!is_online()) throw error;
  }
  if (is_answer(local)) return local;
  const cached = await cached_answer(path, params).catch(() => undefined);
  return is_answer(cached) ? cached : undefined;
}

let sync_trigger: (() => Promise<unknown>) | null = null;

/**
 * Runs a write of a handled path on this PC: checks that this PC is the
 * gym's editor device, applies the offline rule on the desk view, queues the
 * change under `key` and answers as the server would.
 */
export async function apply_offline_change(gymId: string, method: WriteMethod, path: string, body: unknown, key: string): Promise<unknown> {
  if (!is_editor_device(gymId)) {
    const status = editor_status.get()[gymId];
    if (status?.configured) {
      throw new ApiError(i18n.t('offline.notEditorDevice', { device: status.device_name ?? '' }), 423, 'editor_only');
    }
    throw new ApiError(i18n.t('offline.noEditorDevice'), 0, 'needs_internet');
  }
  if (!match_offline_rule(method, path, body)) throw needs_internet();
  const view = await desk_view(gymId);
  if (!view) throw needs_internet();
  const context: RuleContext = { view, gymId, method, url: path, body: body ?? {}, key };
  let answer: unknown;
  try {
    const outcome = await run_offline_rule(context);
    const next_view = await queue_change(context, outcome.label, outcome.effects, outcome.memberIds, outcome.body);
    answer = outcome.answer(next_view ?? view);
  } catch (error) {
    // The rules' refusals are already ApiErrors; a store failure becomes one too.
    throw normalise_error(error);
  }
  if (is_online() && sync_trigger) void sync_trigger().catch(() => undefined);
  return answer;
}

/**
 * Stores a change made on this PC with its effects on the desk view, and
 * answers the view with it applied. The replayed body defaults to the
 * request's.
 */
export async function queue_change(context: RuleContext, label: string, effects: Effect[], memberIds: string[], body?: unknown): Promise<DeskView | null> {
  const change: QueuedChange = {
    id: context.key,
    gymId: context.gymId,
    method: context.method,
    url: context.url,
    body: body === undefined ? context.body : body,
    label,
    at: new Date(context.view.now).toISOString(),
    seq: next_change_seq(),
    effects,
    memberIds,
  };
  try {
    await put_change(change);
  } catch (error) {
    // Nothing was kept: the change is neither applied nor counted, and the desk is told at once.
    throw not_saved(error);
  }
  await recount_changes();
  notify_changes_changed();
  return desk_view(context.gymId);
}

const desk_copy_timers = new Map<string, ReturnType<typeof setTimeout>>();

/** Refreshes the gym's desk copy 1.5 s after the last write of a handled path. */
export function schedule_desk_copy_refresh(gymId: string): void {
  clearTimeout(desk_copy_timers.get(gymId));
  desk_copy_timers.set(
    gymId,
    setTimeout(() => {
      desk_copy_timers.delete(gymId);
      void refresh_desk_copy(gymId).catch(() => undefined);
    }, DESK_COPY_REFRESH_DELAY_MS),
  );
}

/**
 * Decides how each read and write of the page is served. A gym read is
 * answered on this PC while offline or while the gym has changes waiting
 * (so that the page shows them), else by the network, whose answers are
 * kept for later. A write of a path the offline rules handle is queued
 * while offline or behind waiting changes, and on the editor device also
 * when the server turns out to be unreachable.
 */
export const offline_hook: OfflineHook = {
  async read<T>(path: string, params: Params | undefined, fetch: () => Promise<T>): Promise<T> {
    const gymId = gym_of(path);
    if (gymId) {
      const offline = !is_online();
      if (offline || (await has_unsent_changes(gymId))) {
        const answer = await local_or_cached(path, params);
        if (is_answer(answer)) return answer as T;
        if (offline) throw needs_internet();
      }
    }
    try {
      const answer = await fetch();
      if (gymId) void cache_answer(path, params ?? {}, answer).catch(() => undefined);
      return answer;
    } catch (error) {
      if (gymId && is_unreachable(error)) {
        const local = await local_answer(path, params);
        if (is_answer(local)) return local as T;
      }
      throw error;
    }
  },

  async write<T>(method: WriteMethod, path: string, body: unknown, send: WriteSender<T>, given?: string): Promise<T> {
    const key = given ?? new_uuid();
    const prepared = prepare_write_body(method, path, body);
    const gymId = gym_of(path);
    const handled = gymId !== null && !is_form_data(prepared) && match_offline_rule(method, path, prepared) !== null;
    if (handled && (!is_online() || (await has_unsent_changes(gymId)))) {
      return (await apply_offline_change(gymId, method, path, prepared, key)) as T;
    }
    // A gym's write the page cannot keep is refused on the belief alone, at
    // once. A write outside any gym (signing in, registering) is always sent:
    // the belief comes from the last answer, and on a gym PC that is often a
    // request made while this PC's own server was still starting.
    if (gymId !== null && !is_online()) throw needs_internet();
    try {
      const answer = await send(prepared, key, handled);
      if (handled) schedule_desk_copy_refresh(gymId);
      return answer;
    } catch (error) {
      // On the editor device the change is kept under the same key, so that
      // a request the server did receive is not applied twice. Any other
      // device that lost the server is told where such changes are made.
      if (handled && is_unreachable(error) && (is_editor_device(gymId) || !is_online())) {
        return (await apply_offline_change(gymId, method, path, prepared, key)) as T;
      }
      throw error;
    }
  },
};

// ---------------------------------------------------------------------------
// Sending

type Locks = {
  request<T>(name: string, options: { ifAvailable: boolean }, callback: (lock: unknown) => Promise<T>): Promise<T>;
};

/**
 * Runs `work` holding the program-wide web lock `name` when no other window
 * holds it; answers undefined without running it when one does. Without the
 * Web Locks interface it runs unlocked.
 */
async function if_lock_available<T>(name: string, work: () => Promise<T>): Promise<{ value: T } | undefined> {
  const locks = typeof navigator !== 'undefined' ? (navigator as Navigator & { locks?: Locks }).locks : undefined;
  if (!locks || typeof locks.request !== 'function') return { value: await work() };
  return locks.request(name, { ifAvailable: true }, async (lock) => (lock ? { value: await work() } : undefined));
}

export type ReplayOutcome = { outcome: 'done' } | { outcome: 'wait'; error: string } | { outcome: 'refused'; result: Omit<OfflineResult, 'seq'> };

/**
 * Sends one queued change again with its own id as the idempotency key, so
 * that the server applies it once however often it is tried.
 */
export async function replay_change(change: QueuedChange): Promise<ReplayOutcome> {
  try {
    await http_client.request({
      method: change.method,
      url: change.url,
      data: change.method === 'delete' ? undefined : change.body,
      headers: { 'Idempotency-Key': change.id, 'X-Desk-Replay': '1' },
    });
    return { outcome: 'done' };
  } catch (error) {
    const failure = normalise_error(error);
    if (must_try_later(failure)) return { outcome: 'wait', error: failure.message };
    return {
      outcome: 'refused',
      result: {
        id: change.id,
        gymId: change.gymId,
        label: change.label,
        at: change.at,
        sentAt: new Date().toISOString(),
        status: 'failed',
        message: answer_message(error) ?? i18n.t('offline.changeRefused'),
        seen: false,
      },
    };
  }
}

let changes_running = false;
let changes_asked_again = false;

/**
 * Notes that the server accepted a change. When the store cannot write the
 * note (a full disk), the change is removed instead: the server has it, and
 * the next desk copy shows it. Answers false when neither could be done.
 */
async function mark_sent(change: QueuedChange): Promise<boolean> {
  try {
    await update_change(change.id, { sentAt: Date.now(), lastError: null });
    return true;
  } catch {
    try {
      await delete_change(change.id);
      return true;
    } catch {
      return false;
    }
  }
}

async function run_changes(): Promise<string[]> {
  const generation = wipe_generation();
  const accepted = new Set<string>();
  const tried = new Set<string>();
  change_counts.set({ syncing: true });
  try {
    for (;;) {
      changes_asked_again = false;
      const next = (await unsent_changes()).find((change) => !tried.has(change.id));
      if (!next) {
        if (changes_asked_again) continue;
        break;
      }
      tried.add(next.id);
      const replay = await replay_change(next);
      // Signed out or switched server meanwhile: nothing may be written back.
      if (wipe_generation() !== generation) break;
      if (replay.outcome === 'wait') {
        // Only a note on the change: when the store cannot write it, the change stays as it was.
        await update_change(next.id, { attempts: (next.attempts ?? 0) + 1, lastError: replay.error }).catch(() => null);
        await recount_changes();
        notify_changes_changed();
        break;
      }
      if (replay.outcome === 'done') {
        accepted.add(next.gymId);
        if (!(await mark_sent(next))) {
          // Neither marked nor removed: the next run sends it again, under the same key.
          await recount_changes();
          break;
        }
      } else {
        // The result for review is kept before the change goes; when it cannot be, the change stays.
        try {
          await store_result(replay.result);
        } catch {
          break;
        }
        await delete_change(next.id).catch(() => undefined);
        await recount_outbox();
        notify_outbox_changed();
      }
      await recount_changes();
      notify_changes_changed();
    }
  } finally {
    change_counts.set({ syncing: false });
  }
  return [...accepted];
}

/**
 * Replays the waiting changes of every gym in queue order, one window at a
 * time. A change the server cannot settle now ends the run, so that nothing
 * queued after it overtakes it. Answers the gyms that had a change accepted.
 */
export async function send_changes(): Promise<string[]> {
  if (changes_running) {
    changes_asked_again = true;
    return [];
  }
  changes_running = true;
  try {
    return (await if_lock_available('tarvo-changes', run_changes))?.value ?? [];
  } finally {
    changes_running = false;
  }
}

type CheckinAnswer = { status?: unknown; message?: unknown; member?: { full_name?: unknown } | null };

/**
 * The server request of a check-in: the same body whether it is sent live
 * from the desk or replayed from the outbox, so that both share one stored
 * answer under the entry's id.
 */
export function checkin_request(entry: OutboxEntry): { path: string; body: Record<string, unknown> } {
  const base = `/gyms/${entry.gymId}/attendance`;
  switch (entry.kind) {
    case 'code':
      return { path: `${base}/code`, body: { code: entry.payload, at: entry.at } };
    case 'face':
      return { path: `${base}/face`, body: { gym_member_id: entry.memberId, score: entry.score ?? null, at: entry.at } };
    case 'badge': {
      const body: Record<string, unknown> = { badge: entry.payload, at: entry.at };
      if (entry.sectionId !== undefined && entry.sectionId !== null) body.section_id = entry.sectionId;
      if (entry.door !== undefined && entry.door !== null) body.door = entry.door;
      return { path: `${base}/badge`, body };
    }
    case 'scan':
      return { path: `${base}/scan`, body: { payload: entry.payload ?? '', at: entry.at } };
    default:
      return { path: `${base}/manual`, body: { gym_member_id: entry.memberId, at: entry.at } };
  }
}

const ANSWER_STATUSES = new Set(['granted', 'already_checked_in', 'denied']);

/**
 * Sends one kept check-in, its id as the idempotency key. Answers "done"
 * for an instant entry the server let in too, null when it must be tried
 * later, and otherwise the result to keep for review.
 */
export async function replay_checkin(entry: OutboxEntry): Promise<'done' | null | Omit<OfflineResult, 'seq'>> {
  const { path, body } = checkin_request(entry);
  const sentAt = () => new Date().toISOString();
  let answer: CheckinAnswer;
  try {
    const response = await http_client.post(path, body, { headers: { 'Idempotency-Key': entry.id, 'X-Desk-Replay': '1' } });
    answer = ((response.data as { data?: CheckinAnswer } | null)?.data ?? {}) as CheckinAnswer;
  } catch (error) {
    const refused = axios.isAxiosError(error) && error.response?.status === 422 ? (error.response.data as { data?: unknown } | null)?.data : null;
    if (refused && typeof refused === 'object' && 'status' in refused) {
      answer = refused as CheckinAnswer;
    } else {
      const failure = normalise_error(error);
      if (must_try_later(failure)) return null;
      const result = {
        id: entry.id,
        gymId: entry.gymId,
        label: entry.label,
        at: entry.at,
        sentAt: sentAt(),
        status: 'failed' as const,
        message: failure.message,
        seen: false,
      };
      if (entry.instant) warn_instant_refused(result);
      return result;
    }
  }
  const status = (typeof answer.status === 'string' && ANSWER_STATUSES.has(answer.status) ? answer.status : 'granted') as OfflineResult['status'];
  if (entry.instant && status !== 'denied') return 'done';
  const name = typeof answer.member?.full_name === 'string' && answer.member.full_name ? answer.member.full_name : entry.label;
  const denied = status === 'denied';
  const result = {
    id: entry.id,
    gymId: entry.gymId,
    label: name,
    at: entry.at,
    sentAt: sentAt(),
    status,
    message: denied && typeof answer.message === 'string' ? answer.message : null,
    seen: !denied,
  };
  if (entry.instant) warn_instant_refused(result);
  return result;
}

function warn_instant_refused(result: Pick<OfflineResult, 'label' | 'message'>): void {
  toast.error(i18n.t('offline.instantRefused', { name: result.label }), {
    description: result.message ?? undefined,
    duration: INSTANT_REFUSED_TOAST_MS,
  });
}

let outbox_running = false;

async function run_outbox(): Promise<string[]> {
  const generation = wipe_generation();
  const sent = new Set<string>();
  const tried = new Set<string>();
  outbox_counts.set({ syncing: true });
  try {
    passes: for (;;) {
      const entries = (await outbox_entries()).filter((entry) => !tried.has(entry.id));
      if (entries.length === 0) break;
      for (const entry of entries) {
        tried.add(entry.id);
        const result = await replay_checkin(entry);
        if (result === null) break passes;
        if (wipe_generation() !== generation) break passes;
        if (result !== 'done') await store_result(result);
        await delete_outbox_entry(entry.id);
        sent.add(entry.gymId);
        await recount_outbox();
        notify_outbox_changed();
      }
    }
    if (wipe_generation() === generation) await trim_results();
  } finally {
    outbox_counts.set({ syncing: false });
    await recount_outbox();
  }
  return [...sent];
}

/**
 * Sends the kept check-ins, oldest first, one window at a time; one that
 * must be tried later stops the run. Answers the gyms with entries sent.
 */
export async function send_outbox(): Promise<string[]> {
  if (outbox_running) return [];
  outbox_running = true;
  try {
    return (await if_lock_available('corvel-outbox', run_outbox))?.value ?? [];
  } finally {
    outbox_running = false;
  }
}

/**
 * Sends both queues, then refreshes what this PC keeps of every gym that
 * received something, and has the pages ask the server again.
 */
export async function sync_now(): Promise<void> {
  const changed = await send_changes().catch(() => [] as string[]);
  const sent = await send_outbox().catch(() => [] as string[]);
  const gyms = new Set([...changed, ...sent]);
  for (const gymId of gyms) {
    try {
      if (await load_roster(gymId)) await refresh_roster(gymId);
    } catch {
      // The next refresh tick tries again.
    }
    try {
      await refresh_desk_copy(gymId);
    } catch {
      // The next refresh tick tries again.
    }
  }
  if (gyms.size > 0) void query_client.invalidateQueries();
}

/** A request whose answer tells the API client whether the server is back. */
function ping(): Promise<void> {
  return http_client.get('/auth/me').then(
    () => undefined,
    () => undefined,
  );
}

/** Changes and check-ins this PC has not sent yet, for the sign-out and server-switch questions. */
async function unsent_total(): Promise<number> {
  const [entries, changes] = await Promise.all([outbox_size(), unsent_changes()]);
  return entries + changes.length;
}

let stop_sync: (() => void) | null = null;

/**
 * The boot step of every desktop window: installs the offline hook, follows
 * the other windows' counts, sends whatever waits at once, again whenever
 * the server comes back, and every 15 s. Answers the function that stops it.
 */
export function start_offline_sync(): () => void {
  if (!is_desktop) return () => undefined;
  if (stop_sync) return stop_sync;

  install_offline_hook(offline_hook);
  sync_trigger = sync_now;
  listen_outbox_notices();
  listen_change_notices();
  void recount_outbox();
  void recount_changes();

  const recount_both = () => {
    void recount_outbox();
    void recount_changes();
  };
  const removals = [
    add_unsent_counter(unsent_total),
    // The database went away (deleted or upgraded elsewhere): count what is left of it.
    on_connection_lost(recount_both),
    add_memory_wiper(() => {
      for (const timer of desk_copy_timers.values()) clearTimeout(timer);
      desk_copy_timers.clear();
      reset_change_seq();
      outbox_counts.set({ pending: 0, waiting: 0, problems: 0 });
      change_counts.set((current) => ({ pending: 0, stuck: 0, version: current.version + 1 }));
    }),
  ];

  let was_online = is_online();
  const unsubscribe = online_state.subscribe(({ online }) => {
    const back = online && !was_online;
    was_online = online;
    if (back) void sync_now().then(() => void query_client.invalidateQueries());
  });

  const on_browser_online = () => void ping();
  window.addEventListener('online', on_browser_online);

  let ticking = false;
  const timer = setInterval(() => {
    if (ticking) return;
    ticking = true;
    void (async () => {
      try {
        const [outbox] = await Promise.all([recount_outbox(), recount_changes()]);
        if (!is_online()) await ping();
        else if (outbox.pending > 0 || change_counts.get().pending > 0) await sync_now();
      } finally {
        ticking = false;
      }
    })();
  }, SYNC_EVERY_MS);

  void sync_now();

  stop_sync = () => {
    clearInterval(timer);
    unsubscribe();
    window.removeEventListener('online', on_browser_online);
    for (const remove of removals) remove();
    install_offline_hook(null);
    sync_trigger = null;
    stop_sync = null;
  };
  return stop_sync;
}
