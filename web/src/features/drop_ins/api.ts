import { keepPreviousData, queryOptions, type QueryClient } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { DropIn } from '@/lib/drop-ins';

/** A kind of single session the desk sells ("With shower"), at its price. */
export type DropInType = {
  /** The server's row id (a number, or a text id). */
  id: string | number;
  name: string;
  price: number;
  is_active: boolean;
};

export type { DropIn } from '@/lib/drop-ins';

/** A day of sessions, canceled ones included; the summary is the server's (canceled ones left out). */
export type DropInDay = {
  sessions: DropIn[];
  summary: { total: number; count: number };
};

/** What recording a session sends; the optional fields are left out when empty. */
export type DropInBody = {
  gym_drop_in_type_id: DropInType['id'];
  name?: string;
  phone?: string;
  /** A data URL of the picture. */
  photo?: string;
};

export type DropInTypeBody = { name: string; price: number };

/** The gym's session types, unavailable ones included. */
export const drop_in_types_query = (gymId: string) =>
  queryOptions({
    queryKey: ['drop-in-types', gymId],
    queryFn: ({ signal }) => api.get<DropInType[]>(`/gyms/${gymId}/drop-in-types`, undefined, { signal }),
  });

/** One calendar day of sessions; the day shown stays while the next one loads. */
export const drop_ins_query = (gymId: string, date: string) =>
  queryOptions({
    queryKey: ['drop-ins', gymId, date],
    queryFn: ({ signal }) => api.get<DropInDay>(`/gyms/${gymId}/drop-ins`, { date }, { signal }),
    placeholderData: keepPreviousData,
  });

/**
 * A session sold or canceled moves the day's list, the visits, the live
 * screen and every money figure: all of them are asked again.
 */
export function refresh_drop_in_queries(client: QueryClient, gymId: string): void {
  for (const name of ['drop-ins', 'attendance', 'live', 'stats', 'revenue', 'payments', 'payments-total']) {
    void client.invalidateQueries({ queryKey: [name, gymId] });
  }
}

/** Records a session under the dialog's idempotency key, so that a retry never sells it twice. */
export function record_drop_in(gymId: string, body: DropInBody, idempotencyKey: string): Promise<DropIn> {
  return api.post<DropIn>(`/gyms/${gymId}/drop-ins`, body, { idempotencyKey });
}

export function cancel_drop_in(gymId: string, id: string): Promise<DropIn> {
  return api.post<DropIn>(`/gyms/${gymId}/drop-ins/${id}/cancel`);
}

/** Creates the type, or saves it over the type `id`. */
export function save_drop_in_type(gymId: string, id: DropInType['id'] | null, body: DropInTypeBody): Promise<unknown> {
  return id ? api.put(`/gyms/${gymId}/drop-in-types/${id}`, body) : api.post(`/gyms/${gymId}/drop-in-types`, body);
}

export function set_drop_in_type_active(gymId: string, id: DropInType['id'], is_active: boolean): Promise<unknown> {
  return api.put(`/gyms/${gymId}/drop-in-types/${id}`, { is_active });
}

export function delete_drop_in_type(gymId: string, id: DropInType['id']): Promise<unknown> {
  return api.delete(`/gyms/${gymId}/drop-in-types/${id}`);
}
