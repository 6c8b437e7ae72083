import { list_receipt_printers, PRINTER_PROBLEMS, receipt_settings } from '@/lib/receipts';
import { error_text } from '@/lib/errors';
import i18n, { one_of } from '@/lib/i18n';
import { open_settings } from '@/lib/diag';
import type { CheckResult } from '../types';

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);

/** The receipt printer of direct printing: is it there and ready. */
export async function printer_checks(): Promise<CheckResult[]> {
  const settings = receipt_settings.get();
  const name = settings.printer.trim();
  if (settings.mode !== 'direct' || !name) return [];
  const base = { id: 'printer', title: t('troubleshoot.printer.title', { name }) };
  let printers;
  try {
    printers = await list_receipt_printers();
  } catch (error) {
    return [{ ...base, level: 'info', message: t('troubleshoot.printer.unknown', { name }), detail: error_text(error) }];
  }
  const found = printers.find((printer) => printer.name === settings.printer || printer.name.trim() === name);
  if (!found) {
    return [
      {
        ...base,
        level: 'problem',
        message: t('troubleshoot.printer.missing', { name }),
        steps: [t('troubleshoot.printer.stepPlug'), t('troubleshoot.printer.stepPick')],
        actions: [open_settings('printers')],
      },
    ];
  }
  const problem = one_of(PRINTER_PROBLEMS, found.problem);
  if (problem) {
    return [
      {
        ...base,
        level: 'problem',
        message: t(`troubleshoot.printer.${problem}`, { name }),
        steps: [t('troubleshoot.printer.stepPlug')],
        actions: [open_settings('printers')],
      },
    ];
  }
  return [{ ...base, level: 'ok', message: t('troubleshoot.printer.ok', { name }) }];
}
