/** The sums of the payment dialog and the sale request they make. */
import type { PaymentMethod } from '@/lib/members';
import type { CartMember, CartTotals } from './cart';

/** A typed amount ("1 500", "12,5"); null when the text is not a number. */
export function read_amount(text: string): number | null {
  const cleaned = text.trim().replace(/\s/g, '').replace(',', '.');
  if (cleaned === '' || !/^[+-]?(\d+\.?\d*|\.\d+)$/.test(cleaned)) return null;
  return Number(cleaned);
}

const QUICK_STEPS = [100, 500, 1000, 2000, 5000];

/** The notes a customer is likely to hand over for `due`: the amount itself, then the next round sums. */
export function quick_amounts(due: number): number[] {
  if (!(due > 0)) return [];
  const amounts = new Set<number>([due]);
  for (const step of QUICK_STEPS) amounts.add((Math.floor(due / step) + 1) * step);
  return [...amounts].sort((a, b) => a - b).slice(0, 5);
}

/** The money off for a percentage of the subtotal, 100 % at most, to the whole unit. */
export function percent_discount(subtotal: number, percent: number): number {
  if (!Number.isFinite(percent) || percent <= 0) return 0;
  return Math.round((subtotal * Math.min(percent, 100)) / 100);
}

export type Settlement = {
  /** What is paid now. */
  paid: number;
  /** Left as the member's debt. */
  rest: number;
  /** Cash handed over, when typed. */
  received: number | null;
  change: number;
  missing: number;
};

/**
 * What is paid now and what is left: with a member, the typed amount (the
 * whole total when empty; not a number counts as 0); without one, the total.
 */
export function settle(total: number, member: boolean, paidText: string, cash: boolean, receivedText: string): Settlement {
  let paid = total;
  if (member && paidText.trim() !== '') paid = Math.max(0, Math.min(read_amount(paidText) ?? 0, total));
  const rest = Math.max(0, total - paid);
  const received = cash && receivedText.trim() !== '' ? (read_amount(receivedText) ?? 0) : null;
  return {
    paid,
    rest,
    received,
    change: received === null ? 0 : Math.max(0, received - paid),
    missing: received === null ? 0 : Math.max(0, paid - received),
  };
}

export type SaleRequest = {
  items: { product_id: string; quantity: number; unit_price?: number }[];
  discount: number | null;
  gym_member_id: string | null;
  amount_paid: number | null;
  payment_method: PaymentMethod;
  cash_received: number | null;
  note: string | null;
};

export type SaleChoices = {
  member: CartMember | null;
  method: PaymentMethod;
  paidText: string;
  receivedText: string;
  note: string;
};

/** The sale request: only sold lines; `amount_paid` only for a member with a typed amount; `cash_received` only for typed cash. */
export function sale_request(totals: CartTotals, choices: SaleChoices): SaleRequest {
  const cash = choices.method === 'cash';
  const money = settle(totals.total, choices.member !== null, choices.paidText, cash, choices.receivedText);
  return {
    items: totals.lines.map(({ line }) =>
      line.unitPrice === undefined
        ? { product_id: line.productId, quantity: line.quantity }
        : { product_id: line.productId, quantity: line.quantity, unit_price: line.unitPrice },
    ),
    discount: totals.discount > 0 ? totals.discount : null,
    gym_member_id: choices.member?.id ?? null,
    amount_paid: choices.member && choices.paidText.trim() !== '' ? money.paid : null,
    payment_method: choices.method,
    cash_received: money.received,
    note: choices.note.trim() || null,
  };
}
