/**
 * The desktop shell's script interface. `window.__TARVO__` exists only inside
 * the shell; whether it was there when the page loaded decides, once, every
 * branch between the desktop program and a plain browser.
 */
export type ShellEvent<T = unknown> = { event: string; payload: T };

export type ShellInterface = {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<unknown> | void;
  emitTo(label: string, event: string, payload?: unknown): Promise<unknown> | void;
  label: string;
};

declare global {
  interface Window {
    __TARVO__?: ShellInterface;
  }
}

const shell: ShellInterface | null = (typeof window !== 'undefined' && window.__TARVO__) || null;

export const is_desktop: boolean = shell !== null;

/** The label of this window ("main", "entrance-<gym>", "live-<gym>-<n>"), null in a browser. */
export const window_label: string | null = shell?.label ?? null;

export const is_main_window: boolean = window_label === 'main';

/** Calls a native or plug-in command; rejects with the command's error text. */
export function shell_invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  if (!shell) return Promise.reject('not_desktop');
  return shell.invoke(name, args) as Promise<T>;
}

/** Listens to a native event; resolves to the function that stops listening. */
export function shell_listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  if (!shell) return Promise.resolve(() => {});
  return shell.listen(event, (e) => handler(e.payload as T));
}
