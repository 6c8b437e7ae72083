import type { BrowserContext } from 'playwright-core';

/**
 * Where the stand-in shell keeps the secret store: inside each page (a plain
 * object, also readable as `window.__secrets`), starting with the entries
 * given, or behind a function the test exposed to its pages under that name
 * (one store for every tab), called as (op, key, value) with op "get",
 * "set" or "delete".
 */
export type ShellSecrets = { in_page: Record<string, string> } | { binding: string };

/**
 * Every page of the context runs as the desktop program's window "main":
 * the shell's bridge answers the secret store's commands and has no update
 * to offer; any other command is refused, as the real shell refuses a
 * command it does not know.
 */
export async function as_desktop_shell(context: BrowserContext, secrets: ShellSecrets = { in_page: {} }): Promise<void> {
  const setup = 'binding' in secrets ? { initial: null, binding: secrets.binding } : { initial: secrets.in_page, binding: null };
  await context.addInitScript(({ initial, binding }) => {
    type Store = (op: string, key: string, value?: string) => unknown;
    const page = window as unknown as Record<string, unknown>;
    let store: Store;
    if (binding) {
      store = (op, key, value) => (page[binding] as Store)(op, key, value);
    } else {
      const kept: Record<string, string> = { ...initial };
      page.__secrets = kept;
      store = (op, key, value) => {
        if (op === 'get') return kept[key] ?? null;
        if (op === 'set') kept[key] = String(value);
        else delete kept[key];
        return null;
      };
    }
    const answers: Record<string, (args: Record<string, string>) => unknown> = {
      secret_get: ({ key }) => store('get', key),
      secret_set: ({ key, value }) => store('set', key, value),
      secret_delete: ({ key }) => store('delete', key),
      'plugin:updater|check': () => null,
    };
    page.__TARVO__ = {
      label: 'main',
      invoke: async (name: string, args: Record<string, string>) => {
        const answer = answers[name];
        if (!answer) throw `unknown command ${name}`;
        return answer(args);
      },
      listen: async () => () => undefined,
      emit: async () => null,
      emitTo: async () => null,
    };
  }, setup);
}
