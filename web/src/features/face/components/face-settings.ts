import { COOLDOWN_CHOICES, DEFAULT_COOLDOWN } from '../constants';
import { create_store } from '@/lib/store';
import type { FaceStatus } from '@/lib/offline/faces';

/** The face settings of this PC, kept in local storage; a storage failure gives the default. */
export type FaceSettings = {
  /** Face check-in runs on the live screen. */
  faceCheckin: boolean;
  /** The code pad shows next to face check-in. */
  liveCode: boolean;
  /** The chosen camera's device id. */
  camera: string | null;
  /** Seconds before the same member is checked in again. */
  cooldown: number;
};

export const FACE_COOLDOWNS = COOLDOWN_CHOICES;

const KEYS = { faceCheckin: 'corvel.faceCheckin', liveCode: 'corvel.liveCode', camera: 'corvel.faceCamera', cooldown: 'corvel.faceCooldown' };

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch {
    // Kept in this page until it reloads.
  }
}

/** A stored cooldown that is not one of the offered choices reads as 30 s. */
export function cooldown_seconds(text: string | null): number {
  const value = Number(text);
  return (FACE_COOLDOWNS as readonly number[]).includes(value) ? value : DEFAULT_COOLDOWN;
}

export function read_face_settings(): FaceSettings {
  return {
    faceCheckin: read(KEYS.faceCheckin) === 'on',
    liveCode: read(KEYS.liveCode) === 'on',
    camera: read(KEYS.camera) || null,
    cooldown: cooldown_seconds(read(KEYS.cooldown)),
  };
}

export const face_settings = create_store<FaceSettings>(read_face_settings());

/** Changes and stores some of the settings. */
export function set_face_settings(patch: Partial<FaceSettings>): void {
  if (patch.faceCheckin !== undefined) write(KEYS.faceCheckin, patch.faceCheckin ? 'on' : 'off');
  if (patch.liveCode !== undefined) write(KEYS.liveCode, patch.liveCode ? 'on' : 'off');
  if (patch.camera !== undefined) write(KEYS.camera, patch.camera);
  if (patch.cooldown !== undefined) write(KEYS.cooldown, String(cooldown_seconds(String(patch.cooldown))));
  face_settings.set({ ...patch, ...(patch.cooldown !== undefined ? { cooldown: cooldown_seconds(String(patch.cooldown)) } : {}) });
}

/** Rereads the settings (another window or a test changed the storage). */
export function reload_face_settings(): void {
  face_settings.set(read_face_settings());
}

/** Face check-in can be used unless the gym has turned it off. */
export function face_checkin_available(status: FaceStatus | undefined): boolean {
  return status?.enabled !== false;
}

// Another window of this PC changed a setting: follow it.
if (typeof window !== 'undefined') {
  window.addEventListener('storage', (event) => {
    if (event.key === null || Object.values(KEYS).includes(event.key)) reload_face_settings();
  });
}
