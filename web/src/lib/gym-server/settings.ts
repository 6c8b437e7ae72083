import { secret_store } from '@/lib/desktop/secrets';

/** This PC's part in serving the gym, kept in local storage. */
export type GymPcSettings = {
  /** This PC serves the gym. */
  on: boolean;
  /** The permanent tunnel's host name; null while a temporary address is used. */
  hostname: string | null;
};

const SETTINGS_KEY = 'tarvo.gymPcServer';
const DEFAULTS: GymPcSettings = { on: false, hostname: null };

/** The secret-store entry of the permanent tunnel's token. */
export const TUNNEL_SECRET = 'gym-pc-tunnel-token';

function stored(): Partial<GymPcSettings> {
  try {
    const raw = localStorage.getItem(SETTINGS_KEY);
    const value: unknown = raw === null ? null : JSON.parse(raw);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Partial<GymPcSettings>) : {};
  } catch {
    return {};
  }
}

export const gym_pc_settings = {
  /** The stored settings over the defaults; unreadable storage gives the defaults. */
  get(): GymPcSettings {
    return { ...DEFAULTS, ...stored() };
  },
  /** Merges the change into what is stored. */
  set(change: Partial<GymPcSettings>): void {
    try {
      localStorage.setItem(SETTINGS_KEY, JSON.stringify({ ...stored(), ...change }));
    } catch {
      // Storage unavailable: the change lasts until the page reloads at most.
    }
  },
};

export type TunnelSettings = { hostname: string; token: string };

/** "https://gym.example.com/" as typed, kept as the bare host name. */
function clean_hostname(text: string): string {
  return text
    .trim()
    .replace(/^https?:\/\//i, '')
    .replace(/\/+$/, '');
}

/**
 * Keeps the permanent tunnel's host name and token (the token in the secret
 * store), or, with none, forgets both so that a temporary address is used.
 */
export async function save_tunnel(tunnel: TunnelSettings | null): Promise<void> {
  if (tunnel) {
    await secret_store.set(TUNNEL_SECRET, tunnel.token.trim());
    gym_pc_settings.set({ hostname: clean_hostname(tunnel.hostname) });
  } else {
    gym_pc_settings.set({ hostname: null });
    await secret_store.remove(TUNNEL_SECRET);
  }
}
