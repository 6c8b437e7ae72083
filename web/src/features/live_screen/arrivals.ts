import { useMemo } from 'react';
import type { CheckinResult } from '@/lib/checkin';
import { balance_due } from '@/lib/offline/answers';
import { desk_view } from '@/lib/offline/desk-view';
import { create_store } from '@/lib/store';
import type { Arrival, LiveMember, LiveMembershipState, LiveStatus } from './types';

/**
 * The arrivals this PC decided itself (desk check-ins, fingerprint scans,
 * gate cards), kept for a few minutes so that the live screens show them at
 * once, before the server's list carries them. Every window of the PC holds
 * its own copy, kept in step through a broadcast channel.
 */

export const ARRIVALS_CHANNEL = 'tarvo-arrivals';
export const MAX_ARRIVALS = 40;
export const ARRIVAL_KEEP_MS = 10 * 60_000;
const EXPIRING_DAYS = 7;

export const arrivals_store = create_store<{ list: Arrival[] }>({ list: [] });

function time_of(at: string): number {
  const ms = Date.parse(at);
  return Number.isFinite(ms) ? ms : 0;
}

/** The newest first, only those of the last ten minutes, at most forty. */
function trimmed(list: Arrival[], now = Date.now()): Arrival[] {
  return list
    .filter((a) => now - time_of(a.at) <= ARRIVAL_KEEP_MS)
    .sort((a, b) => time_of(b.at) - time_of(a.at))
    .slice(0, MAX_ARRIVALS);
}

function add(arrival: Arrival): void {
  arrivals_store.set((state) => ({ list: trimmed([arrival, ...state.list.filter((a) => a.key !== arrival.key)]) }));
}

function is_arrival(value: unknown): value is Arrival {
  if (!value || typeof value !== 'object') return false;
  const a = value as Record<string, unknown>;
  return typeof a.key === 'string' && typeof a.gymId === 'string' && typeof a.at === 'string' && typeof a.status === 'string';
}

let channel: BroadcastChannel | null | undefined;

/** The window's channel to the others, opened on first use; null where broadcast channels do not exist. */
function arrivals_channel(): BroadcastChannel | null {
  if (channel !== undefined) return channel;
  try {
    channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(ARRIVALS_CHANNEL) : null;
  } catch {
    channel = null;
  }
  channel?.addEventListener('message', (event: MessageEvent) => {
    if (is_arrival(event.data)) add(event.data);
  });
  return channel;
}

/** Adds an arrival to this PC's list (replacing one of the same key) and tells the other windows. */
export function publish_arrival(arrival: Arrival): void {
  add(arrival);
  try {
    arrivals_channel()?.postMessage(arrival);
  } catch {
    // Another window misses it until the server's list carries it.
  }
}

/** Starts listening to the other windows (a page that only shows arrivals never publishes one). */
export function listen_arrivals(): void {
  arrivals_channel();
}

/** Closes the channel and empties the list (tests). */
export function reset_arrivals(): void {
  channel?.close();
  channel = undefined;
  arrivals_store.set({ list: [] });
}

/** This PC's arrivals of a gym, newest first. */
export function use_arrivals(gymId: string): Arrival[] {
  listen_arrivals();
  const list = arrivals_store.use((s) => s.list);
  return useMemo(() => trimmed(list.filter((a) => a.gymId === gymId)), [list, gymId]);
}

// ---------------------------------------------------------------------------
// Building arrivals from check-in results

async function owed(gymId: string, memberId: string): Promise<number> {
  try {
    // The debts alone: adding this PC's visits would copy the check-in tables after every grant.
    const view = await desk_view(gymId, { withoutVisits: true });
    return view ? balance_due(view, memberId) : 0;
  } catch {
    return 0;
  }
}

function live_status(result: CheckinResult): LiveStatus {
  return result.status === 'denied' ? 'denied' : 'granted';
}

function membership_state(result: CheckinResult): LiveMembershipState {
  if (result.status === 'denied' && (result.reason === 'no_active_membership' || result.reason === 'sessions_exhausted')) return 'expired';
  if (!result.membership) return 'none';
  return result.membership.days_remaining <= EXPIRING_DAYS ? 'expiring' : 'active';
}

