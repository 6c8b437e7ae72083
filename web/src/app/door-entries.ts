import { wire_door, type DoorEntries } from '@/lib/door';

type DoorModule = typeof import('./door');

let door_module: Promise<DoorModule> | null = null;

/**
 * The door flow's code (the check-in decision with its offline path, the
 * gates, the live screens' arrivals) is no part of a gym's first screen: the
 * gym context asks for it once that screen is drawn, and the first check-in
 * waits for it if it is not in yet.
 */
export function load_door(): Promise<DoorModule> {
  return (door_module ??= import('./door'));
}

/** The door flow's entry points, each passed on to the flow once its code is in. */
export const door_entries: DoorEntries = {
  checkin_scan: async (...args) => (await load_door()).door_flow.checkin_scan(...args),
  checkin_manual: async (...args) => (await load_door()).door_flow.checkin_manual(...args),
  checkin_code: async (...args) => (await load_door()).door_flow.checkin_code(...args),
  checkin_face: async (...args) => (await load_door()).door_flow.checkin_face(...args),
  checkin_badge: async (...args) => (await load_door()).door_flow.checkin_badge(...args),
};

// Code outside React (a member's page) checks in through the wired entries;
// the flow wires itself in their place when it loads.
wire_door(door_entries);
