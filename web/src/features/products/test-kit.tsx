import { http, HttpResponse } from 'msw';
import type { ReactElement } from 'react';
import type { Ability } from '@/lib/auth/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { HOSTED, server } from '@/testing/server';

export const GYM = TEST_GYM;

export { product } from '@/testing/shop';

/** A "YYYY-MM-DD" date `days` from today, local time. */
export function in_days(days: number, now: Date = new Date()): string {
  const date = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

export function render_in_gym(element: ReactElement, { abilities = ['manage_shop', 'sell_products'] as Ability[] } = {}) {
  server.use(http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })));
  return render_in_test_gym(element, { abilities, role: 'manager', path: `/g/${GYM}/products`, paths: ['/g/:gymId/products'] });
}
