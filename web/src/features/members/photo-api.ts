import { api, form_data_of } from '@/lib/api/client';
import type { MemberDetail } from './detail';

/** Sends a member's new photo as a form (online only: files are never queued). */
export const upload_member_photo = (gymId: string, memberId: string, file: File) =>
  api.post<MemberDetail>(`/gyms/${gymId}/members/${memberId}/update`, form_data_of({ photo: file }));
