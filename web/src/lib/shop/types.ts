/**
 * The shop's records as the gym server answers them. Quantities of a product
 * sold by weight (`unit` "kg") are whole grams and its prices are per kg.
 */

export type ProductUnit = 'piece' | 'kg';

export const PRODUCT_CATEGORIES = ['supplements', 'drinks', 'snacks', 'apparel', 'accessories', 'other'] as const;
export type ProductCategory = (typeof PRODUCT_CATEGORIES)[number];

export type Product = {
  id: string;
  name: string;
  sku: string | null;
  category: ProductCategory | string;
  unit?: ProductUnit;
  weight_presets?: number[] | null;
  price: number;
  cost_price?: number | null;
  /** null: stock not counted. */
  stock: number | null;
  low_stock_at?: number | null;
  low_stock?: boolean;
  expires_on?: string | null;
  description?: string | null;
  is_active: boolean;
  image?: string | null;
};

export type StockReason = 'sale' | 'purchase' | 'refund' | 'count' | 'damaged' | 'expired' | 'lost' | 'correction' | 'opening';

export type StockMovement = {
  id: string;
  created_at: string;
  product: { id?: string; name: string; unit?: ProductUnit } | null;
  reason: StockReason;
  change: number;
  stock_after: number | null;
  order: { id?: string; number: number } | null;
  purchase: { id?: string; number: number } | null;
  note: string | null;
  user: { name: string } | null;
};

export type OrderItem = {
  id: string;
  product_id?: string | null;
  name: string;
  quantity: number;
  unit?: ProductUnit;
  unit_price: number;
  total: number;
  refunded_quantity: number;
};

export type Order = {
  id: string;
  number: number;
  source: 'app' | 'desk';
  status: 'pending' | 'completed' | 'canceled';
  created_at: string;
  completed_at: string | null;
  canceled_at: string | null;
  recorded_by: { name: string } | null;
  member: { id: string; full_name: string } | null;
  items: OrderItem[];
  subtotal: number;
  discount: number;
  total: number;
  amount_paid: number;
  payment_method: string | null;
  cash_received: number | null;
  refunded_amount: number;
  note: string | null;
  cancel_reason: string | null;
};

export type CashSource = 'membership' | 'debt' | 'drop_in' | 'shop' | 'other';

export type CashFigures = {
  expected: number;
  by_source: { source: CashSource; count: number; amount: number }[];
  given_back: number;
};

export type CashSession = {
  id: string;
  opened_at: string;
  opened_by: { name: string } | null;
  opening_float: number;
  closed_at: string | null;
  closed_by: { name: string } | null;
  expected_cash: number | null;
  counted_cash: number | null;
  difference: number | null;
  note: string | null;
  figures?: CashFigures | null;
};
