import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { html_receipt } from './html';
import type { ReceiptLine } from './lines';
import { open_cash_drawer, print_after_sale, print_receipt } from './printer';
import { DEFAULT_RECEIPT_SETTINGS, read_receipt_settings, RECEIPT_SETTINGS_KEY, set_receipt_settings } from './settings';

const LINES: ReceiptLine[] = [
  { kind: 'text', text: 'Iron Oran', size: 'lg', center: true, bold: true },
  { kind: 'pair', start: 'TOTAL', end: '1,500 DA', size: 'lg', bold: true },
];

/** The print frame the next print puts into the page, its print dialog stubbed; `load()` finishes loading it. */
function next_frame() {
  const printed = vi.fn();
  let frame: HTMLIFrameElement | null = null;
  const append = document.body.appendChild.bind(document.body);
  vi.spyOn(document.body, 'appendChild').mockImplementation(<T extends Node>(node: T): T => {
    append(node);
    if (node instanceof HTMLIFrameElement) {
      frame = node;
      vi.spyOn(node.contentWindow!, 'focus').mockImplementation(() => undefined);
      vi.spyOn(node.contentWindow!, 'print').mockImplementation(printed);
    }
    return node;
  });
  return {
    printed,
    get frame() {
      return frame;
    },
    load() {
      frame?.dispatchEvent(new Event('load'));
    },
  };
}

beforeEach(() => set_receipt_settings({ ...DEFAULT_RECEIPT_SETTINGS }));
afterEach(() => {
  vi.useRealTimers();
  document.querySelectorAll('iframe').forEach((frame) => frame.remove());
});

describe('the settings', () => {
  it.each([
    { stored: null, expected: DEFAULT_RECEIPT_SETTINGS },
    { stored: '{not json', expected: DEFAULT_RECEIPT_SETTINGS },
    { stored: '[1,2]', expected: DEFAULT_RECEIPT_SETTINGS },
    { stored: '{"mode":"direct","paperMm":58,"footer":"Merci"}', expected: { ...DEFAULT_RECEIPT_SETTINGS, mode: 'direct', paperMm: 58, footer: 'Merci' } },
    { stored: '{"mode":"loud","paperMm":110,"autoPrint":"yes"}', expected: DEFAULT_RECEIPT_SETTINGS },
  ])('read $stored over the defaults', ({ stored, expected }) => {
    if (stored !== null) localStorage.setItem(RECEIPT_SETTINGS_KEY, stored);
    expect(read_receipt_settings()).toEqual(expected);
  });

  it('keeps every change merged with the rest', () => {
    set_receipt_settings({ mode: 'dialog' });
    set_receipt_settings({ footer: 'See you' });
    expect(JSON.parse(localStorage.getItem(RECEIPT_SETTINGS_KEY)!)).toEqual({ ...DEFAULT_RECEIPT_SETTINGS, mode: 'dialog', footer: 'See you' });
  });
});

describe('the HTML receipt', () => {
  it('shows markup in names as text', () => {
    const html = html_receipt(
      [
        { kind: 'text', text: '<img src=x onerror=alert(1)>', size: 'md' },
        { kind: 'pair', start: `Tom & "Jerry's"`, end: '<b>5</b>', size: 'sm' },
      ],
      { paperMm: 80, rtl: false },
    );
    const page = new DOMParser().parseFromString(html, 'text/html');
    expect(page.querySelector('img, b')).toBeNull();
    expect(page.body.textContent?.trim()).toBe(`<img src=x onerror=alert(1)>Tom & "Jerry's"<b>5</b>`);
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain('Tom &amp; &quot;Jerry&#39;s&quot;');
  });

  it('is set for the paper and the direction, and forbids scripts', () => {
    const page = new DOMParser().parseFromString(html_receipt(LINES, { paperMm: 58, rtl: true }), 'text/html');
    expect(page.documentElement.dir).toBe('rtl');
    expect(page.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content')).toBe("default-src 'none'; style-src 'unsafe-inline'");
    const style = page.querySelector('style')!.textContent!;
    expect(style).toContain('size: 58mm auto; margin: 2mm;');
    expect(style).toContain('width: 48mm;');
    expect(html_receipt(LINES, { paperMm: 80, rtl: false })).toContain('width: 72mm;');
  });
});

describe('printing in a plain browser', () => {
  it('prints through a sandboxed frame that is removed a second later', async () => {
    vi.useFakeTimers();
    const print = next_frame();
    const done = print_receipt(LINES);
    const frame = print.frame!;
    expect(frame.getAttribute('sandbox')).toBe('allow-same-origin allow-modals');
    expect(frame.getAttribute('sandbox')).not.toContain('allow-scripts');
    expect(frame.srcdoc).toContain('Iron Oran');
    print.load();
    await expect(done).resolves.toBeNull();
    expect(print.printed).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(999);
    expect(frame.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect(frame.isConnected).toBe(false);
  });

  it('treats "direct" as the print dialog after a sale', async () => {
    set_receipt_settings({ mode: 'direct', printer: 'XP-80C', drawer: true });
    const print = next_frame();
    const warning = print_after_sale(LINES, true);
    print.load();
    await expect(warning).resolves.toBeNull();
    expect(print.printed).toHaveBeenCalledTimes(1);
  });

  it.each([
    { settings: { mode: 'off' as const }, what: 'receipts are off' },
    { settings: { mode: 'dialog' as const, autoPrint: false }, what: 'every-sale printing is off' },
  ])('prints nothing after a sale when $what', async ({ settings }) => {
    set_receipt_settings(settings);
    const print = next_frame();
    await expect(print_after_sale(LINES, true)).resolves.toBeNull();
    expect(print.frame).toBeNull();
  });

  it('turns a failing print dialog into the after-sale warning', async () => {
    set_receipt_settings({ mode: 'dialog' });
    const print = next_frame();
    const warning = print_after_sale(LINES, false);
    print.printed.mockImplementation(() => {
      throw new Error('blocked');
    });
    print.load();
    await expect(warning).resolves.toBe("The sale is saved, but the receipt didn't print: blocked");
  });

  it('cannot open the drawer without a printer chosen', async () => {
    await expect(open_cash_drawer()).rejects.toThrow('Choose the receipt printer first (Sell → printer settings).');
  });
});
