/**
 * Quantities of the shop. A product sold by weight (unit "kg") counts whole
 * grams and is priced per kg; any other product counts whole pieces.
 */
import i18n from 'i18next';
import { app_locale, format_money } from '@/lib/format';
import type { ProductUnit } from './types';

export const DEFAULT_WEIGHTS = [250, 500, 1000] as const;

/** The most one cart line may hold: 100 pieces, or 100 kg in grams. */
export const MAX_PIECES = 100;
export const MAX_GRAMS = 100_000;

export function is_weighed(product: { unit?: ProductUnit | string | null }): boolean {
  return product.unit === 'kg';
}

/** Cents, half away from zero, back to a two-decimal amount. */
function round2(value: number): number {
  return (Math.sign(value) * Math.round(Math.abs(value) * 100 + Number.EPSILON)) / 100;
}

/** A line's money: price × grams ÷ 1000 for a weighed product, price × pieces otherwise, to 2 decimals. */
export function line_total(price: number, quantity: number, weighed: boolean): number {
  return round2(weighed ? (price * quantity) / 1000 : price * quantity);
}

export function max_quantity(weighed: boolean): number {
  return weighed ? MAX_GRAMS : MAX_PIECES;
}

/**
 * A weight for people: kg with up to 3 decimals from 1000 g, whole grams
 * below. `sign`: "+" before positive changes, as shown for stock changes.
 */
export function format_weight(grams: number, options: { sign?: boolean } = {}): string {
  const locale = app_locale();
  const abs = Math.abs(grams);
  const sign = grams < 0 ? '-' : options.sign && grams > 0 ? '+' : '';
  const text =
    abs >= 1000
      ? `${new Intl.NumberFormat(locale, { maximumFractionDigits: 3 }).format(abs / 1000)} ${i18n.t('units.kg')}`
      : `${new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(abs)} ${i18n.t('units.g')}`;
  return sign + text;
}

/** A quantity by its unit: a weight, or the number of pieces. */
export function format_quantity(quantity: number, weighed: boolean, options: { sign?: boolean } = {}): string {
  if (weighed) return format_weight(quantity, options);
  const text = new Intl.NumberFormat(app_locale(), { maximumFractionDigits: 0 }).format(Math.abs(quantity));
  return (quantity < 0 ? '-' : options.sign && quantity > 0 ? '+' : '') + text;
}

/** A price with its unit: "3 000 DA / kg" for a weighed product. */
export function price_label(price: number, currency: string, weighed: boolean): string {
  const money = format_money(price, currency);
  return weighed ? `${money} / ${i18n.t('units.kg')}` : money;
}

/** Kilograms typed by a person ("1,5" or "1.5") in whole grams; null when not a number. */
export function parse_kg(text: string): number | null {
  const cleaned = text.trim().replace(',', '.');
  if (cleaned === '' || !/^[+-]?(\d+\.?\d*|\.\d+)$/.test(cleaned)) return null;
  return Math.round(Number(cleaned) * 1000);
}

/** A typed quantity in the product's unit: grams from kg for a weighed product, whole pieces otherwise. */
export function parse_quantity(text: string, weighed: boolean): number | null {
  if (weighed) return parse_kg(text);
  const cleaned = text.trim();
  return /^[+-]?\d+$/.test(cleaned) ? Number(cleaned) : null;
}

/** A stored quantity as the product's input shows it: kg for a weighed product. */
export function quantity_input(quantity: number | null | undefined, weighed: boolean): string {
  if (quantity === null || quantity === undefined) return '';
  return weighed ? String(quantity / 1000) : String(quantity);
}

/** The grams an amount of money buys of a weighed product (rounded down); 0 without a price or a positive amount. */
export function grams_for_amount(amount: number, price_per_kg: number): number {
  if (!(price_per_kg > 0) || !(amount > 0) || !Number.isFinite(amount)) return 0;
  return Math.floor((amount * 1000) / price_per_kg + 1e-9);
}
