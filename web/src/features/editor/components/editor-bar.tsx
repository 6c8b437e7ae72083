import { MonitorSmartphone } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { UserSentence } from '@/components/ui/user-sentence';
import { useGym } from '@/lib/gym';
import { online_state } from '@/lib/online';
import { editor_status } from '@/lib/editor/status';

/** Under the header of a gym's pages: what this device may do while another device is the editor. */
export function EditorBar() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const status = editor_status.use((s) => s[gymId]);
  const online = online_state.use((s) => s.online);
  if (!status?.configured || status.this_device) return null;
  const device = status.device_name ?? '';

  let text;
  if (online && status.others_can_edit) {
    text = <UserSentence text={([d]) => t('editor.othersCanEdit', { device: d })} values={[device]} />;
  } else {
    text = (
      <>
        <UserSentence text={([d]) => t('editor.changesOn', { device: d })} values={[device]} />{' '}
        {online && status.others_can_add ? t('editor.othersCanAdd') : t('editor.othersCheckInOnly')}
      </>
    );
  }
  return (
    <div className="flex shrink-0 items-center gap-2 border-b border-line bg-subtle px-4 py-2 text-sm text-fg md:px-6" data-testid="editor-bar">
      <MonitorSmartphone className="size-4 shrink-0 text-muted" aria-hidden />
      <p className="min-w-0">{text}</p>
    </div>
  );
}
