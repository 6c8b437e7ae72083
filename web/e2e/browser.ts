import { existsSync, mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page, type Route } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';

export const HOSTED = 'https://hub.tarvo.app';
export const RESULTS = fileURLToPath(new URL('../test-results/', import.meta.url));
mkdirSync(RESULTS, { recursive: true });

/**
 * Debian's Chromium, headless; no display and no downloaded browser needed.
 * `extra_args` are further command-line switches (e.g. a fake camera).
 */
export function launch(extra_args: string[] = []): Promise<Browser> {
  const executablePath = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
  if (!existsSync(executablePath)) throw new Error(`no Chromium at ${executablePath}: install the Debian package "chromium"`);
  return chromium.launch({
    executablePath,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extra_args,
    ],
  });
}

/**
 * One browser for the whole test file and fresh profiles (contexts) that are
 * closed after each test. Call it once at the top of a test file;
 * `extra_args` go to the browser's launch.
 */
export function browser_for_file(extra_args: string[] = []): { new_context: (options?: BrowserContextOptions) => Promise<BrowserContext> } {
  let browser: Browser | undefined;
  const open: BrowserContext[] = [];
  beforeAll(async () => {
    browser = await launch(extra_args);
  });
  afterAll(async () => {
    await browser?.close();
  });
  afterEach(async () => {
    await Promise.all(open.splice(0).map((context) => context.close()));
  });
  return {
    async new_context(options) {
      if (!browser) throw new Error('the browser is not running yet');
      const context = await browser.newContext(options);
      open.push(context);
      return context;
    },
  };
}

export const user = { id: 1, name: 'Amel Haddad', phone: '0555 12 34 56', email: null, avatar: null, roles: [] as string[] };
export const owner_entry = {
  gym: { id: 4, name: 'Iron Club Oran', code: 'IRN4', wilaya: 'Oran', logo: null, is_verified: false },
  role: 'owner',
  abilities: [
    'view_dashboard',
    'record_attendance',
    'sell_sessions',
    'approve_requests',
    'manage_members',
    'view_reports',
    'view_payments',
    'manage_plans',
    'sell_products',
    'manage_shop',
    'manage_gym',
    'manage_staff',
  ],
};

export type MockApi = {
  signed_in: boolean;
  /** Answers a path with this status instead of the normal answer. */
  refuse: Map<string, number>;
  requests: { method: string; path: string; headers: Record<string, string>; body: unknown }[];
};

/** A browser sends the session cookie, so the answers name the page's origin instead of "*". */
function cors(route: Route): Record<string, string> {
  const origin = route.request().headers()['origin'] ?? '*';
  return { 'Access-Control-Allow-Origin': origin, 'Access-Control-Allow-Credentials': 'true', Vary: 'Origin' };
}

/** A JSON answer the page's origin may read. */
export const json = (route: Route, status: number, body: unknown) =>
  route.fulfill({ status, contentType: 'application/json', headers: cors(route), body: JSON.stringify(body) });

/** The answer to a CORS preflight: every header and method the page asks for. */
export function preflight(route: Route) {
  return route.fulfill({
    status: 204,
    headers: {
      ...cors(route),
      'Access-Control-Allow-Headers': route.request().headers()['access-control-request-headers'] ?? '',
      'Access-Control-Allow-Methods': 'GET, POST, PUT, DELETE',
    },
  });
}

/** A paged list answer holding every row on its one page. */
export function list_page(rows: unknown[]) {
  return { data: rows, meta: { current_page: 1, last_page: 1, per_page: 25, total: rows.length, from: rows.length ? 1 : null, to: rows.length || null } };
}

/** The gym server, answered inside the browser: the page never reaches the network. */
export async function mock_api(context: BrowserContext, signed_in = false): Promise<MockApi> {
  const state: MockApi = { signed_in, refuse: new Map(), requests: [] };
  await context.route(`${HOSTED}/**`, async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    const path = url.pathname.replace(/^\/api\/v1/, '');
    state.requests.push({ method: request.method(), path, headers: request.headers(), body: request.postDataJSON?.() ?? null });
    if (request.method() === 'OPTIONS') return preflight(route);
    const refused = state.refuse.get(path);
    if (refused) return json(route, refused, { message: `refused ${refused}` });
    switch (path) {
      case '/sanctum/csrf-cookie':
        return route.fulfill({ status: 204, headers: cors(route) });
      case '/auth/me':
        return state.signed_in ? json(route, 200, { data: user }) : json(route, 401, { message: 'Unauthenticated.' });
      case '/auth/session':
      case '/auth/login':
        state.signed_in = true;
        return json(route, 200, { data: path === '/auth/login' ? { user, token: 'desk-token' } : user });
      case '/me/managed-gyms':
        return json(route, 200, { data: [owner_entry] });
      case '/auth/profile':
        return json(route, 200, { data: user });
      default:
        if (/\/(subscription-requests|shop\/orders)$/.test(path)) return json(route, 200, { data: [], meta: { total: 2, last_page: 1 } });
        return json(route, 404, { message: 'Not found' });
    }
  });
  return state;
}

/** Script errors and policy refusals seen by the page (answers with an error status are expected). */
export function watch_errors(page: Page): string[] {
  const errors: string[] = [];
  // The face models' runtime writes its own log lines ("INFO: …",
  // "WARNING: […]") to the error console while it loads: not page errors.
  const runtime_log = /^(INFO|WARNING): /;
  page.on('console', (message) => {
    const text = message.text();
    if (message.type() === 'error' && !text.startsWith('Failed to load resource') && !runtime_log.test(text)) errors.push(text);
  });
  page.on('pageerror', (error) => errors.push(error.message));
  return errors;
}

/** Polls `probe` every 100 ms until `ok` holds; fails with the last value after `timeout` ms. */
export async function until<T>(what: string, probe: () => T | Promise<T>, ok: (value: T) => boolean, timeout = 20_000): Promise<T> {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await probe();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`${what}: still ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/** The keys of the offline database's `kv` store (the sealed desk copy among them), read in the page. */
export function stored_keys(page: Page): Promise<string[]> {
  return page.evaluate(
    () =>
      new Promise<string[]>((resolve, reject) => {
        const opening = indexedDB.open('corvel-desktop');
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const db = opening.result;
          if (!db.objectStoreNames.contains('kv')) return resolve([]);
          const keys = db.transaction('kv').objectStore('kv').getAllKeys();
          keys.onsuccess = () => {
            resolve(keys.result.map(String));
            db.close();
          };
        };
      }),
  );
}

/**
 * A barcode scanner typing `code` and Enter where the focus is: the key
 * presses are dispatched in the page in one go, stamped 2 ms apart on the
 * page's own event clock, so that they read as a scan however busy the
 * machine is (typed key by key from here, a loaded machine spreads them
 * past the reader's gap).
 */
export function scanner_types(page: Page, code: string): Promise<void> {
  return page.evaluate((text) => {
    const target: EventTarget = document.activeElement ?? window;
    let first: number | null = null;
    [...text, 'Enter'].forEach((key, i) => {
      const code = key === 'Enter' ? 'Enter' : /\d/.test(key) ? `Digit${key}` : `Key${key.toUpperCase()}`;
      const event = new KeyboardEvent('keydown', { key, code, bubbles: true, cancelable: true });
      first ??= event.timeStamp;
      Object.defineProperty(event, 'timeStamp', { value: first + i * 2 });
      target.dispatchEvent(event);
    });
  }, code);
}
