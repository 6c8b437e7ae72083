import { keepPreviousData, queryOptions } from '@tanstack/react-query';
import { api } from '@/lib/api/client';
import type { ProductUnit } from '@/lib/shop/types';

/** One delivery from a supplier; a deleted supplier still shows the name it had. */
export type Delivery = {
  id: string;
  number: number;
  received_at: string;
  supplier: { id?: string; name: string } | null;
  items: { product_id: string; name: string; quantity: number; unit_cost: number | null; unit?: ProductUnit; expires_on?: string | null }[];
  note: string | null;
  total: number;
  recorded_by: { name: string } | null;
};

export type Supplier = {
  id: string;
  name: string;
  phone: string | null;
  note: string | null;
  purchases_count?: number;
};

export type DeliveriesPage = {
  data: Delivery[];
  meta: { current_page: number; last_page: number; per_page: number; total: number };
};

export const purchases_query = (gymId: string, page: number) =>
  queryOptions({
    queryKey: ['shop-purchases', gymId, page],
    queryFn: () => api.page<DeliveriesPage>(`/gyms/${gymId}/shop/purchases`, { page }),
    placeholderData: keepPreviousData,
  });

export const suppliers_query = (gymId: string) =>
  queryOptions({
    queryKey: ['shop-suppliers', gymId],
    queryFn: () => api.get<Supplier[]>(`/gyms/${gymId}/shop/suppliers`),
  });