async function live_member(gymId: string, result: CheckinResult): Promise<LiveMember | null> {
  const member = result.member;
  if (!member) return null;
  const membership = result.membership;
  return {
    id: String(member.id),
    member_number: member.member_number,
    full_name: member.full_name,
    photo: member.photo,
    status: member.status,
    balance_due: await owed(gymId, String(member.id)),
    membership: {
      state: membership_state(result),
      plan_name: membership?.plan_name ?? null,
      end_date: membership?.end_date ?? null,
      days_remaining: membership?.days_remaining ?? null,
      sessions_remaining: membership?.sessions_remaining ?? null,
    },
  };
}

function iso(at: number | string): string {
  const ms = typeof at === 'number' ? at : Date.parse(at);
  return new Date(Number.isFinite(ms) ? ms : Date.now()).toISOString();
}

type MemberArrivalInput = { result: CheckinResult; method: string; at: string; door: string | null };

async function member_arrival(gymId: string, { result, method, at, door }: MemberArrivalInput): Promise<Arrival | null> {
  const member = await live_member(gymId, result);
  if (!member) return null;
  const status = live_status(result);
  return {
    key: `l:${member.id}:${at}`,
    gymId,
    counts: result.status === 'granted' && !result.reentry && !result.passage,
    at,
    status,
    reason: status === 'granted' ? null : result.reason,
    message: status === 'granted' ? null : result.message || null,
    method,
    door,
    pin: null,
    device_user_name: null,
    member,
  };
}

/** A desk check-in: only a granted one with a member shows; re-entries and check-ins keep their own method and time. */
export async function arrival_for_result(gymId: string, result: CheckinResult, method: string, door: string | null): Promise<Arrival | null> {
  if (result.status !== 'granted' || !result.member) return null;
  const own = result.reentry
    ? { method: result.reentry.method, at: result.reentry.entered_at }
    : result.checkin
      ? { method: result.checkin.method, at: result.checkin.checked_in_at }
      : { method, at: new Date().toISOString() };
  const arrival = await member_arrival(gymId, { result, method: own.method, at: iso(own.at), door });
  if (arrival) publish_arrival(arrival);
  return arrival;
}

/** A fingerprint scan on a terminal; without a member the PIN shows as an unknown person. */
export async function arrival_for_fingerprint(gymId: string, pin: string, at: number | string, result: CheckinResult | null, serial: string): Promise<Arrival | null> {
  const time = iso(at);
  const door = `terminal:${serial}`;
  const arrival = result?.member
    ? await member_arrival(gymId, { result, method: 'biometric', at: time, door })
    : unknown_arrival(gymId, { key: `l:pin:${pin}:${time}`, at: time, method: 'biometric', door, pin, label: null });
  if (arrival) publish_arrival(arrival);
  return arrival;
}

/** A card swiped at a gate; without a member the card shows as an unknown person with its label. */
export async function arrival_for_badge(
  gymId: string,
  card: string,
  at: number | string,
  result: CheckinResult | null,
  label: string | null,
  gateId: string,
): Promise<Arrival | null> {
  const time = iso(at);
  const door = `gate:${gateId}`;
  const arrival = result?.member
    ? await member_arrival(gymId, { result, method: 'nfc', at: time, door })
    : unknown_arrival(gymId, { key: `l:badge:${card}:${time}`, at: time, method: 'nfc', door, pin: card, label });
  if (arrival) publish_arrival(arrival);
  return arrival;
}

type UnknownInput = { key: string; at: string; method: string; door: string; pin: string; label: string | null };

function unknown_arrival(gymId: string, input: UnknownInput): Arrival {
  return {
    key: input.key,
    gymId,
    counts: false,
    at: input.at,
    status: 'unknown_user',
    reason: null,
    message: null,
    method: input.method,
    door: input.door,
    pin: input.pin,
    device_user_name: input.label,
    member: null,
  };
}
