/**
 * The stock figures of the products page, its filters, and the manual
 * adjustment's arithmetic.
 */
import { is_weighed, line_total, parse_quantity } from '@/lib/shop/units';
import type { Product } from '@/lib/shop/types';
import { ADJUST_REASONS, is_expiring, is_tracked } from '@/lib/products/catalog';

const round2 = (value: number) => Math.round(value * 100) / 100;

/** Active and with its stock counted: what the stock figures are taken over. */
export function is_stock_tracked(product: Product): product is Product & { stock: number } {
  return product.is_active && is_tracked(product);
}

const is_low = (product: Product) => is_stock_tracked(product) && Boolean(product.low_stock) && product.stock !== 0;
const is_out = (product: Product) => is_stock_tracked(product) && product.stock === 0;

export type StockFigures = {
  products: number;
  units: number;
  grams: number;
  valueAtCost: number;
  valueAtPrice: number;
  low: number;
  out: number;
  expiring: number;
};

export function stock_figures(products: readonly Product[], now: Date = new Date()): StockFigures {
  const figures: StockFigures = { products: 0, units: 0, grams: 0, valueAtCost: 0, valueAtPrice: 0, low: 0, out: 0, expiring: 0 };
  for (const product of products) {
    if (!product.is_active) continue;
    figures.products += 1;
    if (!is_stock_tracked(product)) continue;
    const weighed = is_weighed(product);
    if (weighed) figures.grams += product.stock;
    else figures.units += product.stock;
    figures.valueAtCost += line_total(product.cost_price ?? 0, product.stock, weighed);
    figures.valueAtPrice += line_total(product.price, product.stock, weighed);
    if (is_low(product)) figures.low += 1;
    if (is_out(product)) figures.out += 1;
    if (is_expiring(product, now)) figures.expiring += 1;
  }
  figures.valueAtCost = round2(figures.valueAtCost);
  figures.valueAtPrice = round2(figures.valueAtPrice);
  return figures;
}

export const PRODUCT_FILTERS = ['all', 'low', 'out', 'expiring', 'hidden'] as const;
export type ProductFilter = (typeof PRODUCT_FILTERS)[number];

export function matches_filter(product: Product, filter: ProductFilter, now: Date = new Date()): boolean {
  switch (filter) {
    case 'all':
      return true;
    case 'low':
      return is_low(product);
    case 'out':
      return is_out(product);
    case 'expiring':
      return is_stock_tracked(product) && is_expiring(product, now);
    case 'hidden':
      return !product.is_active;
  }
}

export function filter_counts(products: readonly Product[], now: Date = new Date()): Record<ProductFilter, number> {
  const counts = { all: 0, low: 0, out: 0, expiring: 0, hidden: 0 };
  for (const product of products) for (const filter of PRODUCT_FILTERS) if (matches_filter(product, filter, now)) counts[filter] += 1;
  return counts;
}

export type AdjustDirection = 'in' | 'out';

export function default_reason(direction: AdjustDirection): (typeof ADJUST_REASONS)[AdjustDirection][number] {
  return direction === 'in' ? 'purchase' : 'damaged';
}

export type AdjustPlan = {
  /** The typed quantity (grams for a weighed product), null when it isn't a whole number above 0. */
  quantity: number | null;
  /** Signed: + when adding, − when removing. */
  change: number;
  after: number;
  /** A removal of more than is in stock: refused. */
  beyondStock: boolean;
  valid: boolean;
};

/** What an adjustment would do to the product's counted stock. */
export function adjust_plan(product: Product, direction: AdjustDirection, text: string): AdjustPlan {
  const stock = product.stock ?? 0;
  const parsed = parse_quantity(text, is_weighed(product));
  const quantity = parsed !== null && Number.isInteger(parsed) && parsed > 0 ? parsed : null;
  const change = quantity === null ? 0 : direction === 'in' ? quantity : -quantity;
  const beyondStock = stock + change < 0;
  return { quantity, change, after: Math.max(0, stock + change), beyondStock, valid: quantity !== null && !beyondStock };
}
