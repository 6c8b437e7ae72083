import { post_checkin, type CheckinPostOptions } from '@/lib/api/client';
import { is_unreachable, normalise_error } from '@/lib/api/error';
import { new_uuid } from '@/lib/device-id';
import i18n from '@/lib/i18n';
import { online_state } from '@/lib/online';
import { checkin_kept, queue_checkin } from '@/lib/offline/outbox';
import { gym_now, load_roster, load_roster_since, roster_is_fresh } from '@/lib/offline/roster';
import { checkin_request, sync_now } from '@/lib/offline/sync';
import type { LocalVisit, OutboxEntry } from '@/lib/offline/types';
import { gym_visits, put_visit, put_visit_with_entry } from '@/lib/offline/visits';
import { decide_badge, decide_code, decide_for_member, decide_scan, decode_checkin_payload, member_by_id, reason_text } from './engine';
import { roster_with_pending_members } from '@/lib/checkin/pending';
import type { CheckinDecision, CheckinList, CheckinRequest, CheckinResult } from '@/lib/checkin';

/**
 * The desk's way to a check-in result: the server when it answers, this
 * PC's check-in list when it does not (or at once, when the list is fresh),
 * and the outbox so that the server hears of every visit let in here.
 */

/** How long the desk waits for the server before deciding on its own. */
export const LIVE_TIMEOUT_MS = 8_000;

/** Sends a check-in to the server; the same signature as `post_checkin`. */
export type LiveCall = (path: string, body: Record<string, unknown>, options: CheckinPostOptions) => Promise<CheckinResult>;

const default_live_call: LiveCall = (path, body, options) => post_checkin<CheckinResult>(path, body, options);

/** The outbox entry the request becomes when it is kept for later. */
function entry_of(gymId: string, request: CheckinRequest, id: string, at: string): OutboxEntry {
  const base = { id, gymId, kind: request.kind, at, label: '', score: null, sectionId: null, door: null };
  switch (request.kind) {
    case 'scan':
    case 'code':
      return { ...base, payload: request.payload, memberId: null };
    case 'badge':
      return { ...base, payload: request.payload, memberId: null, sectionId: request.sectionId, door: request.door };
    case 'face':
      return { ...base, payload: null, memberId: request.memberId, score: request.score };
    case 'manual':
      return { ...base, payload: null, memberId: request.memberId };
  }
}

/** The gym's check-in list on this PC; a store that cannot be read gives no list. */
export async function read_checkin_list(gymId: string): Promise<CheckinList | null> {
  try {
    return ((await load_roster(gymId)) as unknown as CheckinList | null) ?? null;
  } catch {
    return null;
  }
}

/** The list with the members changed on this PC overlaid. */
async function with_pending(gymId: string, list: CheckinList | null): Promise<CheckinList | null> {
  if (!list) return null;
  try {
    return await roster_with_pending_members(gymId, list);
  } catch {
    return list;
  }
}

async function current_list(gymId: string): Promise<CheckinList | null> {
  return with_pending(gymId, await read_checkin_list(gymId));
}

/**
 * The list and this PC's visits to decide on, read at the moment of the
 * decision. When another window stored a newer list that deleted visits it
 * counts, and this window still holds an older list (its notice has not
 * come yet), the newer list is read: the older one with those visits gone
 * would count them nowhere.
 */
async function decision_inputs(gymId: string, list: CheckinList): Promise<{ list: CheckinList; visits: readonly LocalVisit[] }> {
  const { visits, settledBy } = await gym_visits(gymId);
  if (settledBy === null || list.fetched_at >= settledBy) return { list, visits };
  try {
    await load_roster_since(gymId, settledBy);
  } catch {
    // Unreadable: decided on the list at hand.
  }
  const newer = await current_list(gymId);
  return { list: newer ?? list, visits: (await gym_visits(gymId)).visits };
}

async function decide(list: CheckinList, request: CheckinRequest, visits: readonly LocalVisit[], now: number): Promise<CheckinDecision | null> {
  switch (request.kind) {
    case 'scan':
      return decide_scan(list, visits, request.payload, now, null);
    case 'code':
      return decide_code(list, visits, request.payload, now);
    case 'badge':
      return decide_badge(list, visits, request.payload, now, request.sectionId);
    case 'manual':
    case 'face': {
      const member = member_by_id(list, request.memberId);
      return member ? decide_for_member(list, visits, member, now, request.kind, null) : null;
    }
  }
}

/** A result made on this PC without a member (a queued request, a member missing from the list). */
function bare_result(status: CheckinResult['status'], message: string, reason: CheckinResult['reason'] = null): CheckinResult {
  return { status, reason, message, warnings: [], offline: true, checkin: null, reentry: null, passage: false, member: null, membership: null };
}

/** The outbox label of a request kept without a decision. */
function unverified_label(request: CheckinRequest): string {
  switch (request.kind) {
    case 'manual':
    case 'face':
      return request.label;
    case 'code':
      return i18n.t('live.codeLabel', { code: request.payload });
    case 'badge':
      return i18n.t('devices.c3.cardLabel', { card: request.payload });
    case 'scan': {
      const decoded = decode_checkin_payload(request.payload);
      return decoded && 'cardCode' in decoded ? decoded.cardCode : i18n.t('offline.unknownMember');
    }
  }
}

