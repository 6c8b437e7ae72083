import { post_checkin } from '@/lib/api/client';
import type { CheckinList, CheckinRequest, CheckinResult } from '@/lib/checkin';
import { is_desktop } from '@/lib/desktop/shell';
import { checkin_with_fallback } from './engine/fallback';

const PATHS: Record<CheckinRequest['kind'], string> = {
  scan: 'scan',
  manual: 'manual',
  code: 'code',
  badge: 'badge',
  face: 'face',
};

/** The live request's body; null section and door are left out. */
function server_body(request: CheckinRequest): Record<string, unknown> {
  switch (request.kind) {
    case 'scan':
      return { payload: request.payload };
    case 'code':
      return { code: request.payload };
    case 'manual':
      return { gym_member_id: request.memberId };
    case 'face':
      return { gym_member_id: request.memberId, ...(request.score !== null && request.score !== undefined ? { score: request.score } : {}) };
    case 'badge':
      return {
        badge: request.payload,
        ...(request.sectionId ? { section_id: request.sectionId } : {}),
        ...(request.door ? { door: request.door } : {}),
      };
  }
}

/**
 * The check-in decision. The desk decides through the server with its
 * offline list as the fallback (on `known.list` when the caller already read
 * it for this swipe); a plain browser asks the server alone, and a refusal
 * (422 with a result) is the result. Errors reach the caller.
 */
export function decide_checkin(gymId: string, request: CheckinRequest, known?: { list: CheckinList | null }): Promise<CheckinResult> {
  return is_desktop
    ? checkin_with_fallback(gymId, request, undefined, known)
    : post_checkin<CheckinResult>(`/gyms/${gymId}/attendance/${PATHS[request.kind]}`, server_body(request));
}
