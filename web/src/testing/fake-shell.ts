/**
 * A stand-in for the desktop shell's script interface. It must be installed
 * before the page's modules load (use it from `vi.hoisted`), since the page
 * decides once, at load, whether it runs in the shell.
 */
export type FakeShell = {
  calls: { name: string; args: Record<string, unknown> }[];
  /** Answers a command; a handler that throws a string rejects like the shell does. */
  on(name: string, handler: (args: Record<string, unknown>) => unknown): void;
  fire(event: string, payload: unknown): void;
  called(name: string): Record<string, unknown>[];
};

export function install_fake_shell(label = 'main'): FakeShell {
  const handlers = new Map<string, (args: Record<string, unknown>) => unknown>();
  const listeners = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const calls: FakeShell['calls'] = [];
  window.__TARVO__ = {
    label,
    async invoke(name, args = {}) {
      calls.push({ name, args });
      const handler = handlers.get(name);
      if (!handler) throw `no handler for ${name}`;
      return handler(args);
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    emit: () => undefined,
    emitTo: () => undefined,
  };
  return {
    calls,
    on: (name, handler) => handlers.set(name, handler),
    fire: (event, payload) => listeners.get(event)?.forEach((h) => h({ event, payload })),
    called: (name) => calls.filter((c) => c.name === name).map((c) => c.args),
  };
}

/** A secret store kept in a map, answering the three secret commands. */
export function fake_secrets(shell: FakeShell, initial: Record<string, string> = {}): Map<string, string> {
  const secrets = new Map(Object.entries(initial));
  shell.on('secret_get', ({ key }) => secrets.get(String(key)) ?? null);
  shell.on('secret_set', ({ key, value }) => {
    secrets.set(String(key), String(value));
    return null;
  });
  shell.on('secret_delete', ({ key }) => {
    secrets.delete(String(key));
    return null;
  });
  return secrets;
}
