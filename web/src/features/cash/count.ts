import { format_money } from '@/lib/format';

/** The dinar's banknotes and coins counted one by one at closing, largest first. */
export const CASH_NOTES = [2000, 1000, 500, 200, 100, 50, 20, 10, 5] as const;

/** How many of each banknote or coin was typed, as typed (digits only, '' when untouched). */
export type NoteCounts = Record<number, string>;

/** Keeps only the digits of what was typed in a count field. */
export const count_digits = (text: string): string => text.replace(/\D/g, '');

/** The cash counted banknote by banknote: Σ value × count. */
export function notes_total(counts: NoteCounts): number {
  return CASH_NOTES.reduce((sum, value) => sum + value * (Number(counts[value] || 0) || 0), 0);
}

export type CountState = { by_notes: boolean; counts: NoteCounts; amount: string };

/**
 * Whether the drawer can be closed with this count: counting by notes, once
 * the total is above 0 or a field holds a digit (a drawer counted empty is a
 * count too); otherwise once the amount field holds something.
 */
export function can_close(count: CountState): boolean {
  if (count.by_notes) return notes_total(count.counts) > 0 || CASH_NOTES.some((value) => /\d/.test(count.counts[value] ?? ''));
  return count.amount.trim() !== '';
}

/** The amount sent as counted: the notes' total, or the typed amount (0 when empty). */
export function counted_cash(count: CountState): number {
  if (count.by_notes) return notes_total(count.counts);
  return Number(count.amount.trim() || 0) || 0;
}

export type DifferenceKind = 'balanced' | 'short' | 'over';

/** Below one cent either way the drawer is balanced; the server's rounding is not a shortage. */
export function difference_kind(difference: number | null | undefined): DifferenceKind {
  const d = Number(difference ?? 0) || 0;
  if (Math.abs(d) < 0.01) return 'balanced';
  return d < 0 ? 'short' : 'over';
}

/** A difference with its sign: "+200 DA" above 0, "-150 DA" below. */
export function signed_money(amount: number, currency: string): string {
  const shown = format_money(amount, currency);
  return amount > 0 && !shown.startsWith('+') ? `+${shown}` : shown;
}
