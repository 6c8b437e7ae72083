export type CardReaderFormat = 'decimal' | 'hex';
export type CardReaderSettings = { enabled: boolean; format: CardReaderFormat };

export const CARD_READER_KEY = 'tarvo.cardReader';
export const CARD_READER_EVENT = 'tarvo-card-reader';

const DEFAULTS: CardReaderSettings = { enabled: false, format: 'decimal' };

let cached: { text: string | null; value: CardReaderSettings } | null = null;

function stored_text(): string | null {
  try {
    return localStorage.getItem(CARD_READER_KEY);
  } catch {
    return null;
  }
}

/** The stored settings over the defaults; unreadable or odd values give the defaults. */
function parse(text: string | null): CardReaderSettings {
  if (text === null) return DEFAULTS;
  try {
    const value: unknown = JSON.parse(text);
    if (!value || typeof value !== 'object' || Array.isArray(value)) return DEFAULTS;
    const stored = value as Record<string, unknown>;
    return {
      enabled: typeof stored.enabled === 'boolean' ? stored.enabled : DEFAULTS.enabled,
      format: stored.format === 'hex' || stored.format === 'decimal' ? stored.format : DEFAULTS.format,
    };
  } catch {
    return DEFAULTS;
  }
}

/** This PC's card reader settings, in the local storage shared by all its windows. */
export const card_reader_settings = {
  get(): CardReaderSettings {
    const text = stored_text();
    if (!cached || cached.text !== text) cached = { text, value: parse(text) };
    return cached.value;
  },

  /** Merges the change over the current settings and tells this window's readers. */
  set(change: Partial<CardReaderSettings>): void {
    const next = { ...card_reader_settings.get(), ...change };
    try {
      localStorage.setItem(CARD_READER_KEY, JSON.stringify(next));
    } catch {
      // A full or refused storage keeps the old settings; the readers still hear of the change.
    }
    window.dispatchEvent(new Event(CARD_READER_EVENT));
  },

  /** Calls `listener` on a change here or in another window of this PC; returns the unsubscribe. */
  subscribe(listener: () => void): () => void {
    const on_storage = (event: StorageEvent) => {
      if (event.key === CARD_READER_KEY || event.key === null) listener();
    };
    window.addEventListener(CARD_READER_EVENT, listener);
    window.addEventListener('storage', on_storage);
    return () => {
      window.removeEventListener(CARD_READER_EVENT, listener);
      window.removeEventListener('storage', on_storage);
    };
  },
};
