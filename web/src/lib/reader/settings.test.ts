import { afterEach, describe, expect, it, vi } from 'vitest';
import { CARD_READER_EVENT, CARD_READER_KEY, card_reader_settings } from './settings';

afterEach(() => vi.restoreAllMocks());

describe('card_reader_settings', () => {
  it('gives the defaults without, or with unreadable, stored text', () => {
    expect(card_reader_settings.get()).toEqual({ enabled: false, format: 'decimal' });
    localStorage.setItem(CARD_READER_KEY, '{not json');
    expect(card_reader_settings.get()).toEqual({ enabled: false, format: 'decimal' });
    localStorage.setItem(CARD_READER_KEY, JSON.stringify({ enabled: 'yes', format: 'octal' }));
    expect(card_reader_settings.get()).toEqual({ enabled: false, format: 'decimal' });
  });

  it('merges a change, fires the change event and reuses the parse while the text is unchanged', () => {
    const heard = vi.fn();
    const stop = card_reader_settings.subscribe(heard);
    card_reader_settings.set({ enabled: true });
    card_reader_settings.set({ format: 'hex' });
    expect(JSON.parse(localStorage.getItem(CARD_READER_KEY)!)).toEqual({ enabled: true, format: 'hex' });
    expect(heard).toHaveBeenCalledTimes(2);
    expect(card_reader_settings.get()).toBe(card_reader_settings.get());
    stop();
    card_reader_settings.set({ enabled: false });
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it('follows another window through the storage event', () => {
    const heard = vi.fn();
    const stop = card_reader_settings.subscribe(heard);
    localStorage.setItem(CARD_READER_KEY, JSON.stringify({ enabled: true }));
    window.dispatchEvent(new StorageEvent('storage', { key: CARD_READER_KEY }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'other' }));
    expect(heard).toHaveBeenCalledTimes(1);
    expect(card_reader_settings.get()).toEqual({ enabled: true, format: 'decimal' });
    stop();
  });

  it('ignores a failing write and still fires the change event', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    const heard = vi.fn();
    window.addEventListener(CARD_READER_EVENT, heard);
    expect(() => card_reader_settings.set({ enabled: true })).not.toThrow();
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener(CARD_READER_EVENT, heard);
  });
});
