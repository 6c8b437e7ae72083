import { http, HttpResponse, type JsonBodyType } from 'msw';
import type { ReactElement } from 'react';
import type { Ability } from '@/lib/auth/types';
import type { Order } from '@/lib/shop/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import { shop_item, shop_order } from '@/testing/shop';

export const GYM = TEST_GYM;
export const ORDERS = api_url(`/gyms/${GYM}/shop/orders`);

export const item = shop_item;

/** Sale #42 at the desk: one 1,000 DA item paid in cash by a walk-in. */
export const order = shop_order;

/** App order #7 of Amina Saidi, waiting to be handed over: two shakers, 3,000 DA. */
export function app_order(patch: Partial<Order> = {}): Order {
  return order({
    id: 'o7',
    number: 7,
    source: 'app',
    status: 'pending',
    completed_at: null,
    recorded_by: null,
    member: { id: 'm1', full_name: 'Amina Saidi' },
    items: [item({ id: 'i7', name: 'Shaker', quantity: 2, unit_price: 1500, total: 3000 })],
    subtotal: 3000,
    total: 3000,
    amount_paid: 0,
    payment_method: null,
    ...patch,
  });
}

/**
 * Answers the orders list with `lists[status]` (the app orders also give the
 * pending count) and keeps each query string asked; the CSRF cookie the
 * writes ask for first is served too.
 */
export function serve_orders(lists: Partial<Record<Order['status'], Order[]>>, pending_total?: number) {
  const asked: URLSearchParams[] = [];
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(ORDERS, ({ request }) => {
      const params = new URL(request.url).searchParams;
      asked.push(params);
      const status = (params.get('status') ?? 'completed') as Order['status'];
      const data = lists[status] ?? [];
      const total = status === 'pending' && pending_total !== undefined ? pending_total : data.length;
      return HttpResponse.json({ data, meta: { current_page: 1, last_page: 1, per_page: 20, total } });
    }),
  );
  return asked;
}

/** Keeps the body of each POST to `path` (under the orders) and answers `answer`. */
export function serve_post(path: string, answer: JsonBodyType = null, status = 200) {
  const bodies: unknown[] = [];
  server.use(
    http.post(`${ORDERS}/${path}`, async ({ request }) => {
      bodies.push(await request.json().catch(() => null));
      return HttpResponse.json(status < 400 ? { data: answer } : answer, { status });
    }),
  );
  return bodies;
}

/** One page of the gym at `path` (under /g/4), with the route `pattern`. */
export function render_page(
  element: ReactElement,
  { path, pattern, abilities = ['sell_products', 'manage_shop'] }: { path: string; pattern: string; abilities?: Ability[] },
) {
  return render_in_test_gym(element, { abilities, role: 'manager', paths: [pattern], path, gym: { city: 'Oran' } });
}
