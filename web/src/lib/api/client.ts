import axios, { type AxiosRequestConfig, type AxiosResponse } from 'axios';
import { is_desktop } from '../desktop/shell';
import { token_holder } from '../desktop/secrets';
import { device_id, new_uuid } from '../device-id';
import { current_language } from '../i18n';
import { mark_offline, mark_online } from '../online';
import { server_origin } from '../server-origin';
import { update_state } from '../update-state';
import { ApiError, normalise_error } from './error';

/** The program version the desktop shell reports to the gym server. */
export const DESKTOP_VERSION: string = __DESKTOP_VERSION__;

export const API_BASE = `${server_origin}/api/v1`;

const UNREACHABLE_STATUSES = new Set([502, 503, 504]);
const SHELL_TIMEOUT_MS = 20_000;
const SHELL_WRITE_TIMEOUT_MS = 10_000;

/**
 * The page's one HTTP client for the gym server. In the shell it carries the
 * bearer token and a 20 s time-out; in a browser it rides on the session
 * cookie and echoes the XSRF cookie.
 */
export const http_client = axios.create({
  adapter: 'fetch',
  baseURL: API_BASE,
  // axios' fetch adapter would add its own User-Agent; a web view or browser
  // that lets a page set it then asks the gym server to allow that header in
  // the CORS preflight, which the server refuses. `false` keeps it unsent.
  headers: { Accept: 'application/json', 'X-Requested-With': 'XMLHttpRequest', 'User-Agent': false },
  timeout: is_desktop ? SHELL_TIMEOUT_MS : 0,
  withCredentials: !is_desktop,
  withXSRFToken: !is_desktop,
  xsrfCookieName: 'XSRF-TOKEN',
  xsrfHeaderName: 'X-XSRF-TOKEN',
});

http_client.interceptors.request.use((config) => {
  config.headers.set('Accept-Language', current_language());
  config.headers.set('X-Desk-Device', device_id());
  if (is_desktop) {
    config.headers.set('X-Corvel-Desktop', DESKTOP_VERSION);
    const token = token_holder.token();
    if (token) config.headers.set('Authorization', `Bearer ${token}`);
  }
  return config;
});

http_client.interceptors.response.use(
  (response) => {
    mark_online();
    return response;
  },
  (error: unknown) => {
    if (axios.isCancel(error) || !axios.isAxiosError(error)) return Promise.reject(error);
    const status = error.response?.status;
    if (status !== undefined && !UNREACHABLE_STATUSES.has(status)) {
      mark_online();
      if (status === 426) update_state.set({ required: true });
    } else {
      mark_offline();
    }
    return Promise.reject(error);
  },
);

let csrf_request: Promise<void> | null = null;

/**
 * In a browser, fetches the CSRF cookie once per page life before the first
 * write; a failed fetch is forgotten so that the next write tries again.
 */
export function ensure_csrf(): Promise<void> {
  if (is_desktop) return Promise.resolve();
  if (!csrf_request) {
    const request: Promise<void> = http_client.get('/sanctum/csrf-cookie', { baseURL: server_origin }).then(
      () => undefined,
      (error: unknown) => {
        if (csrf_request === request) csrf_request = null;
        throw normalise_error(error);
      },
    );
    csrf_request = request;
  }
  return csrf_request;
}

/** Makes the next write fetch a fresh CSRF cookie (sign-in and registration). */
export function reset_csrf(): void {
  csrf_request = null;
}

export async function unwrap_body<T>(request: Promise<AxiosResponse>): Promise<T> {
  try {
    return (await request).data as T;
  } catch (error) {
    throw normalise_error(error);
  }
}

export async function unwrap_data<T>(request: Promise<AxiosResponse>): Promise<T> {
  const body = await unwrap_body<{ data?: T } | null>(request);
  return (body?.data ?? null) as T;
}

export type Params = Record<string, unknown>;
export type WriteMethod = 'post' | 'put' | 'delete';
/**
 * `timeout`: ms before this request gives up, instead of the client's own.
 * `skipOfflineHook`: always asks the server, never a local copy (a long
 * export whose answer is kept elsewhere).
 */
export type RequestOptions = { signal?: AbortSignal; timeout?: number; skipOfflineHook?: boolean };
/**
 * `idempotencyKey`: the key the write is sent under. A dialog keeps one key
 * until its write succeeds, so that trying again after a time-out never
 * makes the change twice (the server answers a known key from its record).
 */
export type WriteOptions = { idempotencyKey?: string };

/** Sends a write with its idempotency key; `can_keep` false when the desk could not keep it for later. */
export type WriteSender<T> = (body: unknown, key: string, can_keep?: boolean) => Promise<T>;

/**
 * Decides, once installed, how reads and writes are served: `read` may answer
 * from a local copy instead of calling `fetch`; `write` may queue the change
 * and replay it later through `send` with the same idempotency key.
 */
export type OfflineHook = {
  read<T>(path: string, params: Params | undefined, fetch: () => Promise<T>): Promise<T>;
  write<T>(method: WriteMethod, path: string, body: unknown, send: WriteSender<T>, key?: string): Promise<T>;
};

let offline_hook: OfflineHook | null = null;
let hook_on_its_way: Promise<void> | null = null;

export function install_offline_hook(hook: OfflineHook | null): void {
  offline_hook = hook;
}

/**
 * Reads and writes made before `ready` settles wait for it, then go through
 * whatever hook is installed by then: the shell loads the offline sync with
 * the boot's background work while the first page already renders, and its
 * first requests must not go out without it.
 */
