/**
 * The receipt's drawing in a browser page, bundled by bench/web/receipt.bench.ts
 * as the page's build bundles it, with the page's own fonts: the sale
 * receipt of an order laid out, drawn on a canvas, turned into bits and
 * wrapped in ESC/POS commands, each run timed.
 */
import '@fontsource-variable/plus-jakarta-sans/index.css';
import '@fontsource-variable/cairo/index.css';
import i18n, { load_language } from '@/lib/i18n';
import { escpos_job, raster_lines, sale_receipt, to_bits, type ReceiptGym } from '@/features/receipts';
import type { Order } from '@/lib/shop/types';

declare global {
  interface Window {
    receipt_probe: {
      run(order: Order, gym: ReceiptGym, language: 'fr' | 'ar', runs: number): Promise<{ ms: number[]; rows: number; job: number[] }>;
    };
  }
}

window.receipt_probe = {
  async run(order, gym, language, runs) {
    await load_language(language);
    await i18n.changeLanguage(language);
    const ms: number[] = [];
    let job: Uint8Array = new Uint8Array();
    let rows = 0;
    for (let i = 0; i < runs; i += 1) {
      const start = performance.now();
      const image = await raster_lines(sale_receipt(order, gym, 'Merci et à bientôt'), { paperMm: 80, rtl: language === 'ar' });
      const bits = to_bits(image);
      job = escpos_job(bits, { drawer: false });
      ms.push(performance.now() - start);
      rows = bits.height;
    }
    return { ms, rows, job: Array.from(job) };
  },
};
