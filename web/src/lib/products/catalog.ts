/**
 * The shop catalogue as every shop screen reads it: categories, the reasons
 * of stock changes, the products query and how a typed code or name finds
 * a product.
 */
import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import { one_of, type Translate } from '@/lib/i18n';
import { PRODUCT_CATEGORIES, type Product, type StockMovement, type StockReason } from '@/lib/shop/types';

export const CATEGORIES = PRODUCT_CATEGORIES;

/** A category's name; a category of the server's own (none of CATEGORIES) as it is written. */
export function category_label(t: Translate, category: string): string {
  const known = one_of(CATEGORIES, category);
  return known ? t(`shop.categories.${known}`) : category;
}

/** The reasons a manual adjustment may give, by direction. */
export const ADJUST_REASONS = {
  in: ['purchase', 'correction'],
  out: ['damaged', 'expired', 'lost', 'correction'],
} as const satisfies Record<'in' | 'out', readonly StockReason[]>;

/** Every reason of a stock change, in the order the history filter offers them. */
export const HISTORY_REASONS: readonly StockReason[] = ['sale', 'purchase', 'refund', 'count', 'damaged', 'expired', 'lost', 'correction', 'opening'];

/** Days ahead within which an expiry date is "soon". */
export const EXPIRY_WINDOW_DAYS = 30;

export const products_query = (gymId: string) =>
  queryOptions({
    queryKey: ['shop-products', gymId],
    queryFn: () => api.get<Product[]>(`/gyms/${gymId}/shop/products`),
  });

export type MovementsPage = {
  data: StockMovement[];
  meta: { current_page: number; last_page: number; per_page: number; total: number };
};

export type MovementsFilter = { reason?: string | null; product_id?: string | null; page: number };

/** One page of stock changes, newest first: all, one reason's, or one product's. */
export const movements_query = (gymId: string, filter: MovementsFilter) =>
  queryOptions({
    queryKey: ['shop-movements', gymId, filter],
    queryFn: () =>
      api.page<MovementsPage>(`/gyms/${gymId}/shop/movements`, {
        reason: filter.reason || undefined,
        product_id: filter.product_id || undefined,
        page: filter.page,
      }),
    placeholderData: keepPreviousData,
  });

/** The product whose code is the text (trimmed, any case); none for an empty text. */
export function exact_code_match(products: readonly Product[], text: string): Product | null {
  const code = text.trim().toLowerCase();
  if (!code) return null;
  return products.find((product) => (product.sku ?? '').trim().toLowerCase() === code) ?? null;
}

/** 0 same name, 1 the name starts with it, 2 a word does, 3 it is inside; null otherwise. */
function name_score(name: string, needle: string): number | null {
  const lower = name.toLowerCase();
  if (lower === needle) return 0;
  if (lower.startsWith(needle)) return 1;
  if (lower.split(/[\s\-_/]+/).some((word) => word.startsWith(needle))) return 2;
  if (lower.includes(needle)) return 3;
  return null;
}

/**
 * The product a typed text means: the exact code first, else the best name
 * (same, starts with, a word starts with, contains); a tie goes to the
 * earlier product.
 */
export function best_match(products: readonly Product[], text: string): Product | null {
  const needle = text.trim().toLowerCase();
  if (!needle) return null;
  const by_code = exact_code_match(products, needle);
  if (by_code) return by_code;
  let best: Product | null = null;
  let best_score = Infinity;
  for (const product of products) {
    const score = name_score(product.name, needle);
    if (score !== null && score < best_score) {
      best = product;
      best_score = score;
    }
  }
  return best;
}

/** Whether the product's name or code contains the text (any case); an empty text keeps all. */
export function text_filter(product: Product, text: string): boolean {
  const needle = text.trim().toLowerCase();
  if (!needle) return true;
  return product.name.toLowerCase().includes(needle) || (product.sku ?? '').toLowerCase().includes(needle);
}

function local_midnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

/** Whole days from today to a "YYYY-MM-DD" date (negative when past), by local midnights. */
export function days_until(date: string, now: Date = new Date()): number {
  const [year, month, day] = date.slice(0, 10).split('-').map(Number);
  const target = new Date(year, month - 1, day);
  return Math.round((local_midnight(target) - local_midnight(now)) / 86_400_000);
}

/** The stock is counted: not null. */
export function is_tracked(product: Product): product is Product & { stock: number } {
  return product.stock !== null && product.stock !== undefined;
}

/** Expiry within the window, for a product that still has stock on the shelf. */
export function is_expiring(product: Product, now: Date = new Date()): boolean {
  if (!product.expires_on || !is_tracked(product) || product.stock === 0) return false;
  return days_until(product.expires_on, now) <= EXPIRY_WINDOW_DAYS;
}
