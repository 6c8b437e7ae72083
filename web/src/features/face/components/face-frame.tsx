import { class_join } from '@/lib/class-join';
import type { FaceBox } from './pipeline';

export type FrameView = { box: FaceBox | null; width: number; height: number; usable: boolean };

/**
 * The camera shown as a mirror, with the face's box drawn over it: green
 * when the face can be used, amber otherwise. The box follows the picture,
 * not the reading direction, so this part is laid out left to right.
 */
export function MirroredVideo({ video, frame, label }: { video: React.RefObject<HTMLVideoElement | null>; frame: FrameView | null; label: string }) {
  const box = frame?.box && frame.width > 0 && frame.height > 0 ? frame.box : null;
  return (
    <div dir="ltr" className="relative aspect-video w-full overflow-hidden rounded-xl bg-black">
      <video ref={video} aria-label={label} muted playsInline autoPlay className="h-full w-full object-cover" style={{ transform: 'scaleX(-1)' }} />
      {box && frame && (
        <div
          data-testid="face-box"
          data-usable={frame.usable ? 'yes' : 'no'}
          aria-hidden
          className={class_join('pointer-events-none absolute rounded-lg border-4 transition-all', frame.usable ? 'border-success' : 'border-warning')}
          style={{
            left: `${(1 - (box.x + box.w) / frame.width) * 100}%`,
            top: `${(box.y / frame.height) * 100}%`,
            width: `${(box.w / frame.width) * 100}%`,
            height: `${(box.h / frame.height) * 100}%`,
          }}
        />
      )}
    </div>
  );
}
