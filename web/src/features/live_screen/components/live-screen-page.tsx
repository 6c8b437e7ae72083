import type { ReactNode } from 'react';
import { useRef } from 'react';
import { useNavigate } from 'react-router';
import { useGym } from '@/lib/gym';
import type { FaceSlot } from './live-board';
import { leave_fullscreen, use_element_fullscreen } from './fullscreen';
import { LiveBoard } from './live-board';
import { OpenScreenButton } from './open-screen-button';

export type LiveScreenPageProps = {
  /** The desk's own buttons, shown before the one that opens a screen window. */
  controls: ReactNode;
  /** Whether the code pad shows. */
  codePad: boolean;
  /** The face check-in panel, while it runs. */
  facePanel: (board: FaceSlot) => ReactNode;
  faceRunning: boolean;
  /** Shown over the page (a dialog it opened). */
  children?: ReactNode;
};

/** The desk's live screen in the main window: arrivals, face check-in, the code pad and the desk's own buttons. */
export function LiveScreenPage({ controls, codePad, facePanel, faceRunning, children }: LiveScreenPageProps) {
  const { gymId, can } = useGym();
  const navigate = useNavigate();
  const container = useRef<HTMLDivElement>(null);
  const [fullscreen, toggle_fullscreen] = use_element_fullscreen(container);

  const open_member = can('manage_members')
    ? (memberId: string) => {
        void leave_fullscreen().then(() => navigate(`/g/${gymId}/members/${memberId}`));
      }
    : null;

  return (
    <div ref={container} className="min-h-full bg-bg">
      <LiveBoard
        screen={null}
        filter={null}
        fullscreen={fullscreen}
        onFullscreen={toggle_fullscreen}
        controls={
          <>
            {controls}
            <OpenScreenButton gymId={gymId} />
          </>
        }
        openMember={open_member}
        codePad={codePad}
        facePanel={facePanel}
        faceRunning={faceRunning}
      />
      {children}
    </div>
  );
}
