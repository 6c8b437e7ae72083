import { describe, expect, it } from 'vitest';
import { escpos_job } from './escpos';
import { to_bits } from './raster';

const hex = (bytes: ArrayLike<number>) => Array.from(bytes, (b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ');

/** A 576-dot picture whose every row holds its row number in each byte, so a misplaced band shows. */
function picture(height: number, widthBytes = 72) {
  const bits = new Uint8Array(widthBytes * height);
  for (let row = 0; row < height; row += 1) bits.fill(row & 0xff, row * widthBytes, (row + 1) * widthBytes);
  return { bits, widthBytes, height };
}

describe('the ESC/POS job', () => {
  it('sends 200 rows at 576 dots as bands of 128 and 72 rows, centred, then feeds and cuts', () => {
    const raster = picture(200);
    const job = escpos_job(raster, { drawer: false });

    expect(hex(job.subarray(0, 5))).toBe('1B 40 1B 61 01');
    expect(hex(job.subarray(5, 13))).toBe('1D 76 30 00 48 00 80 00');
    const first = job.subarray(13, 13 + 128 * 72);
    expect(first).toEqual(raster.bits.subarray(0, 128 * 72));
    const second_at = 13 + 128 * 72;
    expect(hex(job.subarray(second_at, second_at + 8))).toBe('1D 76 30 00 48 00 48 00');
    expect(job.subarray(second_at + 8, second_at + 8 + 72 * 72)).toEqual(raster.bits.subarray(128 * 72));
    expect(hex(job.subarray(job.length - 6))).toBe('1B 64 04 1D 56 01');
    expect(job.length).toBe(2 + 3 + 2 * 8 + 200 * 72 + 6);
  });

  it('writes row widths and counts above 255 in two bytes, low first', () => {
    const job = escpos_job(picture(300, 300), { drawer: false });
    expect(hex(job.subarray(5, 13))).toBe('1D 76 30 00 2C 01 80 00');
  });

  it('puts the drawer pulse right after the reset', () => {
    const job = escpos_job(picture(1), { drawer: true });
    expect(hex(job.subarray(0, 10))).toBe('1B 40 1B 70 00 19 FA 1B 61 01');
  });

  it.each([
    { what: 'the drawer alone', raster: null, drawer: true, bytes: '1B 40 1B 70 00 19 FA' },
    { what: 'nothing', raster: null, drawer: false, bytes: '1B 40' },
    { what: 'an empty picture', raster: { bits: new Uint8Array(0), widthBytes: 72, height: 0 }, drawer: true, bytes: '1B 40 1B 70 00 19 FA' },
  ])('for $what ends after the reset', ({ raster, drawer, bytes }) => {
    expect(hex(escpos_job(raster, { drawer }))).toBe(bytes);
  });
});

describe('pixels to bits', () => {
  /** One row of grey pixels (R = G = B). */
  const row = (greys: number[]) => ({
    width: greys.length,
    height: 1,
    data: Uint8ClampedArray.from(greys.flatMap((g) => [g, g, g, 255])),
  });

  it('is black below a brightness of 170, packed from the high bit, rows padded to whole bytes', () => {
    const bits = to_bits(row([0, 169, 170, 255, 100, 255, 255, 255, 0, 200]));
    expect(bits.widthBytes).toBe(2);
    expect(bits.height).toBe(1);
    expect(Array.from(bits.bits)).toEqual([0b1100_1000, 0b1000_0000]);
  });

  it('weighs the colours by their brightness to the eye', () => {
    // Pure red (76) and pure green (150) are dark enough to print; a pale yellow-green (221) is not.
    const image = { width: 3, height: 1, data: Uint8ClampedArray.from([255, 0, 0, 255, 0, 255, 0, 255, 200, 255, 100, 255]) };
    expect(Array.from(to_bits(image).bits)).toEqual([0b1100_0000]);
  });
});
