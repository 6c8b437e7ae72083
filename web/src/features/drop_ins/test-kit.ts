import { http, HttpResponse } from 'msw';
import { api_url, HOSTED, server } from '@/testing/server';
import type { DropIn, DropInType } from './api';

export const GYM = '4';

export function session_type(patch: Partial<DropInType> = {}): DropInType {
  return { id: 't-shower', name: 'With shower', price: 500, is_active: true, ...patch };
}

/** A session sold at 10:15 to Karim, still counted. */
export function drop_in(patch: Partial<DropIn> = {}): DropIn {
  return {
    id: 's-1',
    occurred_at: '2026-12-16T10:15:00',
    name: 'Karim',
    type_name: 'With shower',
    phone: '0555 12 34 56',
    photo: null,
    amount: 500,
    recorded_by: { name: 'Samia' },
    canceled_at: null,
    canceled_by: null,
    ...patch,
  };
}

/** The session types the gym answers with. */
export function serve_types(types: DropInType[]) {
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${GYM}/drop-in-types`), () => HttpResponse.json({ data: types })),
  );
}
