import type { ReceiptGym } from '@/lib/receipts';
import type { GymValue } from '@/lib/gym';

/** The gym's heading of a receipt. */
export function receipt_gym({ gym, currency }: Pick<GymValue, 'gym' | 'currency'>): ReceiptGym {
  return { name: gym.name, address: gym.address ?? null, city: gym.city ?? null, phone: gym.phone ?? null, currency };
}
