import { api } from '../api/client';
import { is_unreachable } from '../api/error';
import { is_desktop } from '../desktop/shell';
import { add_memory_wiper } from '../session-data';
import { create_store } from '../store';
import { FACES_CHANNEL, on_notice, post_notice } from './channels';
import { wipe_generation } from './db';
import { base64_to_bytes, bytes_to_base64, read_sealed, write_sealed } from './seal';
import { SharedRuns } from './shared-runs';

/** The only face model whose templates this page can compare. */
export const FACE_MODEL = 'mobilefacenet-192-v1';
/** Face templates are fetched in full again once the last full set is this old. */
export const FACES_FULL_MS = 21_600_000;

export type StoredFace = { name: string; number: number | string | null; embeddings: string[] };

export type FaceRecord = {
  generated_at: string | null;
  /** ms since 1970; 0 = never. */
  full_at: number;
  enabled: boolean;
  faces: Record<string, StoredFace>;
};

export type FaceEntry = { memberId: string; name: string; number: number | string | null; vectors: Float32Array[] };

export type FaceStatus = { enabled: boolean; count: number; syncedAt: number | null };

type FacesAnswer = {
  full?: boolean;
  generated_at?: string | null;
  enabled?: boolean;
  model?: string | null;
  faces?: { gym_member_id: string; full_name: string; member_number: number | string | null; embeddings: string[] }[];
  removed?: string[];
};

/** Per gym: whether face check-in is on, how many members have templates, and when they were synced. */
export const face_status = create_store<Record<string, FaceStatus | undefined>>({});

const memory = new Map<string, FaceRecord>();
const loading = new SharedRuns<FaceRecord>();
const refreshing = new SharedRuns<FaceRecord>();
const decoded = new WeakMap<FaceRecord, FaceEntry[]>();

const faces_key = (gymId: string) => `faces:${gymId}`;

const empty_record = (): FaceRecord => ({ generated_at: null, full_at: 0, enabled: true, faces: {} });

/** The unit-length vector of a base64 embedding; null for bad base64, empty text or a length not a multiple of 4. */
export function decode_embedding(text: string): Float32Array | null {
  if (!text) return null;
  let bytes: Uint8Array;
  try {
    bytes = base64_to_bytes(text);
  } catch {
    return null;
  }
  if (bytes.length === 0 || bytes.length % 4 !== 0) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const vector = new Float32Array(bytes.length / 4);
  let sum = 0;
  for (let i = 0; i < vector.length; i += 1) {
    vector[i] = view.getFloat32(i * 4, true);
    sum += vector[i] * vector[i];
  }
  const length = Math.sqrt(sum) || 1;
  for (let i = 0; i < vector.length; i += 1) vector[i] /= length;
  return vector;
}

/** The base64 of a vector as consecutive little-endian 32-bit floats. */
export function encode_embedding(vector: ArrayLike<number>): string {
  const bytes = new Uint8Array(vector.length * 4);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < vector.length; i += 1) view.setFloat32(i * 4, vector[i], true);
  return bytes_to_base64(bytes);
}

function set_status(gymId: string, record: FaceRecord): void {
  const synced = record.generated_at ? Date.parse(record.generated_at) : Number.NaN;
  face_status.set({
    [gymId]: { enabled: record.enabled, count: Object.keys(record.faces).length, syncedAt: Number.isNaN(synced) ? null : synced },
  });
}

function keep(gymId: string, record: FaceRecord): FaceRecord {
  memory.set(gymId, record);
  set_status(gymId, record);
  return record;
}

async function read_record(gymId: string): Promise<FaceRecord> {
  const record = empty_record();
  if (is_desktop) {
    const stored = await read_sealed<Partial<FaceRecord>>(faces_key(gymId));
    if (stored && typeof stored === 'object') Object.assign(record, stored);
    if (!record.faces || typeof record.faces !== 'object') record.faces = {};
  }
  return record;
}

