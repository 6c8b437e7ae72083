import type { EditorRights } from './types';

export type { EditorRights, EditorStatus } from './types';

/** What the open gym's editor status allows on this device. */
export function use_editor(): EditorRights {
  return { configured: false, thisDevice: false, canEdit: true, canAdd: true, deviceName: null };
}
