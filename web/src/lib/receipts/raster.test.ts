import { describe, expect, it, vi } from 'vitest';
import type { ReceiptLine } from './lines';
import { raster_layout, raster_lines, wrap_text, type RasterOp } from './raster';

/** Every character 10 px wide, whatever the font. */
const by_chars = (text: string) => text.length * 10;

describe('wrapping', () => {
  it.each([
    { text: 'one two three four', width: 90, lines: ['one two', 'three', 'four'] },
    { text: 'one   two', width: 200, lines: ['one two'] },
    { text: 'abcdefghijklmnopqrstuvw', width: 100, lines: ['abcdefghij', 'klmnopqrst', 'uvw'] },
    { text: 'to abcdefghijkl end', width: 50, lines: ['to', 'abcde', 'fghij', 'kl', 'end'] },
    { text: 'ab abcdefg', width: 50, lines: ['ab', 'abcde', 'fg'] },
    { text: 'wide', width: 5, lines: ['w', 'i', 'd', 'e'] },
    { text: '  3 returned', width: 200, lines: ['  3 returned'] },
    { text: '', width: 100, lines: [''] },
  ])('"$text" in $width px', ({ text, width, lines }) => {
    expect(wrap_text(text, width, by_chars)).toEqual(lines);
  });

  it('keeps a long word cut where the measure says it fits, not by character count', () => {
    // "m" is wide (20 px), everything else 10 px.
    const measure = (text: string) => [...text].reduce((sum, c) => sum + (c === 'm' ? 20 : 10), 0);
    expect(wrap_text('mmmaaa', 50, measure)).toEqual(['mm', 'maaa']);
  });
});

const texts = (ops: RasterOp[]) => ops.flatMap((op) => (op.kind === 'text' ? [{ text: op.text, align: op.align, y: op.y }] : []));

describe('the raster layout', () => {
  // 576 dots, 6 px margins: 564 px between them; sm is 24 px; 30 % of 564 is 169.2 px.
  const pair = (start: string, end: string): ReceiptLine[] => [{ kind: 'pair', start, end, size: 'sm' }];

  it('draws the right text at the end of the first line and wraps the left text in the room left', () => {
    // Room = 564 - 100 - 24 = 440 px: the 50-character left text takes two lines.
    const layout = raster_layout(pair('x'.repeat(50), 'y'.repeat(10)), 576, (text) => by_chars(text));
    expect(texts(layout.ops)).toEqual([
      { text: 'y'.repeat(10), align: 'end', y: 4 + 25 },
      { text: 'x'.repeat(44), align: 'start', y: 4 + 25 },
      { text: 'x'.repeat(6), align: 'start', y: 4 + 33 + 25 },
    ]);
    expect(layout.height).toBe(4 + 2 * 33 + 4);
  });

  it('puts both texts on their own lines when the right one leaves under 30 % of the width', () => {
    // Room = 564 - 380 - 24 = 160 px < 169.2 px.
    const layout = raster_layout(pair('Customer', 'z'.repeat(38)), 576, (text) => by_chars(text));
    expect(texts(layout.ops)).toEqual([
      { text: 'Customer', align: 'start', y: 29 },
      { text: 'z'.repeat(38), align: 'end', y: 29 + 33 },
    ]);
    // Just enough room stays on one line.
    expect(texts(raster_layout(pair('Customer', 'z'.repeat(37)), 576, (text) => by_chars(text)).ops).map((t) => t.y)).toEqual([29, 29]);
  });

  it('advances by each kind of line with the sizes of the paper', () => {
    const lines: ReceiptLine[] = [
      { kind: 'text', text: 'Gym', size: 'lg', center: true, bold: true },
      { kind: 'gap' },
      { kind: 'rule' },
      { kind: 'ruler' },
      { kind: 'text', text: 'end', size: 'md' },
    ];
    const fonts: string[] = [];
    const wide = raster_layout(lines, 576, (text, font) => (fonts.push(font), by_chars(text)));
    // lg 38: 52 px a line; gap 14; rule 8 + 2 + 10; ruler 36; md 27: 37 px.
    expect(wide.height).toBe(4 + 52 + 14 + 20 + 36 + 37 + 4);
    expect(wide.ops.find((op) => op.kind === 'box')).toEqual({ kind: 'box', x: 6, y: 4 + 52 + 14 + 8, w: 564, h: 2 });
    expect(wide.ops.filter((op) => op.kind === 'box' && op.h === 14)).toHaveLength(9);
    expect(fonts[0]).toMatch(/^700 38px "Segoe UI", Tahoma, Arial, "Cairo Variable"/);

    // 58 mm paper: lg 30 (41 px a line), md 23 (31 px).
    expect(raster_layout(lines, 384, by_chars).height).toBe(4 + 41 + 14 + 20 + 36 + 31 + 4);
  });
});

describe('drawing', () => {
  it('fails with "canvas unavailable" when the page cannot draw', async () => {
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
    await expect(raster_lines([{ kind: 'gap' }], { paperMm: 80, rtl: false })).rejects.toThrow('canvas unavailable');
  });
});
