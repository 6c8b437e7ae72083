import { BarcodeDetector, prepareZXingModule } from 'barcode-detector/ponyfill';
import 'webrtc-adapter';
import reader_wasm from 'zxing-wasm/reader/zxing_reader.wasm?url';

/** The codes the desk reads: member passes and cards (QR) and printed barcodes (Code 128). */
const FORMATS = ['qr_code', 'code_128'] as const;

let detector: BarcodeDetector | null = null;

/**
 * The one barcode reader of the page. Its WebAssembly part comes from the
 * page's own build, never from a CDN: the desk must read codes offline and
 * the page's policy only lets it fetch from itself.
 */
export function barcode_detector(): BarcodeDetector {
  if (!detector) {
    prepareZXingModule({
      overrides: {
        locateFile: (path: string, prefix: string) => (path.endsWith('.wasm') ? reader_wasm : prefix + path),
      },
    });
    detector = new BarcodeDetector({ formats: [...FORMATS] });
  }
  return detector;
}
