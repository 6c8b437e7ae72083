import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { encode_embedding, face_entries, forget_faces, store_faces } from '@/lib/offline/faces';
import { api_url, HOSTED, server } from '@/testing/server';
import { EMBEDDING_LENGTH } from '../constants';
import { EnrollDialog } from './enroll-dialog';
import { fake_pipeline, person, video_has_frames, type Scene } from './fake-pipeline';
import { FacePipelineProvider } from './pipeline';

/** A face whose values all differ, so that a wrong byte order or length shows. */
const FACE = (() => {
  const vector = new Float32Array(EMBEDDING_LENGTH).map((_, i) => Math.sin(i + 1));
  const length = Math.hypot(...vector);
  return vector.map((v) => v / length);
})();
const SAME: Scene = { face: FACE };

const MEMBER = { id: 'm-9', full_name: 'Amel Haddad', member_number: 9 };

const run = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

async function open_dialog(fake = fake_pipeline(SAME)) {
  const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  client.setQueryData(['member', '4', MEMBER.id], { member: { id: MEMBER.id }, face: null });
  const closed = vi.fn();
  render(
    <QueryClientProvider client={client}>
      <FacePipelineProvider pipeline={fake.pipeline}>
        <EnrollDialog open onOpenChange={closed} gymId="4" member={MEMBER} />
      </FacePipelineProvider>
    </QueryClientProvider>,
  );
  await run(0);
  await run(0);
  return { fake, client, closed };
}

async function seed_templates(faces: Record<string, { name: string; number: number; vector: Float32Array }>) {
  await store_faces('4', {
    generated_at: '2026-12-16T07:00:00Z',
    full_at: Date.now(),
    enabled: true,
    faces: Object.fromEntries(Object.entries(faces).map(([id, f]) => [id, { name: f.name, number: f.number, embeddings: [encode_embedding(f.vector)] }])),
  });
}

function floats(base64: string): number[] {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const view = new DataView(bytes.buffer);
  return Array.from({ length: bytes.length / 4 }, (_, i) => view.getFloat32(i * 4, true));
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
  vi.setSystemTime(Date.parse('2026-12-16T08:00:00Z'));
  await i18n.changeLanguage('en');
  video_has_frames();
  // The member's own earlier face is no look-alike of the new one.
  await seed_templates({ [MEMBER.id]: { name: MEMBER.full_name, number: 9, vector: FACE } });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  forget_faces();
});

describe('face enrolment', () => {
  it("takes three shots 700 ms apart, then saves them with the member's consent", async () => {
    let body: unknown = null;
    server.use(
      http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
      http.put(api_url('/gyms/4/members/m-9/face'), async ({ request }) => {
        body = await request.json();
        return HttpResponse.json({ data: { enrolled: true, enrolled_at: '2026-12-16T08:00:02Z' } });
      }),
    );
    const { client, closed } = await open_dialog();
    await run(120);
    expect(screen.getByText('Shot 1 of 3')).toBeInTheDocument();
    await run(600);
    expect(screen.getByText('Shot 1 of 3')).toBeInTheDocument();
    await run(120);
    expect(screen.getByText('Shot 2 of 3')).toBeInTheDocument();
    await run(840);
    expect(screen.getByText('Shot 3 of 3')).toBeInTheDocument();
    expect(screen.getByText(/^The face is ready\./)).toBeInTheDocument();
    expect(screen.queryByText(/very close to/)).toBeNull();

    const save = screen.getByRole('button', { name: 'Save face' });
    expect(save).toBeEnabled();

    vi.useRealTimers();
    fireEvent.click(save);
    await waitFor(() => expect(closed).toHaveBeenCalledWith(false));
    const sent = body as { consent: unknown; model: unknown; embeddings: string[] };
    expect(sent.consent).toBe(true);
    expect(sent.model).toBe('mobilefacenet-192-v1');
    expect(sent.embeddings).toHaveLength(3);
    for (const text of sent.embeddings) {
      const values = floats(text);
      expect(values).toHaveLength(EMBEDDING_LENGTH);
      values.forEach((v, i) => expect(v).toBeCloseTo(FACE[i], 6));
    }
    const stored = (await face_entries('4')).find((entry) => entry.memberId === MEMBER.id);
    expect(stored?.vectors).toHaveLength(3);
    expect(client.getQueryData(['member', '4', MEMBER.id])).toMatchObject({ face: { enrolled: true, enrolled_at: '2026-12-16T08:00:02Z' } });
  });

  it('refuses shots that do not show one face, and starts over on "Take again"', async () => {
    const { fake } = await open_dialog();
    await run(120);
    fake.show({ face: person(3) });
    await run(840);
    fake.show(SAME);
    await run(840);
    expect(screen.getByText('The shots do not match each other. Take them again with only the member in view.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Save face' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Take again' }));
    await run(0);
    expect(screen.getByText('Shot 0 of 3')).toBeInTheDocument();
  });

  it('names another member whose face is close to the shots', async () => {
    await seed_templates({
      [MEMBER.id]: { name: MEMBER.full_name, number: 9, vector: FACE },
      'm-12': { name: 'Nadia Rahmani', number: 12, vector: FACE },
      'm-13': { name: 'Karim Saadi', number: 13, vector: person(4) },
    });
    await open_dialog();
    await run(120 + 840 + 840);
    expect(screen.getByText('This face is very close to Nadia Rahmani’s (#12). Check this is the right member before saving.')).toBeInTheDocument();
    expect(screen.getByText(/^The face is ready\./)).toBeInTheDocument();
  });

  it('shows the problem of the frame while waiting for a shot', async () => {
    const { fake } = await open_dialog(fake_pipeline({ problem: 'look_straight' }));
    await run(240);
    expect(screen.getByText('Look straight at the camera.')).toBeInTheDocument();
    expect(screen.getByText('Shot 0 of 3')).toBeInTheDocument();
    fake.show(SAME);
    await run(120);
    expect(screen.getByText('Shot 1 of 3')).toBeInTheDocument();
  });
});
