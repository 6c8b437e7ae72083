import type { CheckinDecision, CheckinList } from '@/lib/checkin';
import { new_uuid } from '@/lib/device-id';
import { local_visits, put_visit } from '@/lib/offline/visits';
import { decide_for_member } from './engine';
import { roster_with_pending_members } from '@/lib/checkin/pending';

/**
 * Fingerprint terminals name the member by the PIN the terminal holds; this
 * PC decides on its list with the members changed here overlaid, and keeps
 * the visits it let in while the server cannot hear of them.
 */

async function with_pending(gymId: string, list: CheckinList): Promise<CheckinList> {
  try {
    return await roster_with_pending_members(gymId, list);
  } catch {
    return list;
  }
}

const member_with_pin = (list: CheckinList, pin: string) =>
  list.members.find((member) => member.device_pin !== null && member.device_pin !== undefined && String(member.device_pin) === pin) ?? null;

/** The decision for the member holding the PIN at `at` (ms); null when nobody holds it. */
export async function decide_for_pin(gymId: string, list: CheckinList, pin: string, at: number, sectionId: string | null): Promise<CheckinDecision | null> {
  const overlaid = await with_pending(gymId, list);
  const member = member_with_pin(overlaid, pin);
  return member ? decide_for_member(overlaid, await local_visits(gymId), member, at, 'biometric', sectionId) : null;
}

/** A granted decision that counts is kept as a visit of this PC at the scan time. */
export async function keep_terminal_visit(gymId: string, decision: CheckinDecision, at: number): Promise<void> {
  const { member, membership, result } = decision;
  if (!member || result.status !== 'granted' || decision.reentry || decision.passage) return;
  try {
    await put_visit({
      id: new_uuid(),
      gymId,
      memberId: member.id,
      membershipId: membership?.id ?? null,
      at: new Date(at).toISOString(),
      consumesSession: membership?.sessions_total !== null && membership?.sessions_total !== undefined,
    });
  } catch {
    // The server still records the relayed scan; only this PC's next decisions miss it.
  }
}
