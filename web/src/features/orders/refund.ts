import type { Order, OrderItem } from '@/lib/shop/types';
import { is_weighed, line_total } from '@/lib/shop/units';

/** Chosen quantities by item id: pieces, or grams of a weighed item. */
export type RefundChoice = Record<string, number>;

/** What of the item can still come back: its quantity less what was already returned. */
export function left_to_return(item: OrderItem): number {
  return Math.max(0, item.quantity - (Number(item.refunded_quantity) || 0));
}

/** The items that still have something to return. */
export function returnable_items(order: Order): OrderItem[] {
  return order.items.filter((item) => left_to_return(item) > 0);
}

/** A chosen quantity held between 0 and what is left of the item, in whole units. */
export function held_quantity(item: OrderItem, wanted: number): number {
  if (!Number.isFinite(wanted)) return 0;
  return Math.min(left_to_return(item), Math.max(0, Math.floor(wanted)));
}

/** Everything that is left of every item. */
export function choose_everything(order: Order): RefundChoice {
  return Object.fromEntries(returnable_items(order).map((item) => [item.id, left_to_return(item)]));
}

/**
 * What the chosen items are worth back: their line totals at the price sold,
 * scaled by the sale's discount (total ÷ subtotal), to the nearest whole
 * amount. The subtotal is the total when the order has none; a sale of 0 is
 * worth 0 back.
 */
export function refund_value(order: Order, choice: RefundChoice): number {
  const subtotal = Number(order.subtotal) || Number(order.total) || 0;
  if (subtotal <= 0) return 0;
  const lines = order.items.reduce((sum, item) => sum + line_total(item.unit_price, choice[item.id] ?? 0, is_weighed(item)), 0);
  return Math.round((lines * order.total) / subtotal);
}

/** The items of the request: only those with a quantity chosen. */
export function refund_items(order: Order, choice: RefundChoice): { item_id: string; quantity: number }[] {
  return order.items.filter((item) => (choice[item.id] ?? 0) > 0).map((item) => ({ item_id: item.id, quantity: choice[item.id] }));
}

/** The refund badge of a sale: "all" once the refunds reach its total, "part" for less, null without any. */
export function refund_state(order: Order): 'all' | 'part' | null {
  const refunded = Number(order.refunded_amount) || 0;
  if (refunded <= 0) return null;
  return refunded >= order.total ? 'all' : 'part';
}

/** Something can still be given back: the refunds are below the sale's total. */
export function can_refund(order: Order): boolean {
  return (Number(order.refunded_amount) || 0) < order.total;
}
