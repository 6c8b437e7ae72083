import { toast } from 'sonner';
import { find_member_by_badge } from '@/features/checkin';
import type { BadgeSource, CheckinList, CheckinMember, CheckinMethod, CheckinRequest, CheckinResult, MemberRef } from '@/lib/checkin';
import { error_text } from '@/lib/errors';
import type { Gate, GateSource } from '@/lib/gates';
import i18n from '@/lib/i18n';
import { create_repeats, type Repeats } from './repeats';

/**
 * The way from a swipe to an open door and an arrival on the live screens,
 * for every source: the desk's scans, codes, cards, faces and picks, and the
 * cards read at a gate. The decision, the opening and the arrival are the
 * features' own, handed in by the app.
 */

/** The check-in list the swipe was already looked up in, so that the decision reads no other. */
export type KnownList = { list: CheckinList | null };

/** What the live screens are told of a swipe. */
export type ArrivalInput =
  | { kind: 'desk'; result: CheckinResult; method: CheckinMethod }
  | { kind: 'gate'; gateId: string; card: string; at: number; result: CheckinResult | null }
  | { kind: 'fingerprint'; serial: string; pin: string; at: number; result: CheckinResult | null };

export type DoorFlowDeps = {
  /** The check-in decision: the server, with this PC's list as the fallback on the desktop. */
  decide(gymId: string, request: CheckinRequest, known?: KnownList): Promise<CheckinResult>;
  /** Opens every gate serving the source; each failure is reported by it. */
  open_gates(gymId: string, source: GateSource): Promise<void>;
  publish_arrival(gymId: string, arrival: ArrivalInput): Promise<unknown>;
  /** The gym's check-in list on this PC, null when there is none or it cannot be read. */
  read_list(gymId: string): Promise<CheckinList | null>;
  /** Whether this page drives doors (the desktop program). */
  opens_doors: boolean;
};

export type DoorFlow = ReturnType<typeof create_door_flow>;

/** The method a desk check-in is shown with when the result does not say. */
const METHODS: Record<CheckinRequest['kind'], CheckinMethod> = {
  scan: 'member_qr',
  manual: 'manual',
  code: 'code',
  badge: 'nfc',
  face: 'face',
};

export function create_door_flow(deps: DoorFlowDeps) {
  const repeats: Repeats = create_repeats();

  /** Opens the gates of a source without waiting for them. */
  function open(gymId: string, source: GateSource): void {
    if (deps.opens_doors) void deps.open_gates(gymId, source);
  }

  function arrive(gymId: string, arrival: ArrivalInput): void {
    void deps.publish_arrival(gymId, arrival).catch(() => undefined);
  }

  /**
   * Decides and, when the member is let in, opens the gates serving where
   * the check-in came from without waiting for them. The desk's own arrivals
   * are shown at once; a gate's card is shown by `gate_swipe`, which knows
   * the unknown cards and the swipe's time too. Errors reach the caller.
   */
  async function checkin(gymId: string, request: CheckinRequest, gates: GateSource, known?: KnownList): Promise<CheckinResult> {
    const result = await deps.decide(gymId, request, known);
    if (result.status === 'granted') open(gymId, gates);
    if (gates.kind === 'desk') arrive(gymId, { kind: 'desk', result, method: METHODS[request.kind] });
    return result;
  }

  function badge(gymId: string, number: string, source: BadgeSource, known?: KnownList): Promise<CheckinResult> {
    const gate = source.kind === 'badge' ? source : null;
    return checkin(
      gymId,
      { kind: 'badge', payload: number, sectionId: gate?.sectionId ?? null, door: gate ? `gate:${gate.gateId}` : null },
      gate ? { kind: 'badge', gateId: gate.gateId } : { kind: 'desk' },
      known,
    );
  }

  return {
    repeats,
    open,
    arrive,
    read_list: deps.read_list,

    /** A scanned member pass or card code. */
    checkin_scan: (gymId: string, text: string) => checkin(gymId, { kind: 'scan', payload: text }, { kind: 'desk' }),
    /** A member picked by hand at the desk. */
    checkin_manual: (gymId: string, member: MemberRef) => checkin(gymId, { kind: 'manual', memberId: member.id, label: member.full_name }, { kind: 'desk' }),
    /** A check-in code typed on the pad. */
    checkin_code: (gymId: string, code: string) => checkin(gymId, { kind: 'code', payload: code }, { kind: 'desk' }),
    /** A member recognised by the camera, with the match score. */
    checkin_face: (gymId: string, member: MemberRef, score: number | null) =>
      checkin(gymId, { kind: 'face', memberId: member.id, label: member.full_name, score }, { kind: 'desk' }),
    /** A card read on the desk reader or on a gate ("gate:<id>" is the door then). */
    checkin_badge: (gymId: string, number: string, source: BadgeSource) => badge(gymId, number, source),

    /** The member holding a card in a list read for this swipe. */
    member_with_badge(list: CheckinList | null, card: string): CheckinMember | null {
      return list ? find_member_by_badge(list.members, card) : null;
    },

    /**
     * A card swiped at a gate: a badge check-in there, decided on the list
     * the swipe was looked up in, which opens the gate when granted. The live
     * screens show it at the time of the swipe (`at`, ms), not at the time
     * the decision came back. A failure is a toast naming the card.
     */
    async gate_swipe(gymId: string, gate: Gate, card: string, at: number, list: CheckinList | null): Promise<void> {
      try {
        const result = await badge(gymId, card, { kind: 'badge', gateId: gate.id, sectionId: gate.sectionId ?? null }, { list });
        arrive(gymId, { kind: 'gate', gateId: gate.id, card, at, result });
      } catch (error) {
        toast.error(i18n.t('devices.c3.swipeFailed', { card, error: error_text(error) }));
      }
    },
  };
}
