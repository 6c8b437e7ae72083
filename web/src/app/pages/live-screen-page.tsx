import { UserPlus } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui';
import { NewDropInButton } from '@/features/drop_ins';
import { use_editor } from '@/lib/editor';
import { FaceOptions, FacePanel, use_face_live } from '@/features/face';
import { GateOpenButtons } from '@/features/gates';
import { AddMemberDialog } from '@/features/members';
import { is_desktop } from '@/lib/desktop/shell';
import { useGym } from '@/lib/gym';
// A page loads with its route, so it is taken from its own module, not the
// feature's index (which the first screen's code imports).
import { LiveScreenPage } from '@/features/live_screen/components/live-screen-page';

/** The desk's live screen with the desk's buttons: drop-in sale, new member, the gates, face check-in. */
export default function DeskLiveScreenPage() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const editor = use_editor();
  const [adding, set_adding] = useState(false);
  const face = use_face_live(gymId);
  const add_blocked = editor.canAdd ? null : t('editor.changesOn', { device: editor.deviceName ?? '' });

  const controls = (
    <>
      {can('sell_sessions') && <NewDropInButton size="sm" />}
      {can('manage_members') && (
        <Button variant="primary" size="sm" disabled={add_blocked !== null} title={add_blocked ?? undefined} onClick={() => set_adding(true)}>
          <UserPlus className="size-4" aria-hidden />
          {t('members.add')}
        </Button>
      )}
      {is_desktop && <GateOpenButtons gymId={gymId} size="sm" />}
      <FaceOptions gymId={gymId} canManageGym={can('manage_gym')} />
    </>
  );

  return (
    <LiveScreenPage
      controls={controls}
      codePad={face.codePad}
      facePanel={({ sound, reload }) => <FacePanel gymId={gymId} sound={sound} onGranted={reload} />}
      faceRunning={face.running}
    >
      {adding && <AddMemberDialog onClose={() => set_adding(false)} onCreated={() => set_adding(false)} />}
    </LiveScreenPage>
  );
}
