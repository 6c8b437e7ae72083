/**
 * Local-storage copies the desktop program keeps across restarts. Reads of a
 * missing or broken value give null; failed writes are ignored.
 */
const CACHE_PREFIX = 'corvel.desktop.';
const CACHE_NAMES = ['me', 'gyms'] as const;
type CacheName = (typeof CACHE_NAMES)[number];

export const desktop_cache = {
  get<T>(name: CacheName): T | null {
    try {
      const raw = localStorage.getItem(CACHE_PREFIX + name);
      return raw === null ? null : (JSON.parse(raw) as T);
    } catch {
      return null;
    }
  },
  set(name: CacheName, value: unknown): void {
    try {
      localStorage.setItem(CACHE_PREFIX + name, JSON.stringify(value));
    } catch {
      // Storage full or unavailable.
    }
  },
  clear(): void {
    for (const name of CACHE_NAMES) {
      try {
        localStorage.removeItem(CACHE_PREFIX + name);
      } catch {
        // Storage unavailable.
      }
    }
  },
};

const KIOSK_KEY = 'corvel.desktop.kioskGym';

/** The gym whose entrance display opens when the program starts. */
export const kiosk_gym = {
  get(): string | null {
    try {
      return localStorage.getItem(KIOSK_KEY);
    } catch {
      return null;
    }
  },
  set(gym_id: string | number | null): void {
    try {
      if (gym_id === null) localStorage.removeItem(KIOSK_KEY);
      else localStorage.setItem(KIOSK_KEY, String(gym_id));
    } catch {
      // Storage unavailable.
    }
  },
};
