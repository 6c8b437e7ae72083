import { toast } from 'sonner';
import { UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';

/**
 * The toast of a repair or action on this PC that did not go through: the
 * administrator's password prompt turned down, or the failure's text.
 */
export function toast_action_error(error: unknown): void {
  const text = error_text(error);
  if (text === 'canceled') toast.error(i18n.t('troubleshoot.adminRefused'));
  else toast.error(i18n.t('troubleshoot.actionFailed'), { description: <UserText>{text}</UserText> });
}
