import { queryOptions } from '@tanstack/react-query';
import { search_members_offline } from '@/lib/checkin/search';
import { api } from '@/lib/api/client';
import { is_desktop } from '@/lib/desktop/shell';
import { is_unreachable } from '@/lib/api/error';
import type { MemberRow } from '@/lib/members';

/** A member found for a check-in by hand: what the row shows and its status badge needs. */
export type FoundMember = Pick<MemberRow, 'id' | 'full_name' | 'photo' | 'phone' | 'status' | 'current_membership' | 'latest_membership'> & {
  member_number: number | null;
};

export const SEARCH_MIN_LENGTH = 2;
const SEARCH_PAGE = 8;

/**
 * Members matching the text. In the desktop program a server that gives no
 * answer (or fails on its side) is replaced by the check-in list saved on
 * this PC; any other refusal is the caller's error.
 */
export async function search_members(gymId: string, text: string, signal?: AbortSignal): Promise<FoundMember[]> {
  try {
    const answer = await api.page<{ data: FoundMember[] }>(`/gyms/${gymId}/attendance/members`, { q: text, per_page: SEARCH_PAGE }, { signal });
    return answer?.data ?? [];
  } catch (error) {
    if (!is_desktop || !is_unreachable(error)) throw error;
    return (await search_members_offline(gymId, text)) as unknown as FoundMember[];
  }
}

export function member_search_query(gymId: string, text: string) {
  return queryOptions({
    queryKey: ['member-search', gymId, text],
    queryFn: ({ signal }) => search_members(gymId, text, signal),
    enabled: text.length >= SEARCH_MIN_LENGTH,
    retry: false,
  });
}

/** The member card as it is printed. */
export type MemberCardAnswer = {
  member_id: string;
  member_number: number | null;
  full_name: string;
  photo: string | null;
  card_code: string | null;
  /** The text the QR code holds. */
  card_token: string;
  checkin_code: string | null;
  gym: { name: string | null; code: string | null; logo: string | null; phone: string | null };
};

export function member_card_query(gymId: string, memberId: string) {
  return queryOptions({
    queryKey: ['member-card', gymId, memberId],
    queryFn: () => api.get<MemberCardAnswer>(`/gyms/${gymId}/members/${memberId}/card`),
  });
}