export function hold_requests_until(ready: Promise<unknown>): void {
  const held: Promise<void> = ready.then(
    () => undefined,
    () => undefined,
  );
  hook_on_its_way = held;
  void held.then(() => {
    if (hook_on_its_way === held) hook_on_its_way = null;
  });
}

function present_params(params: Params | undefined): Params | undefined {
  if (!params) return undefined;
  return Object.fromEntries(Object.entries(params).filter(([, v]) => v !== undefined && v !== null));
}

function is_form_data(body: unknown): boolean {
  return typeof FormData !== 'undefined' && body instanceof FormData;
}

/**
 * A write the desk could keep for later gives up sooner than a read, so that
 * it is kept rather than waited for; one it cannot keep (signing in, a file)
 * waits as long as a read.
 */
function send_write<T>(method: WriteMethod, path: string, body: unknown, key: string, can_keep: boolean): Promise<T> {
  const config: AxiosRequestConfig = {
    method,
    url: path,
    data: method === 'delete' ? undefined : body,
    headers: { 'Idempotency-Key': key },
  };
  if (is_desktop && can_keep && !is_form_data(body)) config.timeout = SHELL_WRITE_TIMEOUT_MS;
  return unwrap_data<T>(http_client.request(config));
}

async function write<T>(method: WriteMethod, path: string, body: unknown, options: WriteOptions = {}): Promise<T> {
  if (hook_on_its_way) await hook_on_its_way;
  await ensure_csrf();
  const send = (b: unknown, key: string, can_keep = true) => send_write<T>(method, path, b, key, can_keep);
  const key = options.idempotencyKey;
  return offline_hook ? offline_hook.write<T>(method, path, body, send, key) : send(body, key ?? new_uuid());
}

function read<T>(path: string, params: Params | undefined, fetch: () => Promise<T>): Promise<T> {
  if (hook_on_its_way) return hook_on_its_way.then(() => read(path, params, fetch));
  return offline_hook ? offline_hook.read<T>(path, params, fetch) : fetch();
}

/** Requests to the gym server; every failure is an `ApiError`. */
export const api = {
  /** GET; the payload is the body's `data`. */
  get<T>(path: string, params?: Params, options: RequestOptions = {}): Promise<T> {
    const config: AxiosRequestConfig = { params: present_params(params), signal: options.signal };
    if (options.timeout !== undefined) config.timeout = options.timeout;
    const fetch = () => unwrap_data<T>(http_client.get(path, config));
    return options.skipOfflineHook ? fetch() : read(path, params, fetch);
  },

  /** GET of a paged list; the payload is the whole body ({data, meta}). */
  page<T>(path: string, params?: Params, options: RequestOptions = {}): Promise<T> {
    return read(path, params, () => unwrap_body<T>(http_client.get(path, { params: present_params(params), signal: options.signal })));
  },

  post<T>(path: string, body?: unknown, options?: WriteOptions): Promise<T> {
    return write<T>('post', path, body, options);
  },

  put<T>(path: string, body?: unknown, options?: WriteOptions): Promise<T> {
    return write<T>('put', path, body, options);
  },

  delete<T>(path: string, options?: WriteOptions): Promise<T> {
    return write<T>('delete', path, undefined, options);
  },

  /**
   * A POST that outlives the page (fetch keep-alive), for the last word of a
   * page being closed: handed to the browser at once, without the offline
   * hook and without fetching a CSRF cookie first (the session's cookie is
   * echoed as on every request). Its answer and its failure are ignored.
   */
  keepalive(path: string, body?: unknown): void {
    void http_client.post(path, body, { fetchOptions: { keepalive: true } }).catch(() => undefined);
  },

  /** A plain POST answering the whole body: no idempotency key, no offline hook. */
  async postRaw<T>(path: string, body?: unknown, options: AxiosRequestConfig = {}): Promise<T> {
    await ensure_csrf();
    return unwrap_body<T>(http_client.post(path, body, options));
  },
};

export type CheckinPostOptions = {
  /** ms before the request gives up (an unanswered request is an ApiError with status 0). */
  timeout?: number;
  /** Sent as the Idempotency-Key header: the desk's outbox entry id, so that a replay gets the same answer. */
  idempotencyKey?: string;
};

/**
 * A check-in post: the payload is the body's `data`; a 422 whose `data`
 * holds a `status` is a refused check-in and is returned, not thrown.
 */
export async function post_checkin<T>(path: string, body: unknown, options: CheckinPostOptions = {}): Promise<T> {
  const config: AxiosRequestConfig = {};
  if (options.timeout !== undefined) config.timeout = options.timeout;
  if (options.idempotencyKey) config.headers = { 'Idempotency-Key': options.idempotencyKey };
  try {
    const answer = await api.postRaw<{ data?: T } | null>(path, body, config);
    return (answer?.data ?? null) as T;
  } catch (error) {
    if (error instanceof ApiError && error.status === 422 && error.data !== null && typeof error.data === 'object' && 'status' in error.data) {
      return error.data as T;
    }
    throw error;
  }
}

/** Form data with one entry per property; null and absent values are left out. */
export function form_data_of(values: Record<string, unknown>): FormData {
  const form = new FormData();
  for (const [key, value] of Object.entries(values)) {
    if (value === null || value === undefined) continue;
    if (value instanceof Blob) form.append(key, value);
    else form.append(key, String(value));
  }
  return form;
}

/** GETs a binary answer and hands it back as an object URL; the caller revokes it. */
export async function fetch_blob_url(path: string): Promise<string> {
  const blob = await unwrap_body<Blob>(http_client.get(path, { responseType: 'blob' }));
  return URL.createObjectURL(blob);
}
