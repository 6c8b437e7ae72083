import { createContext, useContext } from 'react';
import type { BadgeSource, CheckinResult, MemberRef } from '@/lib/checkin';

/**
 * The desk's ways to check a member in, as the door flow gives them: each
 * decides, opens the gates serving the desk (or the gate) when granted and
 * shows the arrival on the live screens. The app provides the flow; screens
 * read it with `use_door`, code outside React calls the functions below.
 */
export type DoorEntries = {
  /** A scanned member pass or card code. */
  checkin_scan(gymId: string, text: string): Promise<CheckinResult>;
  /** A member picked by hand at the desk. */
  checkin_manual(gymId: string, member: MemberRef): Promise<CheckinResult>;
  /** A check-in code typed on the pad. */
  checkin_code(gymId: string, code: string): Promise<CheckinResult>;
  /** A member recognised by the camera, with the match score. */
  checkin_face(gymId: string, member: MemberRef, score: number | null): Promise<CheckinResult>;
  /** A card read on the desk reader or on a gate. */
  checkin_badge(gymId: string, number: string, source: BadgeSource): Promise<CheckinResult>;
};

let wired: DoorEntries | null = null;

/** The app hands its door flow here once, when its code loads. */
export function wire_door(entries: DoorEntries): void {
  wired = entries;
}

function flow(): DoorEntries {
  if (!wired) throw new Error('No door flow is wired.');
  return wired;
}

export const checkin_scan: DoorEntries['checkin_scan'] = async (...args) => flow().checkin_scan(...args);
export const checkin_manual: DoorEntries['checkin_manual'] = async (...args) => flow().checkin_manual(...args);
export const checkin_code: DoorEntries['checkin_code'] = async (...args) => flow().checkin_code(...args);
export const checkin_face: DoorEntries['checkin_face'] = async (...args) => flow().checkin_face(...args);
export const checkin_badge: DoorEntries['checkin_badge'] = async (...args) => flow().checkin_badge(...args);

/** The wired flow, unless a screen is given another one (a test's). */
export const DoorContext = createContext<DoorEntries>({ checkin_scan, checkin_manual, checkin_code, checkin_face, checkin_badge });

/** The door flow's entry points provided by the app. */
export function use_door(): DoorEntries {
  return useContext(DoorContext);
}