/** The gym's face templates: in memory, else one shared load from the store over the defaults. */
export function load_faces(gymId: string): Promise<FaceRecord> {
  const held = memory.get(gymId);
  if (held) return Promise.resolve(held);
  return loading.run(gymId, () => read_record(gymId).then((record) => memory.get(gymId) ?? keep(gymId, record)));
}

/** Keeps the record in memory and, in the shell, seals it, stores it and tells the other windows. */
export async function store_faces(gymId: string, record: FaceRecord, generation = wipe_generation()): Promise<void> {
  if (generation !== wipe_generation()) return;
  keep(gymId, record);
  if (!is_desktop) return;
  try {
    await write_sealed(faces_key(gymId), record, generation);
    post_notice(FACES_CHANNEL, { gymId });
  } catch {
    // The templates stay in this window; the next change stores them again.
  }
}

/** The record after the server's answer: a full set replaces, a delta removes then adds (only for our model). */
export function apply_faces_answer(current: FaceRecord, answer: FacesAnswer, now = Date.now()): FaceRecord {
  const enabled = answer.enabled ?? true;
  const faces: Record<string, StoredFace> = answer.full ? {} : { ...current.faces };
  for (const id of answer.removed ?? []) delete faces[id];
  if (answer.model === FACE_MODEL) {
    for (const face of answer.faces ?? []) {
      faces[face.gym_member_id] = { name: face.full_name, number: face.member_number, embeddings: face.embeddings ?? [] };
    }
  }
  return {
    generated_at: answer.generated_at ?? null,
    enabled,
    full_at: answer.full ? now : current.full_at,
    faces: enabled ? faces : {},
  };
}

async function refresh(gymId: string): Promise<FaceRecord> {
  const current = await load_faces(gymId);
  const generation = wipe_generation();
  const full = !current.generated_at || !current.full_at || !current.enabled || Date.now() - current.full_at > FACES_FULL_MS;
  let answer: FacesAnswer;
  try {
    answer = await api.get<FacesAnswer>(`/gyms/${gymId}/attendance/faces`, full ? undefined : { since: current.generated_at });
  } catch (error) {
    if (is_unreachable(error)) return current;
    throw error;
  }
  const next = apply_faces_answer(memory.get(gymId) ?? current, answer ?? {});
  await store_faces(gymId, next, generation);
  return next;
}

/** Brings the gym's face templates up to date; a second call while one runs shares it. */
export function refresh_faces(gymId: string): Promise<FaceRecord> {
  return refreshing.run(gymId, () => refresh(gymId));
}

export async function put_face(gymId: string, memberId: string, name: string, number: number | string | null, embeddings: string[]): Promise<void> {
  const current = await load_faces(gymId);
  await store_faces(gymId, { ...current, faces: { ...current.faces, [memberId]: { name, number, embeddings } } });
}

export async function remove_face(gymId: string, memberId: string): Promise<void> {
  const current = await load_faces(gymId);
  if (!(memberId in current.faces)) return;
  const faces = { ...current.faces };
  delete faces[memberId];
  await store_faces(gymId, { ...current, faces });
}

/** The gym's members with their decodable face vectors. */
export async function face_entries(gymId: string): Promise<FaceEntry[]> {
  const record = await load_faces(gymId);
  const known = decoded.get(record);
  if (known) return known;
  const entries = Object.entries(record.faces).map(([memberId, face]) => ({
    memberId,
    name: face.name,
    number: face.number,
    vectors: (face.embeddings ?? []).map(decode_embedding).filter((v): v is Float32Array => v !== null),
  }));
  decoded.set(record, entries);
  return entries;
}

export function forget_faces(): void {
  memory.clear();
  loading.clear();
  refreshing.clear();
  const status = face_status.get();
  face_status.set(Object.fromEntries(Object.keys(status).map((id) => [id, undefined])));
}

on_notice(FACES_CHANNEL, (message) => {
  const gymId = String(message.gymId ?? '');
  if (!gymId) return;
  memory.delete(gymId);
  void load_faces(gymId).catch(() => undefined);
});

add_memory_wiper(forget_faces);
