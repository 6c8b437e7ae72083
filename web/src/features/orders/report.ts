import type { ShareRow } from '@/components/finances';
import type { ShopReport } from './api';

const NONE = '—';

// The name is isolated in its own writing direction: an Arabic name keeps its
// place before " · 8" in a French page, and a Latin one in the Arabic page.
const FSI = '\u2068';
const PDI = '\u2069';

/** "Who sold": one row per staff member ("name · sales"), its revenue against the period's revenue. */
export function staff_rows(report: ShopReport): ShareRow[] {
  return report.by_staff.map((row, index) => ({
    key: `${index}-${row.name}`,
    label: `${FSI}${row.name}${PDI} · ${row.sales}`,
    amount: row.revenue,
    count: row.sales,
  }));
}

/** "How it was paid": one row per method, against the sum of the methods. */
export function method_share_rows(report: ShopReport, label: (method: string) => string): { rows: ShareRow[]; total: number } {
  const rows = report.by_method.map((row) => ({
    key: row.method ?? '-',
    label: row.method ? label(row.method) : NONE,
    amount: row.amount,
    count: row.count,
  }));
  return { rows, total: rows.reduce((sum, row) => sum + (Number(row.amount) || 0), 0) };
}
