import type { Order, OrderItem, Product } from '@/lib/shop/types';

/** One 1,000 DA tub of whey, nothing given back. */
export function shop_item(patch: Partial<OrderItem> = {}): OrderItem {
  return { id: 'i1', product_id: 'p1', name: 'Whey 1 kg', quantity: 1, unit: 'piece', unit_price: 1000, total: 1000, refunded_quantity: 0, ...patch };
}

/** Sale #42 at the desk: one 1,000 DA item paid in cash by a walk-in, recorded by Samia. */
export function shop_order(patch: Partial<Order> = {}): Order {
  return {
    id: 'o42',
    number: 42,
    source: 'desk',
    status: 'completed',
    created_at: '2026-12-16T09:00:00Z',
    completed_at: '2026-12-16T09:05:00Z',
    canceled_at: null,
    recorded_by: { name: 'Samia' },
    member: null,
    items: [shop_item()],
    subtotal: 1000,
    discount: 0,
    total: 1000,
    amount_paid: 1000,
    payment_method: 'cash',
    cash_received: null,
    refunded_amount: 0,
    note: null,
    cancel_reason: null,
    ...patch,
  };
}

/** A product on the shelf, stock not counted. */
export function product(patch: Partial<Product> = {}): Product {
  return {
    id: 'p1',
    name: 'Whey protein 2 kg',
    sku: null,
    category: 'supplements',
    unit: 'piece',
    weight_presets: [],
    price: 1200,
    cost_price: null,
    stock: null,
    low_stock_at: null,
    low_stock: false,
    expires_on: null,
    description: null,
    is_active: true,
    image: null,
    ...patch,
  };
}
