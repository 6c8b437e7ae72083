import { ScanFace } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui';
import { CHECKIN_TONE_CLASS, checkin_error_message, checkin_result_message, play_checkin_tone, type CheckinMessage, type CheckinResult } from '@/lib/checkin';
import { use_door } from '@/lib/door';
import { class_join } from '@/lib/class-join';
import { face_entries, face_status, load_faces, refresh_faces, type FaceEntry } from '@/lib/offline/faces';
import { FRAME_INTERVAL_MS, MATCH_FRAMES, MESSAGE_MS, PAUSE_AFTER_CHECKIN_MS, REFUSAL_COOLDOWN_MS, TEMPLATE_REFRESH_MS, UNKNOWN_AFTER_MS } from '../constants';
import { MirroredVideo, type FrameView } from './face-frame';
import { use_face_start } from './face-start';
import { face_checkin_available, face_settings, set_face_settings } from './face-settings';
import { use_face_pipeline, type FaceMatch, type FrameAnalysis } from './pipeline';

/** A video element holds a frame to draw from this ready state on. */
const HAVE_CURRENT_DATA = 2;

/** The results after which the member simply waits for the chosen cooldown. */
const ACCEPTED = new Set<string>(['granted', 'queued', 'already_checked_in']);

export type FacePanelProps = {
  gymId: string;
  /** The live screen's sound: tones play only while it is on. */
  sound: boolean;
  /** Reloads the live list after someone is let in. */
  onGranted(): void;
};

/** The member's name for the check-in: the template's name, else "#" and the member number. */
function entry_name(entry: FaceEntry): string {
  return entry.name || `#${entry.number ?? ''}`;
}

/**
 * The live screen's face check-in: off, it offers to turn it on; on, it
 * refreshes the gym's templates, watches the camera and checks in the member
 * it recognises in two frames in a row.
 */
export function FacePanel({ gymId, sound, onGranted }: FacePanelProps) {
  const on = face_settings.use((s) => s.faceCheckin);
  const status = face_status.use((s) => s[gymId]);

  useEffect(() => {
    void load_faces(gymId).catch(() => undefined);
    void refresh_faces(gymId).catch(() => undefined);
  }, [gymId]);

  useEffect(() => {
    if (!on) return;
    const timer = window.setInterval(() => void refresh_faces(gymId).catch(() => undefined), TEMPLATE_REFRESH_MS);
    return () => window.clearInterval(timer);
  }, [gymId, on]);

  if (!face_checkin_available(status)) return null;
  const templates = status?.count ?? 0;
  if (!on) return <FaceOff templates={templates} />;
  return <FaceRunning gymId={gymId} sound={sound} onGranted={onGranted} templates={templates} syncedAt={status?.syncedAt ?? null} />;
}

function FaceOff({ templates }: { templates: number }) {
  const { t } = useTranslation();
  return (
    <section className="flex flex-col items-center gap-3 rounded-2xl border border-line bg-surface p-4 text-center">
      <ScanFace className="size-8 text-muted" aria-hidden />
      <h2 className="text-base font-semibold text-fg">{t('face.live.title')}</h2>
      <p className="text-sm text-muted">{templates === 0 ? t('face.live.noFaces') : t('face.live.offHint')}</p>
      <Button size="sm" onClick={() => set_face_settings({ faceCheckin: true })}>
        {t('face.live.turnOn')}
      </Button>
    </section>
  );
}

type LoopState = {
  streak: { memberId: string; count: number } | null;
  unknownSince: number | null;
  pausedUntil: number;
  nextAllowed: Map<string, number>;
};

