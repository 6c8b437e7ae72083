import { useEffect, useRef, useSyncExternalStore } from 'react';
import { card_number_from_reader } from './card-number';
import { add_reader_consumer } from './reader';
import { card_reader_settings, type CardReaderSettings } from './settings';

export type BurstOptions = {
  accepts?(code: string): boolean;
  inDialog?: boolean;
  fallback?: boolean;
};

/**
 * Hands fast typed bursts (barcode scanners, card readers) to `handler`
 * while the calling screen shows and `enabled` is true.
 */
export function use_keyboard_burst(handler: (code: string, details: { maxGapMs: number }) => void, enabled: boolean, options: BurstOptions = {}): void {
  // The latest handler and test are read at scan time, so that the consumer
  // is registered once and keeps its place in the newest-first order.
  const latest = useRef({ handler, accepts: options.accepts });
  latest.current = { handler, accepts: options.accepts };
  const has_accepts = options.accepts !== undefined;
  const in_dialog = Boolean(options.inDialog);
  const fallback = Boolean(options.fallback);
  useEffect(() => {
    if (!enabled) return;
    return add_reader_consumer({
      handler: (code, details) => latest.current.handler(code, details),
      accepts: has_accepts ? (code) => latest.current.accepts?.(code) ?? true : undefined,
      inDialog: in_dialog,
      fallback,
    });
  }, [enabled, has_accepts, in_dialog, fallback]);
}

/** The card reader settings, following changes in this and the other windows. */
export function use_card_reader_settings(): CardReaderSettings {
  return useSyncExternalStore(card_reader_settings.subscribe, card_reader_settings.get, card_reader_settings.get);
}

export type CardReaderOptions = { enabled?: boolean; inDialog?: boolean; fallback?: boolean };

/**
 * Card numbers from the USB reader, while it is enabled on this PC: only
 * texts that give a card number are taken. The handler gets the number and
 * the text as typed. Returns the current settings.
 */
export function use_card_reader(handler: (number: string, raw: string) => void, options: CardReaderOptions = {}): CardReaderSettings {
  const settings = use_card_reader_settings();
  const format = settings.format;
  use_keyboard_burst(
    (code) => {
      const number = card_number_from_reader(code, format);
      if (number !== null) handler(number, code);
    },
    settings.enabled && options.enabled !== false,
    {
      accepts: (code) => card_number_from_reader(code, format) !== null,
      inDialog: options.inDialog,
      fallback: options.fallback,
    },
  );
  return settings;
}
