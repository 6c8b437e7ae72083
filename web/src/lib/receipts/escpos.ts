/**
 * The bytes of a print job for ESC/POS receipt printers: reset, optionally
 * the cash drawer pulse, then the receipt as raster bands, a feed and a cut.
 */
import type { RasterBits } from './raster';

const RESET = [0x1b, 0x40];
/** ESC p 0 25 250: a pulse on the drawer pin 2, 50 ms on, 500 ms off. */
const DRAWER = [0x1b, 0x70, 0x00, 0x19, 0xfa];
const CENTRE = [0x1b, 0x61, 0x01];
/** GS v 0 in normal density. */
const RASTER = [0x1d, 0x76, 0x30, 0x00];
const FEED_4 = [0x1b, 0x64, 0x04];
const PARTIAL_CUT = [0x1d, 0x56, 0x01];
/** Printers buffer a limited image: send it in bands of at most this many rows. */
export const BAND_ROWS = 128;

export function escpos_job(raster: RasterBits | null, { drawer }: { drawer: boolean }): Uint8Array {
  const parts: ArrayLike<number>[] = [RESET];
  if (drawer) parts.push(DRAWER);
  if (raster && raster.height > 0 && raster.widthBytes > 0) {
    parts.push(CENTRE);
    const { bits, widthBytes, height } = raster;
    for (let top = 0; top < height; top += BAND_ROWS) {
      const rows = Math.min(BAND_ROWS, height - top);
      parts.push([...RASTER, widthBytes & 0xff, widthBytes >> 8, rows & 0xff, rows >> 8]);
      parts.push(bits.subarray(top * widthBytes, (top + rows) * widthBytes));
    }
    parts.push(FEED_4, PARTIAL_CUT);
  }
  const job = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    job.set(part, at);
    at += part.length;
  }
  return job;
}
