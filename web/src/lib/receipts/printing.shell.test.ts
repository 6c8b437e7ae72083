import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReceiptLine } from './lines';

const shell = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  return install_fake_shell('main');
});

const { open_cash_drawer, print_after_sale, print_receipt, list_receipt_printers } = await import('./printer');
const { DEFAULT_RECEIPT_SETTINGS, set_receipt_settings } = await import('./settings');

const LINES: ReceiptLine[] = [
  { kind: 'text', text: 'Iron Oran', size: 'lg', center: true, bold: true },
  { kind: 'rule' },
  { kind: 'pair', start: 'TOTAL', end: '1,500 DA', size: 'lg', bold: true },
];

const DRAWER_ONLY = [0x1b, 0x40, 0x1b, 0x70, 0x00, 0x19, 0xfa];

/** A 2D context that measures 12 px a character and keeps the black boxes it was asked to fill. */
function fake_canvas() {
  const drawn: { text: string; x: number; align: string; direction: string }[] = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (this: HTMLCanvasElement) {
    const canvas = this;
    const boxes: [number, number, number, number][] = [];
    const context = {
      font: '',
      fillStyle: '#000',
      direction: 'ltr',
      textAlign: 'start',
      textBaseline: 'alphabetic',
      measureText: (text: string) => ({ width: text.length * 12 }),
      fillRect(x: number, y: number, w: number, h: number) {
        if (context.fillStyle === '#000') boxes.push([x, y, w, h]);
      },
      fillText(text: string, x: number) {
        drawn.push({ text, x, align: context.textAlign, direction: context.direction });
      },
      getImageData(_x: number, _y: number, width: number, height: number) {
        const data = new Uint8ClampedArray(width * height * 4).fill(255);
        for (const [bx, by, bw, bh] of boxes) {
          for (let y = by; y < by + bh; y += 1) data.fill(0, (y * width + bx) * 4, (y * width + bx + bw) * 4);
        }
        return { width, height: Math.min(height, canvas.height), data };
      },
    };
    return context as unknown as CanvasRenderingContext2D;
  } as never);
  return drawn;
}

let answer: () => unknown;

beforeEach(() => {
  shell.calls.length = 0;
  answer = () => ({ problem: null });
  shell.on('print_raw', () => answer());
  set_receipt_settings({ ...DEFAULT_RECEIPT_SETTINGS, mode: 'direct', printer: 'XP-80C' });
});

const jobs = () => shell.called('print_raw');

