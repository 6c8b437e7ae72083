import { count_unsent } from '@/lib/session-data';
import { create_store } from '@/lib/store';
import type { EditorStatus } from './types';

const STORAGE_KEY = 'tarvo.editor';

/** The status of a gym without an editor device: everyone edits while online. */
export const NOT_CONFIGURED: EditorStatus = {
  configured: false,
  this_device: false,
  device_name: null,
  online: false,
  released: false,
  seen_at: null,
  claimed_at: null,
  user: null,
  pending: 0,
  others_can_edit: true,
  others_can_add: true,
};

function is_status(value: unknown): value is EditorStatus {
  return value !== null && typeof value === 'object' && typeof (value as EditorStatus).configured === 'boolean';
}

function load(): Record<string, EditorStatus> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(STORAGE_KEY) ?? '{}');
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
    return Object.fromEntries(Object.entries(parsed).filter(([, status]) => is_status(status))) as Record<string, EditorStatus>;
  } catch {
    return {};
  }
}

/**
 * Each gym's last known editor status, by gym id. It is read from storage
 * when the page loads and written back on every change, so that an editor
 * device that starts offline still knows it is the editor.
 */
export const editor_status = create_store<Record<string, EditorStatus>>(load());

editor_status.subscribe((statuses) => {
  try {
    localStorage.setItem(STORAGE_KEY, JSON.stringify(statuses));
  } catch {
    // Storage unavailable: the status lasts for this page's life.
  }
});

/** Replaces the gym's stored status with a newer one. */
export function store_editor_status(gymId: string, status: EditorStatus): void {
  editor_status.set({ [gymId]: status });
}

/** Whether this device is the gym's editor device, by the last known status. */
export function is_editor_device(gymId: string): boolean {
  return editor_status.get()[gymId]?.this_device === true;
}

/** The changes and check-ins made here that the gym server has not received yet. */
export function unsent_count(): Promise<number> {
  return count_unsent();
}
