import { api } from '@/lib/api/client';
import type { MemberRow } from '@/lib/members/types';

/** A one-time code for the member's app account. */
export type ResetCode = { code: string; expires_in_minutes: number };
export type LinkCode = { code: string; expires_in_hours: number };

const member_path = (gymId: string, memberId: string) => `/gyms/${gymId}/members/${memberId}`;

/** Where the ID card a member sent from the app is read. */
export const member_id_card_path = (gymId: string, memberId: string) => `${member_path(gymId, memberId)}/id-card`;

/** Blocks the member at the door, or lets them in again. */
export const set_member_status = (gymId: string, memberId: string, status: 'active' | 'blocked') => api.put<unknown>(member_path(gymId, memberId), { status });

/** A new card code: the printed card and the app pass stop working. */
export const regenerate_card = (gymId: string, memberId: string) => api.post<MemberRow>(`${member_path(gymId, memberId)}/card/regenerate`);

/** A code the member types in the app to choose a new password. */
export const issue_reset_code = (gymId: string, memberId: string) => api.post<ResetCode>(`${member_path(gymId, memberId)}/reset-code`);

/** A code the member types in the app to link their account to this member. */
export const issue_link_code = (gymId: string, memberId: string) => api.post<LinkCode>(`${member_path(gymId, memberId)}/link-code`);

export const unlink_app = (gymId: string, memberId: string) => api.delete<null>(`${member_path(gymId, memberId)}/app-link`);
