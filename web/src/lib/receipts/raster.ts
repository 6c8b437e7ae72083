/**
 * Draws receipt lines as a black-and-white picture the width of the thermal
 * paper, and packs it into the 1-bit rows that ESC/POS raster printing takes.
 * Thermal printers have no Arabic font of their own: drawing the text here
 * prints every language the PC can show.
 */
import type { ReceiptLine, ReceiptSize } from './lines';
import type { PaperWidth } from './settings';

/** The PC's fonts first, then the ones the page ships, so Arabic always has glyphs. */
export const RECEIPT_FONT_FAMILY = '"Segoe UI", Tahoma, Arial, "Cairo Variable", "Plus Jakarta Sans Variable", sans-serif';

const MARGIN = 6;
const TOP = 4;
const GAP = 14;

/** Measures a text's width in pixels in a canvas font ("700 24px ..."). */
export type Measure = (text: string, font: string) => number;

export type RasterOptions = { paperMm: PaperWidth; rtl: boolean; measure?: Measure };

/** The printable dots across: 576 on 80 mm paper, 384 on 58 mm. */
export function raster_width(paperMm: PaperWidth): number {
  return paperMm === 58 ? 384 : 576;
}

export function font_sizes(width: number): Record<ReceiptSize, number> {
  return width >= 512 ? { sm: 24, md: 27, lg: 38 } : { sm: 20, md: 23, lg: 30 };
}

export function canvas_font(size: number, bold = false): string {
  return `${bold ? '700 ' : ''}${size}px ${RECEIPT_FONT_FAMILY}`;
}

/**
 * Splits a text into lines no wider than `width`: words (separated by white
 * space) are added while the line fits, and a word wider than the line is cut
 * into the longest prefixes that fit, at least one character each. Leading
 * white space (an indent) stays on the first line. An empty text is one empty line.
 */
export function wrap_text(text: string, width: number, measure: (text: string) => number): string[] {
  const indent = /^\s*/.exec(text)?.[0].replace(/\s/g, ' ') ?? '';
  const words = text.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [''];
  const lines: string[] = [];
  let line = indent;
  const fits = (candidate: string) => measure(candidate) <= width;

  for (const word of words) {
    const candidate = line.trim() === '' ? line + word : `${line} ${word}`;
    if (fits(candidate)) {
      line = candidate;
      continue;
    }
    if (line.trim() !== '') {
      lines.push(line);
      line = '';
    }
    if (fits(line + word)) {
      line += word;
      continue;
    }
    // A word wider than the line: cut it into the longest prefixes that fit.
    let rest = Array.from(word);
    while (rest.length > 0) {
      let take = 1;
      while (take < rest.length && fits(line + rest.slice(0, take + 1).join(''))) take += 1;
      const piece = line + rest.slice(0, take).join('');
      rest = rest.slice(take);
      if (rest.length > 0) {
        lines.push(piece);
        line = '';
      } else {
        line = piece;
      }
    }
  }
  lines.push(line);
  return lines;
}

export type RasterAlign = 'start' | 'end' | 'center';

/** What to draw: a text at its baseline, or a black box. */
export type RasterOp = { kind: 'text'; text: string; font: string; align: RasterAlign; y: number } | { kind: 'box'; x: number; y: number; w: number; h: number };

export type RasterLayout = { width: number; height: number; ops: RasterOp[] };

