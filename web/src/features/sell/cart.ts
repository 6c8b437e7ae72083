/**
 * The till's cart: one per gym, kept in memory for the life of the page, so
 * that leaving the sell page and coming back finds the cart as it was.
 */
import { useSyncExternalStore } from 'react';
import type { Translate } from '@/lib/i18n';
import { is_weighed, line_total, max_quantity } from '@/lib/shop/units';
import type { Order, Product } from '@/lib/shop/types';

export type CartLine = {
  productId: string;
  quantity: number;
  /** Present only when the line is sold at another price than the catalogue's. */
  unitPrice?: number;
};

export type CartMember = { id: string; name: string; photo: string | null; number: number | null };

export type LastSale = { order: Order; change: number };

/** The idempotency key of a checkout, kept with the exact request it was made for. */
export type CheckoutKey = { body: string; key: string };

export type Cart = {
  lines: CartLine[];
  discount: number;
  member: CartMember | null;
  last: LastSale | null;
  checkout: CheckoutKey | null;
};

const EMPTY: Cart = { lines: [], discount: 0, member: null, last: null, checkout: null };

const carts = new Map<string, Cart>();
const listeners = new Set<() => void>();

export function get_cart(gymId: string): Cart {
  return carts.get(gymId) ?? EMPTY;
}

function set_cart(gymId: string, next: Cart) {
  carts.set(gymId, next);
  for (const listener of [...listeners]) listener();
}

function update(gymId: string, change: (cart: Cart) => Cart) {
  set_cart(gymId, change(get_cart(gymId)));
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function use_cart(gymId: string): Cart {
  return useSyncExternalStore(
    subscribe,
    () => get_cart(gymId),
    () => get_cart(gymId),
  );
}

/** Forgets every gym's cart (the tests start each case from empty carts). */
export function reset_carts(): void {
  carts.clear();
  for (const listener of [...listeners]) listener();
}

/** The most a line of this product may hold: the unit's limit, and the stock when it is counted. */
export function line_limit(product: Product): number {
  const limit = max_quantity(is_weighed(product));
  return product.stock === null || product.stock === undefined ? limit : Math.max(0, Math.min(limit, product.stock));
}

export function held_quantity(cart: Cart, productId: string): number {
  return cart.lines.find((line) => line.productId === productId)?.quantity ?? 0;
}

/**
 * Sets a line's quantity within the limits; 0 removes the line. Answers
 * whether the wished quantity was allowed (false: it was cut to the limit).
 */
export function set_quantity(gymId: string, product: Product, quantity: number): boolean {
  const wished = Math.max(0, Math.round(quantity));
  const allowed = Math.min(wished, line_limit(product));
  update(gymId, (cart) => {
    const exists = cart.lines.some((line) => line.productId === product.id);
    const grows = allowed > held_quantity(cart, product.id);
    let lines: CartLine[];
    if (allowed === 0) lines = cart.lines.filter((line) => line.productId !== product.id);
    else if (exists) lines = cart.lines.map((line) => (line.productId === product.id ? { ...line, quantity: allowed } : line));
    else lines = [...cart.lines, { productId: product.id, quantity: allowed }];
    return { ...cart, lines, last: grows ? null : cart.last };
  });
  return allowed === wished;
}

/** Adds pieces (or grams) to the product's line; false when the limits refused part of it. */
export function add_quantity(gymId: string, product: Product, quantity: number): boolean {
  const held = held_quantity(get_cart(gymId), product.id);
  if (held + quantity > line_limit(product)) {
    if (held < line_limit(product)) set_quantity(gymId, product, line_limit(product));
    return false;
  }
  set_quantity(gymId, product, held + quantity);
  return true;
}

/** A line's own price; the catalogue price (or none) sells it at the catalogue's again. */
export function set_line_price(gymId: string, product: Product, price: number | null) {
  update(gymId, (cart) => ({
    ...cart,
    lines: cart.lines.map((line) => {
      if (line.productId !== product.id) return line;
      const { unitPrice: _dropped, ...rest } = line;
      return price === null || price === product.price ? rest : { ...rest, unitPrice: price };
    }),
  }));
}

export function remove_line(gymId: string, productId: string) {
  update(gymId, (cart) => ({ ...cart, lines: cart.lines.filter((line) => line.productId !== productId) }));
}

export function set_discount(gymId: string, discount: number) {
  update(gymId, (cart) => ({ ...cart, discount: Number.isFinite(discount) ? Math.max(0, discount) : 0 }));
}

export function set_member(gymId: string, member: CartMember | null) {
  update(gymId, (cart) => ({ ...cart, member }));
}

/** Empties lines, discount and member. */
export function clear_cart(gymId: string) {
  update(gymId, (cart) => ({ ...EMPTY, last: cart.last }));
}

/** After a recorded sale: an empty cart that remembers the sale and the change given. */
export function finish_sale(gymId: string, last: LastSale) {
  set_cart(gymId, { ...EMPTY, last });
}

/**
 * The idempotency key for this exact request: the kept one while the request
 * is unchanged (a retry after a time-out is then answered from the server's
 * record, not sold twice), a new one as soon as anything in it changed.
 */
export function checkout_key(gymId: string, body: unknown, new_key: () => string): string {
  const text = JSON.stringify(body);
  const kept = get_cart(gymId).checkout;
  if (kept && kept.body === text) return kept.key;
  const key = new_key();
  update(gymId, (cart) => ({ ...cart, checkout: { body: text, key } }));
  return key;
}

/** Cents, half away from zero. */
export function round_money(value: number): number {
  return (Math.sign(value) * Math.round(Math.abs(value) * 100 + Number.EPSILON)) / 100;
}

export type PricedLine = { line: CartLine; product: Product; price: number; total: number; repriced: boolean };

export type CartTotals = {
  /** The lines that are sold: their product still exists and is active. */
  lines: PricedLine[];
  subtotal: number;
  /** The discount as applied: never above the subtotal. */
  discount: number;
  total: number;
  /** Pieces summed, a weighed line counting 1. */
  count: number;
};

/** "1 product · 2 items": the products and the pieces, each counted in its own plural form. */
export function cart_summary(t: Translate, totals: CartTotals): string {
  return `${t('stock.linesCount', { count: totals.lines.length })} · ${t('shop.itemsCount', { count: totals.count })}`;
}

export function cart_totals(cart: Pick<Cart, 'lines' | 'discount'>, products: readonly Product[]): CartTotals {
  const by_id = new Map(products.map((product) => [product.id, product]));
  const lines: PricedLine[] = [];
  for (const line of cart.lines) {
    const product = by_id.get(line.productId);
    if (!product || !product.is_active) continue;
    const price = line.unitPrice ?? product.price;
    lines.push({ line, product, price, total: line_total(price, line.quantity, is_weighed(product)), repriced: line.unitPrice !== undefined });
  }
  const subtotal = round_money(lines.reduce((sum, priced) => sum + priced.total, 0));
  const discount = Math.min(Math.max(0, cart.discount), subtotal);
  return {
    lines,
    subtotal,
    discount,
    total: round_money(subtotal - discount),
    count: lines.reduce((sum, priced) => sum + (is_weighed(priced.product) ? 1 : priced.line.quantity), 0),
  };
}
