import { http, HttpResponse } from 'msw';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';
import { wipe_offline_store } from './db';
import { decode_embedding, encode_embedding, face_entries, face_status, forget_faces, load_faces, put_face, refresh_faces } from './faces';

await vi.hoisted(async () => {
  const { install_fake_shell, fake_secrets } = await import('@/testing/fake-shell');
  fake_secrets(install_fake_shell('main'));
});

const GYM = '2';
const face = (id: string, name: string) => ({ gym_member_id: id, full_name: name, member_number: 1, embeddings: [encode_embedding([3, 4])] });

function serve(answers: Record<string, unknown>[]): (string | null)[] {
  const asked: (string | null)[] = [];
  server.use(
    http.get(api_url(`/gyms/${GYM}/attendance/faces`), ({ request }) => {
      asked.push(new URL(request.url).searchParams.get('since'));
      return HttpResponse.json({ data: answers.shift() });
    }),
  );
  return asked;
}

beforeEach(async () => {
  forget_faces();
  await wipe_offline_store();
});

describe('face embeddings', () => {
  it.each([
    { text: '', gives: null },
    { text: 'not base64!', gives: null },
    { text: btoa('abc'), gives: null },
    { text: encode_embedding([3, 4]), gives: [0.6, 0.8] },
    { text: encode_embedding([0, 0]), gives: [0, 0] },
    { text: encode_embedding(Array.from({ length: 192 }, (_, i) => (i % 2 ? 2 : -2))), gives: Array.from({ length: 192 }, (_, i) => (i % 2 ? 1 : -1) / Math.sqrt(192)) },
  ])('decodes "$text"', ({ text, gives }) => {
    const vector = decode_embedding(text);
    if (gives === null) expect(vector).toBeNull();
    else expect(Array.from(vector ?? [])).toEqual(gives.map((v) => expect.closeTo(v, 6)));
  });
});

describe('face templates', () => {
  it('adds nothing from an answer for another model, only removes', async () => {
    const asked = serve([
      { full: true, generated_at: '2026-03-10T09:00:00Z', enabled: true, model: 'mobilefacenet-192-v1', faces: [face('a', 'Amel'), face('b', 'Bilal')], removed: [] },
      { full: false, generated_at: '2026-03-10T09:10:00Z', enabled: true, model: 'arcface-512', faces: [face('c', 'Chafia'), face('a', 'Amel new')], removed: ['b'] },
    ]);
    await refresh_faces(GYM);
    const after = await refresh_faces(GYM);

    expect(asked).toEqual([null, '2026-03-10T09:00:00Z']);
    expect(after.faces).toEqual({ a: { name: 'Amel', number: 1, embeddings: [encode_embedding([3, 4])] } });
    expect(face_status.get()[GYM]).toEqual({ enabled: true, count: 1, syncedAt: Date.parse('2026-03-10T09:10:00Z') });

    // Read back from the store, as another window would, and decoded.
    forget_faces();
    const entries = await face_entries(GYM);
    expect(entries.map((e) => [e.memberId, e.name])).toEqual([['a', 'Amel']]);
    expect(Array.from(entries[0].vectors[0])).toEqual([expect.closeTo(0.6, 6), expect.closeTo(0.8, 6)]);
  });

  it('keeps the templates when the server cannot be reached, and empties them when face check-in is off', async () => {
    await put_face(GYM, 'a', 'Amel', 1, [encode_embedding([1, 0])]);
    server.use(http.get(api_url(`/gyms/${GYM}/attendance/faces`), () => new HttpResponse(null, { status: 503 })));
    expect(Object.keys((await refresh_faces(GYM)).faces)).toEqual(['a']);

    serve([{ full: true, generated_at: '2026-03-10T09:00:00Z', enabled: false, model: 'mobilefacenet-192-v1', faces: [face('b', 'Bilal')] }]);
    const off = await refresh_faces(GYM);
    expect(off).toMatchObject({ enabled: false, faces: {} });
    forget_faces();
    await expect(load_faces(GYM)).resolves.toMatchObject({ enabled: false, faces: {} });
  });
});