/** The person waits at the door: the outbox is counted again just after, not before the answer. */
const AT_THE_DOOR = { recount: 'soon' } as const;

/**
 * Keeps what this PC decided: a counted visit becomes a local visit and an
 * outbox entry, a re-entry or a passage an outbox entry only (the server
 * counts neither). A refusal is returned as it is.
 */
async function record(decision: CheckinDecision, entry: OutboxEntry, instant: boolean): Promise<CheckinResult> {
  const { result, member } = decision;
  if (result.status === 'denied' || !member) return result;
  const label = member.full_name;
  if (decision.reentry || decision.passage) {
    const at = result.reentry?.entered_at ?? entry.at;
    await queue_checkin({ ...entry, at, label, instant }, AT_THE_DOOR);
    if (instant) void sync_now().catch(() => undefined);
    return result.reentry ? { ...result, reentry: { ...result.reentry, id: entry.id } } : result;
  }
  const at = result.checkin?.checked_in_at ?? entry.at;
  const kept = { ...entry, at, label, instant };
  const visit = {
    id: entry.id,
    gymId: entry.gymId,
    memberId: member.id,
    membershipId: decision.membership?.id ?? null,
    at,
    consumesSession: decision.membership?.sessions_total !== null && decision.membership?.sessions_total !== undefined,
  };
  try {
    // The check-in and its visit in one write.
    await put_visit_with_entry(visit, kept);
    checkin_kept(kept);
  } catch {
    // Not both: the check-in alone first (the server must hear of it), then the visit on its own.
    await queue_checkin(kept, AT_THE_DOOR);
    try {
      await put_visit(visit);
    } catch {
      // The visit is in the outbox: the server counts it; only this PC's next decisions miss it.
    }
  }
  if (instant) void sync_now().catch(() => undefined);
  return result.checkin ? { ...result, checkin: { ...result.checkin, id: entry.id } } : result;
}

async function decide_offline(gymId: string, request: CheckinRequest, list: CheckinList | null, entry: OutboxEntry, now: number): Promise<CheckinResult> {
  if (!list) {
    if (request.kind === 'scan' && !decode_checkin_payload(request.payload)) {
      return bare_result('denied', reason_text('invalid_code'), 'invalid_code');
    }
    try {
      await queue_checkin({ ...entry, label: unverified_label(request) }, AT_THE_DOOR);
    } catch (error) {
      throw normalise_error(error);
    }
    return bare_result('queued', i18n.t('offline.queuedUnverified'));
  }
  const inputs = await decision_inputs(gymId, list);
  const decision = await decide(inputs.list, request, inputs.visits, now);
  if (!decision) return bare_result('denied', reason_text('member_not_found'));
  try {
    return await record(decision, entry, false);
  } catch (error) {
    throw normalise_error(error);
  }
}

/** Writes the visit of a server grant so that this PC's next decisions count it; its failure is ignored. */
function remember_server_grant(gymId: string, result: CheckinResult | null): void {
  if (!result || result.status !== 'granted' || !result.member || !result.checkin || result.reentry) return;
  const total = result.membership?.sessions_total;
  void put_visit({
    id: String(result.checkin.id),
    gymId,
    memberId: String(result.member.id),
    membershipId: result.membership ? String(result.membership.id) : null,
    at: result.checkin.checked_in_at,
    consumesSession: total !== null && total !== undefined,
  }).catch(() => undefined);
}

/**
 * Asks for a check-in result, on `known.list` when the caller read it. The live request carries the body and key of
 * the outbox entry it would fall back to, so that a request the server did
 * receive before the time-out and the replay of that entry are one visit.
 */
export async function checkin_with_fallback(
  gymId: string,
  request: CheckinRequest,
  liveCall: LiveCall = default_live_call,
  known?: { list: CheckinList | null },
): Promise<CheckinResult> {
  // A swipe already looked up in the list is decided on that list, read once.
  const list = known ? await with_pending(gymId, known.list) : await current_list(gymId);
  const now = gym_now(list);
  const entry = entry_of(gymId, request, new_uuid(), new Date(now).toISOString());

  if (!online_state.get().online) return decide_offline(gymId, request, list, entry, now);

  if (list && roster_is_fresh(list)) {
    const inputs = await decision_inputs(gymId, list);
    const decision = await decide(inputs.list, request, inputs.visits, now);
    if (decision && decision.result.status !== 'denied') {
      try {
        const result = await record(decision, entry, true);
        return { ...result, offline: false, instant: true };
      } catch {
        // Not kept on this PC: the server is asked instead.
      }
    }
  }

  const { path, body } = checkin_request(entry);
  let answer: CheckinResult;
  try {
    answer = await liveCall(path, body, { timeout: LIVE_TIMEOUT_MS, idempotencyKey: entry.id });
  } catch (error) {
    const failure = normalise_error(error);
    if (!is_unreachable(failure)) throw failure;
    // Decided at the swipe instant: the kept entry then has the very body the server may already hold under its key.
    return decide_offline(gymId, request, list, entry, now);
  }
  remember_server_grant(gymId, answer);
  return answer;
}
