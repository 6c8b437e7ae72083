import { useGym } from '@/lib/gym';
import { online_state } from '@/lib/online';
import { editor_status } from './status';
import type { EditorRights, EditorStatus } from './types';

/**
 * What a gym's editor status allows on this device. Without an editor device
 * everyone edits; the editor device always edits, offline too; any other
 * device edits only while it is online and the server allows it, and adds
 * (payments, registrations) on the same condition with the server's wider
 * rule.
 */
export function editor_rights(status: EditorStatus | undefined, online: boolean): EditorRights {
  if (!status?.configured) {
    return { configured: false, thisDevice: false, canEdit: true, canAdd: true, deviceName: null };
  }
  const canEdit = status.this_device || (online && status.others_can_edit);
  return {
    configured: true,
    thisDevice: status.this_device,
    canEdit,
    canAdd: canEdit || (online && status.others_can_add),
    deviceName: status.device_name,
  };
}

/** What the open gym's editor status allows on this device, kept up to date. */
export function use_editor(): EditorRights {
  const { gymId } = useGym();
  const status = editor_status.use((s) => s[gymId]);
  const online = online_state.use((s) => s.online);
  return editor_rights(status, online);
}
