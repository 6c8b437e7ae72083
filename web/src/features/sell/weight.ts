/** The weight dialog's sums: the grams asked for and whether the shelf holds them. */
import { MAX_GRAMS } from '@/lib/shop/units';
import { read_amount } from './payment';

export type WeightMode = 'weight' | 'amount';

/** Grams from the typed value: grams as typed (rounded), or what the money buys at the price per kg (rounded down). */
export function grams_of(mode: WeightMode, text: string, pricePerKg: number): number {
  const value = read_amount(text);
  if (value === null || !(value > 0)) return 0;
  if (mode === 'weight') return Math.round(value);
  if (!(pricePerKg > 0)) return 0;
  // A hair of tolerance keeps 0.3 kg × 1000 from becoming 299.99999.
  return Math.floor((value * 1000) / pricePerKg + 1e-9);
}

/** What may still go into the cart: the stock less what the cart holds when adding; the unit's limit when stock is not counted. */
export function available_grams(stock: number | null | undefined, held: number, adding: boolean): number {
  if (stock === null || stock === undefined) return MAX_GRAMS;
  return stock - (adding ? held : 0);
}

export function too_much(grams: number, available: number): boolean {
  return grams > Math.min(available, MAX_GRAMS);
}