/** Places every line; `measure` tells text widths, so this runs without a canvas. */
export function raster_layout(lines: ReceiptLine[], width: number, measure: Measure): RasterLayout {
  const sizes = font_sizes(width);
  const inner = width - 2 * MARGIN;
  const ops: RasterOp[] = [];
  let y = TOP;

  const text_rows = (rows: string[], font: string, size: number, align: RasterAlign) => {
    for (const row of rows) {
      if (row !== '') ops.push({ kind: 'text', text: row, font, align, y: y + Math.round(size * 1.05) });
      y += Math.round(size * 1.36);
    }
  };

  for (const line of lines) {
    if (line.kind === 'gap') {
      y += GAP;
    } else if (line.kind === 'rule') {
      y += 8;
      ops.push({ kind: 'box', x: MARGIN, y, w: inner, h: 2 });
      y += 2 + 10;
    } else if (line.kind === 'ruler') {
      ops.push({ kind: 'box', x: 0, y, w: width, h: 3 });
      ops.push({ kind: 'box', x: 0, y, w: 3, h: 28 });
      ops.push({ kind: 'box', x: width - 3, y, w: 3, h: 28 });
      for (let tenth = 1; tenth <= 9; tenth += 1) {
        ops.push({ kind: 'box', x: Math.round((width * tenth) / 10) - 1, y, w: 2, h: 14 });
      }
      y += 36;
    } else if (line.kind === 'text') {
      const size = sizes[line.size];
      const font = canvas_font(size, line.bold);
      text_rows(
        wrap_text(line.text, inner, (s) => measure(s, font)),
        font,
        size,
        line.center ? 'center' : 'start',
      );
    } else {
      const size = sizes[line.size];
      const font = canvas_font(size, line.bold);
      const by_font = (s: string) => measure(s, font);
      const room = inner - by_font(line.end) - size;
      if (room < inner * 0.3) {
        text_rows(wrap_text(line.start, inner, by_font), font, size, 'start');
        text_rows(wrap_text(line.end, inner, by_font), font, size, 'end');
      } else {
        if (line.end !== '') ops.push({ kind: 'text', text: line.end, font, align: 'end', y: y + Math.round(size * 1.05) });
        text_rows(wrap_text(line.start, room, by_font), font, size, 'start');
      }
    }
  }
  return { width, height: y + TOP, ops };
}

/** Every canvas font the lines use, with their texts, so the fonts can be loaded first. */
function fonts_used(lines: ReceiptLine[], width: number): Map<string, string> {
  const sizes = font_sizes(width);
  const used = new Map<string, string>();
  for (const line of lines) {
    if (line.kind !== 'text' && line.kind !== 'pair') continue;
    const font = canvas_font(sizes[line.size], line.bold);
    const content = line.kind === 'text' ? line.text : `${line.start} ${line.end}`;
    used.set(font, `${used.get(font) ?? ''} ${content}`);
  }
  return used;
}

/** Waits until the fonts (and their Arabic or Latin parts) are ready; a font that fails to load is left to the fallback. */
async function load_fonts(lines: ReceiptLine[], width: number): Promise<void> {
  if (typeof document === 'undefined' || !document.fonts) return;
  await Promise.all([...fonts_used(lines, width)].map(([font, sample]) => document.fonts.load(font, sample.trim() || ' ').catch(() => [])));
}

function context_of(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = canvas.getContext('2d', { willReadFrequently: true });
  } catch {
    context = null;
  }
  if (!context) throw new Error('canvas unavailable');
  return context;
}

/** Draws the lines in black on white, the paper's width across; answers the picture's pixels. */
export async function raster_lines(lines: ReceiptLine[], { paperMm, rtl, measure }: RasterOptions): Promise<ImageData> {
  const width = raster_width(paperMm);
  await load_fonts(lines, width);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = 1;
  let context = context_of(canvas);
  const measure_text: Measure =
    measure ??
    ((text, font) => {
      context.font = font;
      return context.measureText(text).width;
    });
  const layout = raster_layout(lines, width, measure_text);

  canvas.height = layout.height;
  context = context_of(canvas);
  context.fillStyle = '#fff';
  context.fillRect(0, 0, width, layout.height);
  context.fillStyle = '#000';
  context.direction = rtl ? 'rtl' : 'ltr';
  context.textBaseline = 'alphabetic';
  const x_of: Record<RasterAlign, number> = {
    start: rtl ? width - MARGIN : MARGIN,
    end: rtl ? MARGIN : width - MARGIN,
    center: width / 2,
  };
  for (const op of layout.ops) {
    if (op.kind === 'box') {
      context.fillRect(op.x, op.y, op.w, op.h);
    } else {
      context.font = op.font;
      context.textAlign = op.align;
      context.fillText(op.text, x_of[op.align], op.y);
    }
  }
  return context.getImageData(0, 0, width, layout.height);
}

/** A 1-bit picture: rows of `widthBytes` bytes, 8 pixels a byte, the leftmost in the high bit; 1 = black. */
export type RasterBits = { bits: Uint8Array; widthBytes: number; height: number };

/** Black where a pixel's brightness is below 170 of 255. */
export function to_bits(image: { width: number; height: number; data: ArrayLike<number> }): RasterBits {
  const widthBytes = Math.ceil(image.width / 8);
  const bits = new Uint8Array(widthBytes * image.height);
  const { data, width, height } = image;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const i = (y * width + x) * 4;
      const brightness = (data[i] * 299 + data[i + 1] * 587 + data[i + 2] * 114) / 1000;
      if (brightness < 170) bits[y * widthBytes + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return { bits, widthBytes, height };
}
