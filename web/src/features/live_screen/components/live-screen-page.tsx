import { UserPlus } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { Button } from '@/components/ui';
import { NewDropInButton } from '@/features/drop_ins';
import { use_editor } from '@/lib/editor';
import { FaceOptions, FacePanel, use_face_live } from '@/features/face';
import { GateOpenButtons } from '@/features/gates';
import { AddMemberDialog } from '@/features/members';
import { is_desktop } from '@/lib/desktop/shell';
import { useGym } from '@/lib/gym';
import { leave_fullscreen, use_element_fullscreen } from './fullscreen';
import { LiveBoard } from './live-board';
import { OpenScreenButton } from './open-screen-button';

/** The desk's live screen in the main window: arrivals, face check-in, the code pad and the desk's own buttons. */
export default function LiveScreenPage() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const navigate = useNavigate();
  const editor = use_editor();
  const container = useRef<HTMLDivElement>(null);
  const [fullscreen, toggle_fullscreen] = use_element_fullscreen(container);
  const [adding, set_adding] = useState(false);
  const face = use_face_live(gymId);
  const add_blocked = editor.canAdd ? null : t('editor.changesOn', { device: editor.deviceName ?? '' });

  const open_member = can('manage_members')
    ? (memberId: string) => {
        void leave_fullscreen().then(() => navigate(`/g/${gymId}/members/${memberId}`));
      }
    : null;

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
      <OpenScreenButton gymId={gymId} />
    </>
  );

  return (
    <div ref={container} className="min-h-full bg-bg">
      <LiveBoard
        screen={null}
        filter={null}
        fullscreen={fullscreen}
        onFullscreen={toggle_fullscreen}
        controls={controls}
        openMember={open_member}
        codePad={face.codePad}
        facePanel={({ sound, reload }) => <FacePanel gymId={gymId} sound={sound} onGranted={reload} />}
        faceRunning={face.running}
      />
      {adding && <AddMemberDialog onClose={() => set_adding(false)} onCreated={() => set_adding(false)} />}
    </div>
  );
}
