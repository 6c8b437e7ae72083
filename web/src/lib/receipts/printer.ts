/**
 * Printing receipts: raw ESC/POS on the receipt printer in the desktop
 * program, or the system print dialog; opening the cash drawer; the PC's
 * printers with the receipt printers first.
 */
import i18n from 'i18next';
import { is_desktop, shell_invoke } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { current_language, one_of } from '@/lib/i18n';
import { escpos_job } from './escpos';
import { html_receipt, print_html } from './html';
import type { ReceiptLine } from './lines';
import { raster_lines, to_bits } from './raster';
import { effective_mode, receipt_settings, type ReceiptSettings } from './settings';

/** What the printer reports after a job was handed over, each with its text. */
export const PRINTER_PROBLEMS = ['paper_out', 'paused', 'offline'] as const;
export type PrinterProblem = (typeof PRINTER_PROBLEMS)[number];

export type ReceiptPrinter = {
  name: string;
  driver: string;
  port: string;
  isDefault: boolean;
  isVirtual: boolean;
  problem: PrinterProblem | string | null;
};

export const PRINT_JOB_NAME = 'Tarvo receipt';

/** Names and drivers of thermal receipt printers, tested on "name driver". */
export const RECEIPT_PRINTER_PATTERN =
  /thermal|receipt|\bpos\b|pos[- ]?\d|xprinter|\bxp-?\d|\btm-?[tmup]\d|tsp\d|star |bixolon|\bsrp-|citizen|\bct-s|rongta|\brp\d{2,3}|gprinter|\bgp-|hprt|sunmi|zjiang|\bzj-|munbyn|80 ?mm|58 ?mm|text only/i;

export function is_receipt_printer(printer: Pick<ReceiptPrinter, 'name' | 'driver'>): boolean {
  return RECEIPT_PRINTER_PATTERN.test(`${printer.name} ${printer.driver ?? ''}`);
}

/** Without the virtual printers (PDF, XPS, fax…); receipt printers first, then by name. */
export function sort_receipt_printers(list: ReceiptPrinter[]): ReceiptPrinter[] {
  return list
    .filter((printer) => !printer.isVirtual)
    .map((printer) => ({ printer, receipt: is_receipt_printer(printer) }))
    .sort((a, b) => Number(b.receipt) - Number(a.receipt) || a.printer.name.localeCompare(b.printer.name))
    .map(({ printer }) => printer);
}

/** The PC's printers in the desktop program; none in a browser. */
export async function list_receipt_printers(): Promise<ReceiptPrinter[]> {
  if (!is_desktop) return [];
  const list = await shell_invoke<ReceiptPrinter[] | null>('list_printers');
  return Array.isArray(list) ? list : [];
}

const t = (key: string, options?: Record<string, unknown>) => i18n.t(key, options) as string;

/** The translated text of a printer problem code; a code without a text as it is. */
export function printer_problem_text(code: string): string {
  const problem = one_of(PRINTER_PROBLEMS, code);
  return problem ? t(`printer.problem.${problem}`) : code;
}

function rtl(): boolean {
  return current_language() === 'ar';
}

/** Hands a job to the printer; answers the problem it reports. Rejects with the shell's reason. */
async function send_raw(printer: string, data: Uint8Array): Promise<string | null> {
  let answer: { problem?: string | null } | null;
  try {
    answer = await shell_invoke<{ problem?: string | null } | null>('print_raw', { printer, jobName: PRINT_JOB_NAME, data: Array.from(data) });
  } catch (error) {
    throw new Error(error_text(error), { cause: error });
  }
  return answer?.problem ?? null;
}

async function raw_receipt(settings: ReceiptSettings, lines: ReceiptLine[] | null, drawer: boolean): Promise<string | null> {
  const raster = lines ? to_bits(await raster_lines(lines, { paperMm: settings.paperMm, rtl: rtl() })) : null;
  return send_raw(settings.printer, escpos_job(raster, { drawer }));
}

function dialog_receipt(settings: ReceiptSettings, lines: ReceiptLine[]): Promise<void> {
  return print_html(html_receipt(lines, { paperMm: settings.paperMm, rtl: rtl() }));
}

function failed(error: unknown): Error {
  return new Error(error_text(error));
}

/**
 * Prints a receipt on request (also with receipts off): on the receipt
 * printer in direct mode, answering the problem it reports, else through the
 * print dialog. Fails with a translated message.
 */
export async function print_receipt(lines: ReceiptLine[], { openDrawer = false }: { openDrawer?: boolean } = {}): Promise<string | null> {
  const settings = receipt_settings.get();
  if (effective_mode(settings) === 'direct') {
    if (!settings.printer) throw new Error(t('printer.notSet'));
    try {
      return await raw_receipt(settings, lines, openDrawer && settings.drawer);
    } catch (error) {
      throw failed(error);
    }
  }
  try {
    await dialog_receipt(settings, lines);
  } catch (error) {
    throw failed(error);
  }
  return null;
}

/**
 * The print after a sale, as the settings ask: the receipt and, for a cash
 * sale, the drawer. Answers a warning to show, or null; never fails, since
 * the sale is already saved.
 */
export async function print_after_sale(lines: ReceiptLine[], cashSale: boolean): Promise<string | null> {
  try {
    const settings = receipt_settings.get();
    const mode = effective_mode(settings);
    if (mode === 'direct' && settings.printer) {
      const drawer = cashSale && settings.drawer;
      if (!settings.autoPrint && !drawer) return null;
      const problem = await raw_receipt(settings, settings.autoPrint ? lines : null, drawer);
      return problem ? printer_problem_text(problem) : null;
    }
    if (mode !== 'off' && settings.autoPrint) await dialog_receipt(settings, lines);
    return null;
  } catch (error) {
    return t('printer.failedAfterSale', { reason: error_text(error) });
  }
}

/** Opens the cash drawer through the receipt printer; answers the problem it reports. */
export async function open_cash_drawer(): Promise<string | null> {
  const settings = receipt_settings.get();
  if (!settings.printer) throw new Error(t('printer.notSet'));
  try {
    return await send_raw(settings.printer, escpos_job(null, { drawer: true }));
  } catch (error) {
    throw failed(error);
  }
}
