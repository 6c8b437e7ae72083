// Runs the page's face pipeline on photos for the browser tests, and mounts
// the live screen's face panel on its own: built on its own and loaded into
// the served page, so the models and runtimes come from the page's build
// under /face/.
import { current_language, load_language } from '@/lib/i18n';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { createRoot } from 'react-dom/client';
import { door_flow } from '@/app/door';
import { FacePanel } from '@/features/face';
import { DoorContext } from '@/lib/door';
import type { FaceEntry } from '@/lib/offline/faces';
import { analyse_frame, type FrameAnalysis } from '@/features/face/analyse';
import { face_embedding } from '@/features/face/embedding';
import { best_face_match, is_face_match } from '@/features/face/match';
import { load_face_models, type FaceModels } from '@/features/face/models';

let models: FaceModels | null = null;

async function image(url: string): Promise<HTMLImageElement> {
  const element = new Image();
  element.src = url;
  await element.decode();
  return element;
}

/** The video mode tracks faces from frame to frame: a new photo is shown for a few frames before it counts. */
function settle(photo: HTMLImageElement): FrameAnalysis {
  let analysis = analyse_frame(models!, photo);
  for (let i = 0; i < 3; i += 1) analysis = analyse_frame(models!, photo);
  return analysis;
}

const probe = {
  async load(): Promise<{ delegate: string; ms: number }> {
    const start = performance.now();
    models = await load_face_models();
    return { delegate: models.delegate, ms: performance.now() - start };
  },
  async embed_photo(url: string) {
    const photo = await image(url);
    const analysis = settle(photo);
    if (analysis.problem || !analysis.face) return { problem: analysis.problem, box: analysis.face?.box ?? null, embedding: null };
    const embedding = await face_embedding(models!, photo, analysis);
    return { problem: null, box: analysis.face.box, embedding: Array.from(embedding) };
  },
  match(embedding: number[], entries: { memberId: string; vectors: number[][] }[]) {
    const match = best_face_match(
      Float32Array.from(embedding),
      entries.map((e): FaceEntry => ({ memberId: e.memberId, name: e.memberId, number: null, vectors: e.vectors.map((v) => Float32Array.from(v)) })),
    );
    return match && { memberId: match.entry.memberId, score: match.score, runnerUp: match.runnerUp, matched: is_face_match(match) };
  },
  /** The RGBA pixels of a photo, base64. */
  async decode_photo(url: string) {
    const photo = await image(url);
    const canvas = document.createElement('canvas');
    canvas.width = photo.naturalWidth;
    canvas.height = photo.naturalHeight;
    const context = canvas.getContext('2d')!;
    context.drawImage(photo, 0, 0);
    const bytes = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, rgba: btoa(text) };
  },
  /** Shows the face panel of gym 4; `granted` counts the arrivals it let in. */
  // The page's texts load before its first render; the probe does the same.
  async mount_panel() {
    await load_language(current_language());
    const host = document.createElement('main');
    host.id = 'face-probe-panel';
    document.body.append(host);
    const client = new QueryClient();
    createRoot(host).render(
      <QueryClientProvider client={client}>
        <DoorContext.Provider value={door_flow}>
          <FacePanel gymId="4" sound={false} onGranted={() => (probe.granted += 1)} />
        </DoorContext.Provider>
      </QueryClientProvider>,
    );
  },
  granted: 0,
  camera_error: async () => {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ video: true });
      for (const track of stream.getTracks()) track.stop();
      return null;
    } catch (error) {
      const { camera_error_text } = await import('@/lib/camera-errors');
      return camera_error_text(error, (key) => key);
    }
  },
};

declare global {
  interface Window {
    face_probe: typeof probe;
  }
}
window.face_probe = probe;
