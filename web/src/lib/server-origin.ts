import { is_desktop } from './desktop/shell';

function strip_slashes(text: string): string {
  return text.replace(/\/+$/, '');
}

/** The hosted gym service (a build setting). */
export const hosted_origin: string = strip_slashes(import.meta.env.VITE_HOSTED_ORIGIN || 'https://hub.tarvo.app');

/** This PC's own gym server, behind the program's gateway. */
export const LOCAL_ORIGIN = 'http://127.0.0.1:47620';

const SERVER_KEY = 'tarvo.server';

function read_server_origin(): string {
  if (!is_desktop) return hosted_origin;
  try {
    const stored = localStorage.getItem(SERVER_KEY);
    return stored ? strip_slashes(stored) : hosted_origin;
  } catch {
    return hosted_origin;
  }
}

/**
 * Keeps the chosen origin for the next load; the hosted service is the
 * default and is not stored.
 */
export function store_server_origin(origin: string | null): void {
  const clean = strip_slashes(origin ?? '');
  try {
    if (!clean || clean === hosted_origin) localStorage.removeItem(SERVER_KEY);
    else localStorage.setItem(SERVER_KEY, clean);
  } catch {
    // Storage unavailable: the page stays on its server.
  }
}

/** The gym server this page talks to, fixed at load; a change reloads the page. */
export const server_origin: string = read_server_origin();

export const is_hosted_server: boolean = server_origin === hosted_origin;
export const is_local_server: boolean = server_origin === LOCAL_ORIGIN;
