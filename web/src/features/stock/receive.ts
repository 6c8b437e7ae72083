/**
 * A delivery being typed: its lines, the rule that lets it be sent, the
 * supplier the typed name means and the body the server receives.
 */
import type { Product } from '@/lib/shop/types';
import { is_weighed, line_total, parse_quantity, quantity_input } from '@/lib/shop/units';
import type { Supplier } from './api';

export type ReceiveLine = {
  product: Product;
  /** As typed: kg for a weighed product, pieces otherwise. */
  quantity: string;
  /** As typed, per kg for a weighed product; empty for no cost. */
  unit_cost: string;
  /** "YYYY-MM-DD" or empty. */
  expires_on: string;
};

/** The line's quantity in whole grams or pieces, when it reads as more than 0; else null. */
export function line_quantity(line: Pick<ReceiveLine, 'product' | 'quantity'>): number | null {
  const quantity = parse_quantity(line.quantity, is_weighed(line.product));
  return quantity !== null && quantity > 0 ? quantity : null;
}

/** A typed cost (≥ 0, "," or "." for decimals); null when empty or unreadable. */
export function parse_cost(text: string): number | null {
  const cleaned = text.trim().replace(',', '.');
  if (cleaned === '') return null;
  const value = Number(cleaned);
  return Number.isFinite(value) && value >= 0 ? value : null;
}

/**
 * The cost as sent: any number typed, so that a cost below 0 is refused by
 * the server with its reason instead of being dropped here; null when empty.
 */
function typed_cost(text: string): number | null {
  const cleaned = text.trim().replace(',', '.');
  const value = Number(cleaned);
  return cleaned === '' || !Number.isFinite(value) ? null : value;
}

/** The line's money (unit cost by the line total rule), when both its cost and its quantity read. */
export function receive_line_total(line: ReceiveLine): number | null {
  const cost = parse_cost(line.unit_cost);
  const quantity = line_quantity(line);
  if (cost === null || quantity === null) return null;
  return line_total(cost, quantity, is_weighed(line.product));
}

/** The delivery's cost: the sum of the lines that have one. */
export function receive_total(lines: readonly ReceiveLine[]): number {
  const cents = lines.reduce((sum, line) => sum + Math.round((receive_line_total(line) ?? 0) * 100), 0);
  return cents / 100;
}

/**
 * One more of the product: a new line (1 piece or 1 kg at the product's cost
 * price, no expiry), or 1 more on its line. A quantity that does not read
 * counts as 0.
 */
export function add_to_lines(lines: readonly ReceiveLine[], product: Product): ReceiveLine[] {
  const index = lines.findIndex((line) => line.product.id === product.id);
  if (index < 0) {
    const cost = product.cost_price;
    return [...lines, { product, quantity: '1', unit_cost: cost === null || cost === undefined ? '' : String(cost), expires_on: '' }];
  }
  const weighed = is_weighed(product);
  const now = Math.max(0, parse_quantity(lines[index].quantity, weighed) ?? 0);
  const next = quantity_input(now + (weighed ? 1000 : 1), weighed);
  return lines.map((line, i) => (i === index ? { ...line, quantity: next } : line));
}

/** "Receive goods" can be pressed: at least one line, and every quantity reads as more than 0. */
export function can_receive(lines: readonly ReceiveLine[]): boolean {
  return lines.length > 0 && lines.every((line) => line_quantity(line) !== null);
}

/** A known supplier of the typed name (trimmed, any case), else the new name (trimmed, or null). */
export function supplier_choice(suppliers: readonly Pick<Supplier, 'id' | 'name'>[], typed: string): { supplier_id: string | null; supplier_name: string | null } {
  const name = typed.trim();
  if (!name) return { supplier_id: null, supplier_name: null };
  const needle = name.toLowerCase();
  const known = suppliers.find((supplier) => supplier.name.trim().toLowerCase() === needle);
  return known ? { supplier_id: known.id, supplier_name: null } : { supplier_id: null, supplier_name: name };
}

export type PurchaseBody = {
  supplier_id: string | null;
  supplier_name: string | null;
  note: string | null;
  items: { product_id: string; quantity: number; unit_cost: number | null; expires_on: string | null }[];
};

/** What POST purchases receives; call only when `can_receive`. */
export function purchase_body(lines: readonly ReceiveLine[], supplier: string, suppliers: readonly Supplier[], note: string): PurchaseBody {
  return {
    ...supplier_choice(suppliers, supplier),
    note: note.trim() || null,
    items: lines.map((line) => ({
      product_id: line.product.id,
      quantity: line_quantity(line) ?? 0,
      unit_cost: typed_cost(line.unit_cost),
      expires_on: line.expires_on || null,
    })),
  };
}
