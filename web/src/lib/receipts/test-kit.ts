import type { CashSession, Order, OrderItem } from '@/lib/shop/types';
import { shop_item, shop_order } from '@/testing/shop';
import type { ReceiptGym, ReceiptLine } from './lines';

export const GYM: ReceiptGym = { name: 'Iron Oran', address: '12 rue Larbi Ben M’hidi', city: 'Oran', phone: '0550 12 34 56', currency: 'DZD' };

export function item(fields: Partial<OrderItem> = {}): OrderItem {
  return shop_item({ unit_price: 4500, total: 4500, ...fields });
}

/** Sale #42 of one 4,500 DA item, recorded by Samira on 1 March 2025. */
export function order(fields: Partial<Order> = {}): Order {
  return shop_order({
    id: 'o1',
    created_at: '2025-03-01T09:00:00Z',
    completed_at: '2025-03-01T09:05:00Z',
    recorded_by: { name: 'Samira' },
    items: [item()],
    subtotal: 4500,
    total: 4500,
    amount_paid: 4500,
    ...fields,
  });
}

export function session(fields: Partial<CashSession> = {}): CashSession {
  return {
    id: 's1',
    opened_at: '2025-03-01T07:00:00Z',
    opened_by: { name: 'Samira' },
    opening_float: 5000,
    closed_at: '2025-03-01T21:00:00Z',
    closed_by: { name: 'Karim' },
    expected_cash: 17000,
    counted_cash: 17000,
    difference: 0,
    note: null,
    figures: {
      expected: 17000,
      by_source: [
        { source: 'membership', count: 3, amount: 9000 },
        { source: 'shop', count: 5, amount: 3500 },
      ],
      given_back: 500,
    },
    ...fields,
  };
}

/** The lines as plain strings without the direction marks: "start | end", "---" for a rule, "" for a gap. */
export function plain(lines: ReceiptLine[]): string[] {
  const clean = (s: string) => s.replace(/[\u2066\u2068\u2069\u200e]/g, '').replace(/\u202f|\u00a0/g, ' ');
  return lines.map((line) => {
    if (line.kind === 'text') return clean(line.text);
    if (line.kind === 'pair') return `${clean(line.start)} | ${clean(line.end)}`;
    if (line.kind === 'rule') return '---';
    if (line.kind === 'ruler') return '[ruler]';
    return '';
  });
}
