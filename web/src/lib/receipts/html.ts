/**
 * The receipt as a small HTML page for the system print dialog, printed from
 * an invisible frame. The frame runs no script: its page only shows text.
 */
import type { ReceiptLine } from './lines';
import { RECEIPT_FONT_FAMILY } from './raster';
import type { PaperWidth } from './settings';

/** Escapes a text for HTML content and attribute values. */
export function escape_html(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

/** No script, no fetch: only the page's own inline styles. */
export const PRINT_FRAME_POLICY = "default-src 'none'; style-src 'unsafe-inline'";
export const PRINT_FRAME_SANDBOX = 'allow-same-origin allow-modals';

function line_html(line: ReceiptLine): string {
  switch (line.kind) {
    case 'gap':
      return '<div class="gap"></div>';
    case 'rule':
      return '<div class="rule"></div>';
    case 'ruler':
      return '<div class="ruler"></div>';
    case 'text': {
      const classes = ['t', line.size, line.bold && 'b', line.center && 'c'].filter(Boolean).join(' ');
      return `<div class="${classes}">${escape_html(line.text)}</div>`;
    }
    case 'pair': {
      const classes = ['pair', line.size, line.bold && 'b'].filter(Boolean).join(' ');
      return `<div class="${classes}"><span class="s">${escape_html(line.start)}</span><span class="e">${escape_html(line.end)}</span></div>`;
    }
  }
}

export function html_receipt(lines: ReceiptLine[], { paperMm, rtl }: { paperMm: PaperWidth; rtl: boolean }): string {
  const body_mm = paperMm === 58 ? 48 : 72;
  const style = [
    `@page { size: ${paperMm}mm auto; margin: 2mm; }`,
    'html, body { margin: 0; padding: 0; background: #fff; }',
    `body { width: ${body_mm}mm; font-family: ${RECEIPT_FONT_FAMILY}; color: #000; line-height: 1.35; }`,
    '.sm { font-size: 11px; } .md { font-size: 13px; } .lg { font-size: 17px; }',
    '.b { font-weight: 700; } .c { text-align: center; }',
    '.t { white-space: pre-wrap; overflow-wrap: anywhere; }',
    '.gap { height: 8px; }',
    '.rule { border-top: 1px dashed #000; margin: 6px 0; }',
    '.ruler { height: 12px; border: 2px solid #000; border-bottom: 0; }',
    '.pair { display: flex; justify-content: space-between; gap: 8px; }',
    '.pair .s { min-width: 0; overflow-wrap: anywhere; white-space: pre-wrap; }',
    '.pair .e { white-space: nowrap; }',
  ].join('\n');
  return [
    '<!doctype html>',
    `<html dir="${rtl ? 'rtl' : 'ltr'}">`,
    '<head>',
    '<meta charset="utf-8">',
    `<meta http-equiv="Content-Security-Policy" content="${PRINT_FRAME_POLICY}">`,
    '<title>Tarvo receipt</title>',
    `<style>${style}</style>`,
    '</head>',
    `<body>${lines.map(line_html).join('')}</body>`,
    '</html>',
  ].join('\n');
}

/** How long the frame stays after its print dialog opened. */
const REMOVE_AFTER_MS = 1000;

/** Puts the page into an invisible sandboxed frame and opens its print dialog once it loaded. */
export function print_html(html: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', PRINT_FRAME_SANDBOX);
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    frame.title = 'Tarvo receipt';
    Object.assign(frame.style, { position: 'fixed', right: '0', bottom: '0', width: '0', height: '0', border: '0', opacity: '0', pointerEvents: 'none' });
    frame.addEventListener(
      'load',
      () => {
        setTimeout(() => frame.remove(), REMOVE_AFTER_MS);
        try {
          const view = frame.contentWindow;
          if (!view) throw new Error('print frame unavailable');
          view.focus();
          view.print();
          resolve();
        } catch (error) {
          reject(error instanceof Error ? error : new Error(String(error)));
        }
      },
      { once: true },
    );
    frame.srcdoc = html;
    document.body.appendChild(frame);
  });
}
