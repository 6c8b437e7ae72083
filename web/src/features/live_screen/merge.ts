import type { Arrival, LiveEvent, LiveList } from './types';

/** A server event this close to an arrival of the same person and status is that arrival. */
export const SAME_ARRIVAL_MS = 10_000;

/** Server key → the local key of the arrival it was merged into, kept for the page's life. */
export type AliasMap = Map<string, string>;

const page_aliases: AliasMap = new Map();

function time_of(at: string): number {
  const ms = Date.parse(at);
  return Number.isFinite(ms) ? ms : 0;
}

function same_person(event: LiveEvent, arrival: Arrival): boolean {
  if (event.member || arrival.member) return Boolean(event.member && arrival.member && String(event.member.id) === String(arrival.member.id));
  return event.pin !== null && event.pin === arrival.pin;
}

function as_event(arrival: Arrival): LiveEvent {
  const { gymId: _gym, counts: _counts, ...event } = arrival;
  return event;
}

/**
 * The list a live screen shows: the server's events with this PC's arrivals
 * merged in. A server event of the same person and status within ten seconds
 * of an arrival is that arrival: it keeps the arrival's key (so the screen
 * neither replays the sound nor moves the hero) and the total is not raised
 * twice; an arrival the server does not have yet is added and counted.
 */
export function merge_live(server: LiveList, arrivals: Arrival[], aliases: AliasMap = page_aliases): LiveList {
  const events: LiveEvent[] = server.events.map((event) => {
    const alias = aliases.get(event.key);
    return alias ? { ...event, key: alias } : event;
  });
  if (arrivals.length === 0) return { today: server.today, events };

  let total = server.today.total;
  const matched = new Set<number>();
  for (const arrival of arrivals) {
    let index = events.findIndex((event, k) => !matched.has(k) && event.key === arrival.key);
    if (index < 0) {
      let best = Number.POSITIVE_INFINITY;
      events.forEach((event, k) => {
        if (matched.has(k) || event.status !== arrival.status || !same_person(event, arrival)) return;
        const gap = Math.abs(time_of(event.at) - time_of(arrival.at));
        if (gap < SAME_ARRIVAL_MS && gap < best) {
          best = gap;
          index = k;
        }
      });
    }
    if (index >= 0) {
      const event = events[index];
      matched.add(index);
      if (event.key !== arrival.key) aliases.set(event.key, arrival.key);
      events[index] = { ...event, key: arrival.key, door: event.door ?? arrival.door };
      continue;
    }
    events.push(as_event(arrival));
    matched.add(events.length - 1);
    if (arrival.counts) total += 1;
  }
  events.sort((a, b) => time_of(b.at) - time_of(a.at));
  return { today: { total }, events };
}
