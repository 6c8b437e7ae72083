import { is_desktop, shell_invoke } from './shell';

/** The program's secret store (the system credential store), one entry per key. */
export const secret_store = {
  get: (key: string) => shell_invoke<string | null>('secret_get', { key }),
  set: (key: string, value: string) => shell_invoke<null>('secret_set', { key, value }),
  remove: (key: string) => shell_invoke<null>('secret_delete', { key }),
};

const TOKEN_KEY = 'api-token';
let token: string | null = null;

/** The bearer token of the signed-in desktop user: in memory, persisted under "api-token". */
export const token_holder = {
  token: (): string | null => token,

  async load(): Promise<string | null> {
    if (!is_desktop) return null;
    try {
      token = (await secret_store.get(TOKEN_KEY)) || null;
    } catch {
      token = null;
    }
    return token;
  },

  async save(value: string): Promise<void> {
    token = value;
    await secret_store.set(TOKEN_KEY, value);
  },

  async clear(): Promise<void> {
    token = null;
    try {
      await secret_store.remove(TOKEN_KEY);
    } catch {
      // The entry stays behind; the token is gone from this page either way.
    }
  },
};
