/**
 * A stock count being typed: what each input reads, the figures of the
 * summary and the products sent.
 */
import type { Product } from '@/lib/shop/types';
import { is_weighed, line_total, parse_quantity, quantity_input } from '@/lib/shop/units';

export type Counted = Product & { stock: number };

/** Typed counts by product id, as typed. */
export type Counts = Record<string, string>;

/** What the input reads in whole grams or pieces, when it is 0 or more; else null (not counted). */
export function counted_value(product: Product, text: string | undefined): number | null {
  if (text === undefined) return null;
  const value = parse_quantity(text, is_weighed(product));
  return value !== null && value >= 0 ? value : null;
}

/** The count after one more scanned piece; a count that does not read starts from 0. */
export function one_more(product: Product, text: string | undefined): string {
  const now = counted_value(product, text) ?? 0;
  return quantity_input(now + 1, is_weighed(product));
}

export type CountSummary = {
  counted: number;
  all: number;
  /** Counted products whose count differs from the expected stock. */
  off: number;
  /** Sum of the differences of piece products. */
  units: number;
  /** Sum of the differences of weighed products, in grams. */
  grams: number;
  /** Σ line total of (cost price or 0, difference). */
  value: number;
};

export function count_summary(products: readonly Counted[], counts: Counts): CountSummary {
  const summary: CountSummary = { counted: 0, all: products.length, off: 0, units: 0, grams: 0, value: 0 };
  let cents = 0;
  for (const product of products) {
    const counted = counted_value(product, counts[product.id]);
    if (counted === null) continue;
    summary.counted += 1;
    const difference = counted - product.stock;
    if (difference === 0) continue;
    summary.off += 1;
    const weighed = is_weighed(product);
    if (weighed) summary.grams += difference;
    else summary.units += difference;
    cents += Math.round(line_total(product.cost_price ?? 0, difference, weighed) * 100);
  }
  summary.value = cents / 100;
  return summary;
}

/** Every counted product, with or without a difference, as POST stock-count receives it. */
export function count_items(products: readonly Counted[], counts: Counts): { product_id: string; counted: number }[] {
  return products.flatMap((product) => {
    const counted = counted_value(product, counts[product.id]);
    return counted === null ? [] : [{ product_id: product.id, counted }];
  });
}