describe('direct printing in the desktop program', () => {
  it('sends the receipt as a raster job to the chosen printer', async () => {
    const drawn = fake_canvas();
    await expect(print_receipt(LINES)).resolves.toBeNull();
    const [job] = jobs();
    expect(job).toMatchObject({ printer: 'XP-80C', jobName: 'Tarvo receipt' });
    const data = job.data as number[];
    // No drawer: reset, centre, then the first band of 72 bytes a row.
    expect(data.slice(0, 9)).toEqual([0x1b, 0x40, 0x1b, 0x61, 0x01, 0x1d, 0x76, 0x30, 0x00]);
    expect(data.slice(9, 11)).toEqual([72, 0]);
    // The picture is 4 + 52 (lg) + 20 (rule) + 52 (lg) + 4 = 132 rows: a band of 128, then one of 4.
    expect(data.slice(11, 13)).toEqual([128, 0]);
    const second = 13 + 128 * 72;
    expect(data.slice(second, second + 8)).toEqual([0x1d, 0x76, 0x30, 0x00, 72, 0, 4, 0]);
    expect(data.length).toBe(second + 8 + 4 * 72 + 6);
    expect(data.slice(-6)).toEqual([0x1b, 0x64, 0x04, 0x1d, 0x56, 0x01]);
    // The rule comes out as two fully black rows between the margins (dots 6 to 569).
    const bits = data.slice(13, 13 + 72 * 128);
    const rule_row = 4 + 52 + 8;
    expect(bits.slice(rule_row * 72, rule_row * 72 + 2)).toEqual([0b0000_0011, 0xff]);
    expect(drawn.map((d) => d.text)).toEqual(['Iron Oran', '1,500 DA', 'TOTAL']);
  });

  it('waits for the fonts of every size used before drawing', async () => {
    const drawn = fake_canvas();
    let ready = () => {};
    const load = vi.fn((_font: string, _text?: string) => new Promise<FontFace[]>((resolve) => (ready = () => resolve([]))));
    Object.defineProperty(document, 'fonts', { value: { load }, configurable: true });
    try {
      const printed = print_receipt(LINES);
      await new Promise((resolve) => setTimeout(resolve, 10));
      expect(load.mock.calls.map(([font]) => font)).toEqual([
        expect.stringMatching(/^700 38px "Segoe UI", Tahoma, Arial, "Cairo Variable", "Plus Jakarta Sans Variable", sans-serif$/),
      ]);
      expect(load.mock.calls[0][1]).toContain('Iron Oran');
      expect(drawn).toEqual([]);
      ready();
      await printed;
      expect(drawn).toHaveLength(3);
    } finally {
      delete (document as { fonts?: unknown }).fonts;
    }
  });

  it('draws right to left from the right margin in Arabic', async () => {
    const i18n = (await import('i18next')).default;
    const drawn = fake_canvas();
    await i18n.changeLanguage('ar');
    try {
      await print_receipt([{ kind: 'pair', start: 'المجموع', end: '100', size: 'md' }]);
    } finally {
      await i18n.changeLanguage('en');
    }
    expect(drawn).toEqual([
      { text: '100', x: 6, align: 'end', direction: 'rtl' },
      { text: 'المجموع', x: 570, align: 'start', direction: 'rtl' },
    ]);
  });

  it('opens the drawer with the receipt only when asked and the drawer setting is on', async () => {
    fake_canvas();
    await print_receipt(LINES, { openDrawer: true });
    set_receipt_settings({ drawer: true });
    await print_receipt(LINES, { openDrawer: true });
    expect(jobs().map((job) => (job.data as number[]).slice(0, 4))).toEqual([
      [0x1b, 0x40, 0x1b, 0x61],
      [0x1b, 0x40, 0x1b, 0x70],
    ]);
  });

  it('answers the problem the printer reports, and fails in words', async () => {
    fake_canvas();
    answer = () => ({ problem: 'paper_out' });
    await expect(print_receipt(LINES)).resolves.toBe('paper_out');
    answer = () => {
      throw 'printer not found';
    };
    await expect(print_receipt(LINES)).rejects.toThrow('printer not found');
    set_receipt_settings({ printer: '' });
    await expect(print_receipt(LINES)).rejects.toThrow('Choose the receipt printer first (Sell → printer settings).');
  });

  it('opens the drawer alone', async () => {
    answer = () => ({ problem: 'offline' });
    await expect(open_cash_drawer()).resolves.toBe('offline');
    expect(jobs().map((job) => job.data)).toEqual([DRAWER_ONLY]);
  });

  it('lists the printers through the shell', async () => {
    shell.on('list_printers', () => [{ name: 'XP-80C', driver: '', port: 'USB001', isDefault: true, isVirtual: false, problem: null }]);
    await expect(list_receipt_printers()).resolves.toHaveLength(1);
  });
});

describe('printing after a sale', () => {
  it.each([
    { what: 'a cash sale with the drawer on', settings: { drawer: true }, cash: true, drawer: true, receipt: true },
    { what: 'a card sale with the drawer on', settings: { drawer: true }, cash: false, drawer: false, receipt: true },
    { what: 'a cash sale, drawer on, every-sale printing off', settings: { drawer: true, autoPrint: false }, cash: true, drawer: true, receipt: false },
  ])('for $what: receipt $receipt, drawer $drawer', async ({ settings, cash, drawer, receipt }) => {
    fake_canvas();
    set_receipt_settings(settings);
    await expect(print_after_sale(LINES, cash)).resolves.toBeNull();
    const data = jobs()[0].data as number[];
    expect(data.slice(2, 7).join() === DRAWER_ONLY.slice(2).join()).toBe(drawer);
    expect(data.length > 7).toBe(receipt);
  });

  it('sends nothing with neither every-sale printing nor the drawer', async () => {
    set_receipt_settings({ autoPrint: false, drawer: true });
    await expect(print_after_sale(LINES, false)).resolves.toBeNull();
    expect(jobs()).toEqual([]);
  });

  it.each([
    { code: 'paper_out', text: 'The printer is out of paper.' },
    { code: 'paused', text: 'The printer is paused.' },
    { code: 'offline', text: 'The printer is offline.' },
  ])('turns the problem $code into a warning', async ({ code, text }) => {
    fake_canvas();
    answer = () => ({ problem: code });
    await expect(print_after_sale(LINES, false)).resolves.toBe(text);
  });

  it('turns a native error or a canvas that cannot draw into the saved-sale warning, never a failure', async () => {
    fake_canvas();
    answer = () => {
      throw 'spooler stopped';
    };
    await expect(print_after_sale(LINES, true)).resolves.toBe("The sale is saved, but the receipt didn't print: spooler stopped");
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    await expect(print_after_sale(LINES, true)).resolves.toBe("The sale is saved, but the receipt didn't print: canvas unavailable");
  });

  it('prints nothing when receipts are off', async () => {
    set_receipt_settings({ mode: 'off', drawer: true });
    await expect(print_after_sale(LINES, true)).resolves.toBeNull();
    expect(jobs()).toEqual([]);
    expect(document.querySelector('iframe')).toBeNull();
  });
});