function FaceRunning({ gymId, sound, onGranted, templates, syncedAt }: FacePanelProps & { templates: number; syncedAt: number | null }) {
  const { checkin_face } = use_door();
  const { t } = useTranslation();
  const pipeline = use_face_pipeline();
  const deviceId = face_settings.use((s) => s.camera);
  const cooldown = face_settings.use((s) => s.cooldown);
  const start = use_face_start(pipeline, true, deviceId);
  const { camera, models, retry } = start;
  const [frame, set_frame] = useState<FrameView | null>(null);
  const [status, set_status] = useState<string | null>(null);
  const [message, set_message] = useState<CheckinMessage | null>(null);
  const entries = useRef<FaceEntry[]>([]);
  const loop = useRef<LoopState>({ streak: null, unknownSince: null, pausedUntil: 0, nextAllowed: new Map() });
  // The loop reads the latest props without restarting.
  const latest = useRef({ sound, onGranted, cooldown, templates });
  latest.current = { sound, onGranted, cooldown, templates };

  useEffect(() => {
    let live = true;
    face_entries(gymId).then(
      (list) => {
        if (live) entries.current = list;
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [gymId, templates, syncedAt]);

  useEffect(() => {
    if (!message) return;
    const timer = window.setTimeout(() => set_message(null), MESSAGE_MS);
    return () => window.clearTimeout(timer);
  }, [message]);

  const tone = (kind: string) => {
    if (latest.current.sound) void play_checkin_tone(kind).catch(() => undefined);
  };

  const show_result = (result: CheckinResult, fallback_name: string) => {
    // The live list sounds a new arrival itself.
    if (result.status === 'granted') latest.current.onGranted();
    else tone(result.status);
    set_message(checkin_result_message(t, result, result.member?.full_name || fallback_name));
  };

  const check_in = useCallback(
    async (match: FaceMatch) => {
      const state = loop.current;
      const { entry } = match;
      const name = entry_name(entry);
      set_status('face.live.checking');
      let accepted = false;
      try {
        const result = await checkin_face(gymId, { id: entry.memberId, full_name: name }, match.score);
        accepted = ACCEPTED.has(result.status);
        show_result(result, name);
      } catch (error) {
        tone('denied');
        set_message(checkin_error_message(t, error));
      }
      const now = Date.now();
      state.nextAllowed.set(entry.memberId, now + (accepted ? latest.current.cooldown * 1000 : REFUSAL_COOLDOWN_MS));
      state.pausedUntil = now + PAUSE_AFTER_CHECKIN_MS;
      state.streak = null;
      set_status(null);
    },
    // The helpers it calls read the latest props through `latest`.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [gymId, t, checkin_face],
  );

  const step = useCallback(
    async (value: unknown, video: HTMLVideoElement) => {
      const analysis: FrameAnalysis = await pipeline.analyse(value, video);
      set_frame({ box: analysis.face?.box ?? null, width: analysis.width, height: analysis.height, usable: analysis.problem === null });
      const state = loop.current;
      const now = Date.now();
      if (now < state.pausedUntil) return;
      if (analysis.problem) {
        state.streak = null;
        state.unknownSince = null;
        if (analysis.problem !== 'no_face') set_status(`face.problems.${analysis.problem}`);
        else set_status(latest.current.templates === 0 ? 'face.live.noFaces' : 'face.live.hint');
        return;
      }
      const embedding = await pipeline.embed(value, video, analysis);
      const match = pipeline.best(embedding, entries.current);
      if (!match || !pipeline.is_match(match)) {
        state.streak = null;
        state.unknownSince ??= now;
        if (now - state.unknownSince >= UNKNOWN_AFTER_MS) set_status('face.live.unknown');
        return;
      }
      state.unknownSince = null;
      set_status(null);
      const memberId = match.entry.memberId;
      state.streak = state.streak?.memberId === memberId ? { memberId, count: state.streak.count + 1 } : { memberId, count: 1 };
      if (state.streak.count < MATCH_FRAMES) return;
      if ((state.nextAllowed.get(memberId) ?? 0) > now) return;
      await check_in(match);
    },
    [pipeline, check_in],
  );

  const ready = camera.ready && models !== null;
  useEffect(() => {
    const video = camera.video.current;
    if (!ready || !models || !video) return;
    let stopped = false;
    let busy = false;
    let timer: number | undefined;
    const tick = async () => {
      timer = undefined;
      busy = true;
      try {
        if (video.readyState >= HAVE_CURRENT_DATA) await step(models.value, video);
      } catch {
        // A frame that fails is skipped; the next one is tried as usual.
      } finally {
        busy = false;
      }
      schedule();
    };
    const schedule = () => {
      if (stopped || busy || timer !== undefined || document.visibilityState !== 'visible') return;
      timer = window.setTimeout(() => void tick(), FRAME_INTERVAL_MS);
    };
    document.addEventListener('visibilitychange', schedule);
    schedule();
    return () => {
      stopped = true;
      window.clearTimeout(timer);
      document.removeEventListener('visibilitychange', schedule);
    };
  }, [ready, models, camera.video, step]);

  const problem = start.problem ? t(start.problem) : null;
  const line = message ?? (problem ? { text: problem, tone: 'danger' as const } : null);
  const idle_text = !ready ? t('face.live.loading') : t(status ?? (templates === 0 ? 'face.live.noFaces' : 'face.live.hint'));

  return (
    <section className="flex flex-col gap-3 rounded-2xl border border-line bg-surface p-4" aria-label={t('face.live.title')}>
      <MirroredVideo video={camera.video} frame={frame} label={t('face.live.camera')} />
      <div aria-live="polite" className="min-h-10">
        {line ? (
          <p className={class_join('rounded-lg border px-3 py-2 text-center text-sm font-semibold', CHECKIN_TONE_CLASS[line.tone])}>{line.text}</p>
        ) : (
          <p className="px-3 py-2 text-center text-sm font-semibold text-fg">{idle_text}</p>
        )}
      </div>
      {problem && (
        <Button size="sm" variant="secondary" onClick={retry} className="self-center">
          {t('face.live.retry')}
        </Button>
      )}
    </section>
  );
}
