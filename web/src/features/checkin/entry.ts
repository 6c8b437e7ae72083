import { open_gates_for, type GateSource } from '@/features/gates';
import { arrival_for_result } from '@/features/live_screen';
import { post_checkin } from '@/lib/api/client';
import { is_desktop } from '@/lib/desktop/shell';
import { checkin_with_fallback } from './engine/fallback';
import type { CheckinMethod, CheckinRequest, CheckinResult } from './engine/types';

/** Where a card was read: the desk's own reader, or a gate's. */
export type BadgeSource = { kind: 'desk' } | { kind: 'badge'; gateId: string; sectionId?: string | null };

/** The member a check-in is asked for by hand or by face. */
export type MemberRef = { id: string; full_name: string };

/** The method a desk check-in is recorded with when the result does not say. */
const METHODS: Record<CheckinRequest['kind'], CheckinMethod> = {
  scan: 'member_qr',
  manual: 'manual',
  code: 'code',
  badge: 'nfc',
  face: 'face',
};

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
 * The desk decides through the server with its offline list as the fallback
 * and, when the member is let in, opens the gates serving where the check-in
 * came from without waiting for them; a plain browser asks the server alone,
 * and a refusal (422 with a result) is the result. Errors reach the caller.
 */
async function checkin(gymId: string, request: CheckinRequest, gates: GateSource = { kind: 'desk' }): Promise<CheckinResult> {
  const result = is_desktop
    ? await checkin_with_fallback(gymId, request)
    : await post_checkin<CheckinResult>(`/gyms/${gymId}/attendance/${PATHS[request.kind]}`, server_body(request));
  if (is_desktop && result.status === 'granted') void open_gates_for(gymId, gates);
  // The live screens show the desk's own arrivals at once; a gate's card
  // swipe is shown by the gate's listener, which knows the unknown cards too.
  if (gates.kind === 'desk') void arrival_for_result(gymId, result, METHODS[request.kind], null).catch(() => undefined);
  return result;
}

/** A scanned member pass or card code. */
export function checkin_scan(gymId: string, text: string): Promise<CheckinResult> {
  return checkin(gymId, { kind: 'scan', payload: text });
}

/** A member picked by hand at the desk. */
export function checkin_manual(gymId: string, member: MemberRef): Promise<CheckinResult> {
  return checkin(gymId, { kind: 'manual', memberId: member.id, label: member.full_name });
}

/** A check-in code typed on the pad. */
export function checkin_code(gymId: string, code: string): Promise<CheckinResult> {
  return checkin(gymId, { kind: 'code', payload: code });
}

/** A member recognised by the camera, with the match score. */
export function checkin_face(gymId: string, member: MemberRef, score: number | null): Promise<CheckinResult> {
  return checkin(gymId, { kind: 'face', memberId: member.id, label: member.full_name, score });
}

/** A card read on the desk reader or on a gate ("gate:<id>" is the door then). */
export function checkin_badge(gymId: string, number: string, source: BadgeSource): Promise<CheckinResult> {
  const gate = source.kind === 'badge' ? source : null;
  return checkin(
    gymId,
    {
      kind: 'badge',
      payload: number,
      sectionId: gate?.sectionId ?? null,
      door: gate ? `gate:${gate.gateId}` : null,
    },
    gate ? { kind: 'badge', gateId: gate.gateId } : { kind: 'desk' },
  );
}
