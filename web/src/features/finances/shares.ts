import { one_of, type Translate } from '@/lib/i18n';
import { SOURCES, type FinanceSummary } from './api';
import type { ShareRow } from '@/components/finances/shares';

/** A payment source's name; a source the page does not know as the server writes it. */
export function source_label(t: Translate, source: string): string {
  const known = one_of(SOURCES, source);
  return known ? t(`finances.sources.${known}`) : source;
}

/** The source shares: only the sources that had payments, in the server's order. */
export function source_rows(summary: FinanceSummary, label: (source: string) => string): ShareRow[] {
  return summary.by_source
    .filter((row) => row.count > 0)
    .map((row) => ({ key: row.source, label: label(row.source), amount: Number(row.amount) || 0, count: row.count }));
}

/** The method shares, as the server lists them ("—" labels a payment without a method). */
export function method_rows(summary: FinanceSummary, label: (method: string | null) => string): ShareRow[] {
  return summary.by_method.map((row) => ({ key: row.method ?? 'none', label: label(row.method), amount: Number(row.amount) || 0, count: row.count }));
}
