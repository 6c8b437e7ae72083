import { queryOptions } from '@tanstack/react-query';
import { api, form_data_of } from '@/lib/api/client';

export const DAYS = ['saturday', 'sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday'] as const;
export type Day = (typeof DAYS)[number];

/** A day's opening and closing times ("08:00"), or null when the gym is closed that day. */
export type DayHours = [string, string] | null;
export type OpeningHours = Record<Day, DayHours>;

export type GymProfile = {
  id: number | string;
  name: string;
  description: string | null;
  phone: string | null;
  email: string | null;
  wilaya: string | null;
  city: string | null;
  address: string | null;
  latitude: number | null;
  longitude: number | null;
  amenities: string[] | null;
  sports: string[] | null;
  opening_hours: Partial<OpeningHours> | null;
  code: string | null;
  logo: string | null;
  cover_image: string | null;
  is_verified?: boolean;
  currency?: string;
  timezone?: string;
};

export const EQUIPMENT_STATUSES = ['available', 'maintenance', 'out_of_order'] as const;
export type EquipmentStatus = (typeof EQUIPMENT_STATUSES)[number];

export type Equipment = {
  id: number | string;
  name: string;
  category: string;
  quantity: number;
  status: EquipmentStatus;
  image: string | null;
};

export const gym_query = (gymId: string) => queryOptions({ queryKey: ['gym', gymId], queryFn: () => api.get<GymProfile>(`/gyms/${gymId}`) });

export const equipment_query = (gymId: string) =>
  queryOptions({ queryKey: ['equipment', gymId], queryFn: async () => (await api.get<Equipment[] | null>(`/gyms/${gymId}/equipment`)) ?? [] });

export function save_profile(gymId: string, body: unknown): Promise<unknown> {
  return api.put(`/gyms/${gymId}`, body);
}

/** Uploads the gym's new logo or cover photo. */
export function upload_gym_image(gymId: string, field: 'logo' | 'cover_image', file: File): Promise<unknown> {
  return api.post(`/gyms/${gymId}/update`, form_data_of({ [field]: file }));
}

export type NewEquipment = { name: string; category: string; quantity: number; image: File };

export function add_equipment(gymId: string, item: NewEquipment): Promise<unknown> {
  return api.post(`/gyms/${gymId}/equipment`, form_data_of(item));
}

export function set_equipment_status(gymId: string, id: Equipment['id'], status: EquipmentStatus): Promise<unknown> {
  return api.put(`/gyms/${gymId}/equipment/${id}`, { status });
}

/** A new photo for an item: a multipart POST that the server routes as the item's PUT. */
export function replace_equipment_photo(gymId: string, id: Equipment['id'], image: File): Promise<unknown> {
  return api.post(`/gyms/${gymId}/equipment/${id}`, form_data_of({ image, _method: 'PUT' }));
}

export function delete_equipment(gymId: string, id: Equipment['id']): Promise<unknown> {
  return api.delete(`/gyms/${gymId}/equipment/${id}`);
}
