import { ask_confirm } from '@/lib/confirm';
import { token_holder } from '@/lib/desktop/secrets';
import i18n from '@/lib/i18n';
import { hosted_origin, store_server_origin } from '@/lib/server-origin';
import { count_unsent, wipe_offline_data } from '@/lib/session-data';

const PROBE_TIMEOUT_MS = 15_000;

/** What a Tarvo server says about itself at "/api/v1/server". */
export type ServerInfo = { app?: string; server?: string; version?: string; gym?: { name?: string | null } | null };

/**
 * A candidate server is asked with a plain request, not through the API
 * client: it is not (yet) this page's server, so it must neither receive the
 * signed-in user's token nor move the page's online flag.
 */
async function get_json(url: string): Promise<{ status: number; ok: boolean; body: unknown }> {
  const answer = await fetch(url, {
    headers: { Accept: 'application/json' },
    cache: 'no-store',
    credentials: 'omit',
    signal: AbortSignal.timeout(PROBE_TIMEOUT_MS),
  });
  let body: unknown = null;
  try {
    body = JSON.parse(await answer.text());
  } catch {
    // A body that is not JSON counts as none.
  }
  return { status: answer.status, ok: answer.ok, body };
}

function object_or_null(value: unknown): Record<string, unknown> | null {
  return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
}

/**
 * Asks a candidate origin who it is. Fails with "HTTP <status>" for an error
 * status or an application other than Tarvo; an answer without a `data`
 * object (not JSON, another program's page) gives null.
 */
export async function probe_server(origin: string): Promise<ServerInfo | null> {
  const { status, ok, body } = await get_json(`${origin}/api/v1/server`);
  const data = object_or_null(object_or_null(body)?.data);
  if (!ok || (data && data.app !== 'tarvo')) throw new Error(`HTTP ${status}`);
  return data as ServerInfo | null;
}

/** Whether a probed origin may be used: a gym's PC, or the hosted service itself. */
export function accepts_server(origin: string, info: ServerInfo | null): boolean {
  if (!info || info.app !== 'tarvo') return false;
  return info.server === 'gym-pc' || origin === hosted_origin;
}

/** Round trip in milliseconds to a gym PC's health probe at this address. */
export async function health_probe(url: string): Promise<number> {
  const started = performance.now();
  const { status, ok, body } = await get_json(`${url.replace(/\/+$/, '')}/api/health`);
  if (!ok) throw new Error(`HTTP ${status}`);
  const info = object_or_null(body);
  if (info?.app !== 'tarvo' || info?.server !== 'gym-pc') throw new Error('not a Tarvo gym PC');
  return Math.round(performance.now() - started);
}

/** Keeps the chosen origin; the hosted service is the default and is not stored. */
export function save_server(origin: string | null): void {
  store_server_origin(origin);
}

/** Where the page goes after a switch; a seam for the tests, which cannot navigate. */
export const page_location = {
  replace(path: string): void {
    window.location.replace(path);
  },
};

/**
 * Asks before a switch that would lose check-ins or changes not yet sent
 * (the switch empties the offline stores); true when nothing is unsent or
 * the user accepts the loss.
 */
export async function confirm_switch(): Promise<boolean> {
  const count = await count_unsent();
  if (count <= 0) return true;
  return ask_confirm({
    message: i18n.t('offline.logoutWarning', { count }),
    confirm_label: i18n.t('auth.logout'),
    cancel_label: i18n.t('common.cancel'),
    danger: true,
  });
}

/**
 * Moves the page to another gym server: wipes what this PC keeps of the
 * current one, keeps the handed-over token (or signs out), stores the origin
 * and reloads at "/". Callers ask `confirm_switch` first.
 */
export async function switch_server(origin: string | null, token?: string | null): Promise<void> {
  try {
    await wipe_offline_data();
  } catch {
    // Each wipe step ignores its own failure; nothing may stop the switch.
  }
  if (token) await token_holder.save(token).catch(() => undefined);
  else await token_holder.clear();
  save_server(origin);
  page_location.replace('/');
}
