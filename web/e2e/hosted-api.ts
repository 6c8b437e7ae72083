import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, readlinkSync } from 'node:fs';
import { dirname } from 'node:path';
import type { BrowserContext, BrowserContextOptions, Page } from 'playwright-core';

/**
 * The hosted gym server's API as the browser test files seed it: JSON or
 * form bodies, a bearer token, and a gym registered for a file's own owner.
 */
export type Owner = { name: string; phone: string; password: string; gym: string; wilaya: string };

export type HostedApi = {
  /** A call under "/api/v1"; its `data`, or an error naming the status and body. */
  call<T>(method: string, path: string, body?: unknown, bearer?: string): Promise<T>;
  /** Registers the owner's gym and signs them in for the seeding calls. */
  owner_gym(owner: Owner, locale: string): Promise<{ gym_id: number; token: string }>;
};

export function hosted_api(api_origin: string): HostedApi {
  async function call<T>(method: string, path: string, body?: unknown, bearer = ''): Promise<T> {
    const form = body instanceof FormData;
    const answer = await fetch(`${api_origin}/api/v1${path}`, {
      method,
      headers: { Accept: 'application/json', ...(form ? {} : { 'Content-Type': 'application/json' }), ...(bearer ? { Authorization: `Bearer ${bearer}` } : {}) },
      body: body === undefined ? undefined : form ? body : JSON.stringify(body),
    });
    const json = (await answer.json()) as { data: T };
    if (!answer.ok) throw new Error(`${method} ${path} answered ${answer.status}: ${JSON.stringify(json)}`);
    return json.data;
  }

  async function owner_gym(owner: Owner, locale: string) {
    const registered = await call<{ gym: { id: number } }>('POST', '/auth/register-gym', {
      name: owner.name,
      phone: owner.phone,
      password: owner.password,
      password_confirmation: owner.password,
      locale,
      gym: { name: owner.gym, wilaya: owner.wilaya },
    });
    const { token } = await call<{ token: string }>('POST', '/auth/login', { login: owner.phone, password: owner.password, device_name: 'e2e seed' });
    return { gym_id: registered.gym.id, token };
  }

  return { call, owner_gym };
}

/**
 * The hosted gym server's own process (PHP's web server on the API's
 * port): its PHP launcher, its environment (which names its database) and
 * the package's API folder it serves.
 */
export function server_process(api_origin: string): { php: string; env: Record<string, string>; api: string } {
  const listen = `127.0.0.1:${new URL(api_origin).port}`;
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let command: string[];
    try {
      command = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    } catch {
      continue;
    }
    if (!command.includes('-S') || !command.includes(listen)) continue;
    const env: Record<string, string> = {};
    for (const pair of readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0')) {
      const at = pair.indexOf('=');
      if (at > 0) env[pair.slice(0, at)] = pair.slice(at + 1);
    }
    // The web server runs in the API's public folder; PHP_BINARY is the
    // package's PHP launcher (the system PHP with the package's php.ini).
    return { php: env.PHP_BINARY ?? command[0], env, api: dirname(readlinkSync(`/proc/${pid}/cwd`)) };
  }
  throw new Error(`no gym server process listening on ${listen}`);
}

/** Runs an artisan command of the hosted gym server, as its host would, and gives what it printed. */
export function artisan(api_origin: string, args: string[]): string {
  const { php, env, api } = server_process(api_origin);
  const run = spawnSync(php, ['artisan', ...args, '--no-interaction'], { cwd: api, env, encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`artisan ${args.join(' ')} failed: ${run.stdout}${run.stderr}`);
  return run.stdout;
}

/** Makes the account with this login (phone or e-mail) a platform administrator with the host's command. */
export function make_super_admin(api_origin: string, login: string): string {
  return artisan(api_origin, ['tarvo:make-super-admin', login]);
}

const SIGN_IN = { login: 'Phone or email', password: 'Password', submit: 'Sign in' };

type StorageState = Awaited<ReturnType<BrowserContext['storageState']>>;

/**
 * English pages (1366x900) at `page_origin`, each signed in as `who`: the
 * first time for an account through the sign-in form, later from the
 * session kept then.
 */
export function signed_in_pages(
  browser: { new_context: (options?: BrowserContextOptions) => Promise<BrowserContext> },
  page_origin: string,
): (who: { phone: string; password: string }) => Promise<Page> {
  const sessions = new Map<string, StorageState>();
  return async (who) => {
    const kept = sessions.get(who.phone);
    const context = await browser.new_context({ baseURL: page_origin, viewport: { width: 1366, height: 900 }, locale: 'en-US', ...(kept ? { storageState: kept } : {}) });
    const page = await context.newPage();
    page.setDefaultTimeout(15_000);
    if (!kept) {
      await page.goto('/login');
      await page.getByLabel(SIGN_IN.login).fill(who.phone);
      await page.getByLabel(SIGN_IN.password, { exact: true }).fill(who.password);
      await page.getByRole('button', { name: SIGN_IN.submit }).click();
      await page.waitForURL((url) => !url.pathname.startsWith('/login'));
      sessions.set(who.phone, await context.storageState());
    }
    return page;
  };
}
