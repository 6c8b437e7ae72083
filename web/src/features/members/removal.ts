import { useTranslation } from 'react-i18next';
import { use_editor } from '@/lib/editor';

const PHONE_OR_TABLET = /Android|iPhone|iPad|Mobi/i;

export type RemovalRights = { canEdit: boolean; thisDevice: boolean; deviceName: string | null };

/**
 * Removing members (archive, restore, delete for good, emptying the bin)
 * needs the right to change members here, and on a phone or tablet it is
 * kept to the gym's editor device.
 */
export function removal_allowed(rights: RemovalRights, user_agent: string = navigator.userAgent): boolean {
  return rights.canEdit && (rights.thisDevice || !PHONE_OR_TABLET.test(user_agent));
}

/** Whether this device may remove members, and the tooltip when it may not. */
export function use_removal_rule(): { allowed: boolean; reason: string | null } {
  const { t } = useTranslation();
  const editor = use_editor();
  const allowed = removal_allowed(editor);
  return { allowed, reason: allowed ? null : t('editor.changesOn', { device: editor.deviceName ?? '' }) };
}
