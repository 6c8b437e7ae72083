import { useQueryClient } from '@tanstack/react-query';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Dialog, FormError } from '@/components/ui';
import { api } from '@/lib/api/client';
import { class_join } from '@/lib/class-join';
import { error_text } from '@/lib/errors';
import { encode_embedding, face_entries, FACE_MODEL, put_face } from '@/lib/offline/faces';
import { ENROL_SHOT_GAP_MS, ENROL_SHOTS, FRAME_INTERVAL_MS } from '../constants';
import { review_shots, type ShotsReview } from './enrolment';
import { MirroredVideo, type FrameView } from './face-frame';
import { use_face_start } from './face-start';
import { use_face_pipeline } from './pipeline';

const HAVE_CURRENT_DATA = 2;

export type EnrollMember = { id: string; full_name: string; member_number: number | string | null };

export type EnrollDialogProps = {
  open: boolean;
  onOpenChange(open: boolean): void;
  gymId: string;
  member: EnrollMember;
};

type FaceAnswer = { enrolled: boolean; enrolled_at: string | null };

/** The member's page answer carries the face record; saving one updates it at once. */
const member_key = (gymId: string, memberId: string) => ['member', gymId, memberId];

/**
 * Takes three shots of the member's face from the camera, checks that they
 * agree and whether another member looks the same, and saves them once the
 * desk confirms that the member agreed.
 */
export function EnrollDialog({ open, onOpenChange, gymId, member }: EnrollDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={t('face.enroll.title', { name: member.full_name })} size="lg">
      {open && <EnrollBody gymId={gymId} member={member} onDone={() => onOpenChange(false)} />}
    </Dialog>
  );
}

function EnrollBody({ gymId, member, onDone }: { gymId: string; member: EnrollMember; onDone(): void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const pipeline = use_face_pipeline();
  const [shots, set_shots] = useState<Float32Array[]>([]);
  const [review, set_review] = useState<ShotsReview | null>(null);
  const capturing = review === null;
  const start = use_face_start(pipeline, capturing, null);
  const { camera, models, retry } = start;
  const [frame, set_frame] = useState<FrameView | null>(null);
  const [status, set_status] = useState<string | null>(null);
  const [saving, set_saving] = useState(false);
  const [save_error, set_save_error] = useState<string | null>(null);
  const last_shot = useRef(Number.NEGATIVE_INFINITY);
  const taken = useRef<Float32Array[]>([]);

  const ready = capturing && camera.ready && models !== null;
  useEffect(() => {
    const video = camera.video.current;
    if (!ready || !models || !video) return;
    let stopped = false;
    let done = false;
    let timer: number | undefined;
    const finish = async (all: Float32Array[]) => {
      const others = (await face_entries(gymId).catch(() => [])).filter((entry) => entry.memberId !== member.id);
      if (!stopped) set_review(review_shots(all, others, pipeline.best));
    };
    const step = async () => {
      const analysis = await pipeline.analyse(models.value, video);
      if (stopped) return;
      set_frame({ box: analysis.face?.box ?? null, width: analysis.width, height: analysis.height, usable: analysis.problem === null });
      if (analysis.problem) {
        set_status(`face.problems.${analysis.problem}`);
        return;
      }
      set_status('face.enroll.hold');
      if (Date.now() - last_shot.current < ENROL_SHOT_GAP_MS) return;
      const shot = await pipeline.embed(models.value, video, analysis);
      if (stopped) return;
      last_shot.current = Date.now();
      taken.current = [...taken.current, Float32Array.from(shot)];
      set_shots(taken.current);
      if (taken.current.length >= ENROL_SHOTS) {
        done = true;
        await finish(taken.current);
      }
    };
    const tick = async () => {
      try {
        if (video.readyState >= HAVE_CURRENT_DATA) await step();
      } catch {
        // A frame that fails is skipped.
      }
      if (!stopped && !done) timer = window.setTimeout(() => void tick(), FRAME_INTERVAL_MS);
    };
    timer = window.setTimeout(() => void tick(), FRAME_INTERVAL_MS);
    return () => {
      stopped = true;
      window.clearTimeout(timer);
    };
  }, [ready, models, camera.video, pipeline, gymId, member.id]);

  const again = () => {
    taken.current = [];
    last_shot.current = Number.NEGATIVE_INFINITY;
    set_shots([]);
    set_review(null);
    set_save_error(null);
    set_status(null);
  };

  const save = async () => {
    if (saving || review?.kind !== 'ready') return;
    set_saving(true);
    set_save_error(null);
    const embeddings = shots.map((shot) => encode_embedding(shot));
    try {
      const answer = await api.put<FaceAnswer>(`/gyms/${gymId}/members/${member.id}/face`, { consent: true, model: FACE_MODEL, embeddings });
      await put_face(gymId, member.id, member.full_name, member.member_number, embeddings);
      const face = { enrolled: true, enrolled_at: answer?.enrolled_at ?? new Date().toISOString() };
      client.setQueryData(member_key(gymId, member.id), (current: unknown) => (current && typeof current === 'object' ? { ...current, face } : current));
      void client.invalidateQueries({ queryKey: member_key(gymId, member.id) });
      toast.success(t('face.enroll.saved'));
      onDone();
    } catch (error) {
      set_save_error(error_text(error));
      set_saving(false);
    }
  };

  const problem = start.problem ? t(start.problem) : null;
  const line = !capturing ? null : (problem ?? t(!camera.ready || !models ? 'face.live.loading' : (status ?? 'face.enroll.hold')));

  return (
    <div className="flex flex-col gap-4">
      {capturing && <MirroredVideo video={camera.video} frame={frame} label={t('face.live.camera')} />}
      <div className="flex items-center justify-center gap-2" aria-label={t('face.enroll.progress', { n: shots.length, total: ENROL_SHOTS })} role="img">
        {Array.from({ length: ENROL_SHOTS }, (_, k) => (
          <span key={k} className={class_join('size-3 rounded-full', k < shots.length ? 'bg-success' : 'bg-line')} />
        ))}
      </div>
      <p className="text-center text-sm text-muted">{t('face.enroll.progress', { n: shots.length, total: ENROL_SHOTS })}</p>
      {line && (
        <p aria-live="polite" className={class_join('text-center text-sm font-semibold', problem ? 'text-danger' : 'text-fg')}>
          {line}
        </p>
      )}
      {problem && (
        <Button size="sm" variant="secondary" onClick={retry} className="self-center">
          {t('face.live.retry')}
        </Button>
      )}
      {review?.kind === 'inconsistent' && (
        <p className="rounded-lg border border-danger/60 bg-danger/10 px-3 py-2 text-sm text-danger">{t('face.enroll.inconsistent')}</p>
      )}
      {review?.kind === 'ready' && (
        <>
          {review.lookalike && (
            <p className="rounded-lg border border-warning/60 bg-warning/10 px-3 py-2 text-sm text-warning">
              {t('face.enroll.lookalike', { name: review.lookalike.name || `#${review.lookalike.number ?? ''}`, number: review.lookalike.number ?? '' })}
            </p>
          )}
          <p className="text-sm font-semibold text-success">{t('face.enroll.ready')}</p>
        </>
      )}
      <FormError message={save_error} />
      {review && (
        <div className="flex flex-wrap justify-end gap-2">
          <Button variant="outline" onClick={again} disabled={saving}>
            {t('face.enroll.again')}
          </Button>
          {review.kind === 'ready' && (
            <Button onClick={() => void save()} loading={saving}>
              {t('face.enroll.save')}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
