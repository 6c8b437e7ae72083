import { is_desktop } from '@/lib/desktop/shell';
import { create_store } from '@/lib/store';

export type ReceiptMode = 'off' | 'dialog' | 'direct';
export type PaperWidth = 80 | 58;

/** How this PC prints receipts, kept in local storage. */
export type ReceiptSettings = {
  /** "off": no automatic receipt; "dialog": the system print dialog; "direct": raw printing on the receipt printer. */
  mode: ReceiptMode;
  /** The Windows printer name used for direct printing; empty when none is chosen. */
  printer: string;
  paperMm: PaperWidth;
  /** Print a receipt after every sale. */
  autoPrint: boolean;
  /** Open the cash drawer through the printer on cash sales. */
  drawer: boolean;
  /** Printed at the bottom of sale receipts. */
  footer: string;
};

export const RECEIPT_SETTINGS_KEY = 'tarvo.receipt';
export const FOOTER_MAX = 120;

export const DEFAULT_RECEIPT_SETTINGS: ReceiptSettings = {
  mode: 'off',
  printer: '',
  paperMm: 80,
  autoPrint: true,
  drawer: false,
  footer: '',
};

/** The stored settings over the defaults; a field of the wrong kind, or unreadable storage, keeps its default. */
export function read_receipt_settings(): ReceiptSettings {
  let stored: Record<string, unknown> = {};
  try {
    const raw = localStorage.getItem(RECEIPT_SETTINGS_KEY);
    const value: unknown = raw === null ? null : JSON.parse(raw);
    if (value && typeof value === 'object' && !Array.isArray(value)) stored = value as Record<string, unknown>;
  } catch {
    stored = {};
  }
  const d = DEFAULT_RECEIPT_SETTINGS;
  return {
    mode: stored.mode === 'off' || stored.mode === 'dialog' || stored.mode === 'direct' ? stored.mode : d.mode,
    printer: typeof stored.printer === 'string' ? stored.printer : d.printer,
    paperMm: stored.paperMm === 58 || stored.paperMm === 80 ? stored.paperMm : d.paperMm,
    autoPrint: typeof stored.autoPrint === 'boolean' ? stored.autoPrint : d.autoPrint,
    drawer: typeof stored.drawer === 'boolean' ? stored.drawer : d.drawer,
    footer: typeof stored.footer === 'string' ? stored.footer.slice(0, FOOTER_MAX) : d.footer,
  };
}

export const receipt_settings = create_store<ReceiptSettings>(read_receipt_settings());

/** Merges the change into the settings, tells every reader and stores the result. */
export function set_receipt_settings(change: Partial<ReceiptSettings>): void {
  receipt_settings.set(change);
  try {
    localStorage.setItem(RECEIPT_SETTINGS_KEY, JSON.stringify(receipt_settings.get()));
  } catch {
    // Storage unavailable: the change lasts until the page reloads.
  }
}

export function use_receipt_settings(): ReceiptSettings {
  return receipt_settings.use();
}

/** Raw printing needs the desktop shell: in a plain browser "direct" works as "dialog". */
export function effective_mode(settings: ReceiptSettings, desktop: boolean = is_desktop): ReceiptMode {
  return settings.mode === 'direct' && !desktop ? 'dialog' : settings.mode;
}

// Another window of this PC changed the settings: follow it.
if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === null || event.key === RECEIPT_SETTINGS_KEY) receipt_settings.set(read_receipt_settings());
  });
}
