import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { encode_embedding, face_entries, forget_faces, store_faces } from '@/lib/offline/faces';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import { fake_pipeline, person } from './fake-pipeline';
import { MemberFaceCard, type MemberFace } from './member-face-card';
import { FacePipelineProvider } from './pipeline';

const MEMBER = { id: 'm-9', full_name: 'Amel Haddad', member_number: 9 };

function serve_faces(enabled: boolean) {
  server.use(
    http.get(api_url('/gyms/4/attendance/faces'), () =>
      HttpResponse.json({
        data: {
          full: true,
          generated_at: '2026-12-16T07:00:00Z',
          enabled,
          model: 'mobilefacenet-192-v1',
          faces: enabled ? [{ gym_member_id: MEMBER.id, full_name: MEMBER.full_name, member_number: 9, embeddings: [encode_embedding(person(1))] }] : [],
          removed: [],
        },
      }),
    ),
  );
}

function show_card(face: MemberFace) {
  const fake = fake_pipeline();
  render_in_test_gym(
    <FacePipelineProvider pipeline={fake.pipeline}>
      <MemberFaceCard gymId="4" member={MEMBER} face={face} />
    </FacePipelineProvider>,
    { abilities: ['manage_members'], role: 'manager', paths: ['/g/:gymId/members/:memberId'], path: '/g/4/members/m-9' },
  );
  return fake;
}

beforeEach(async () => {
  await i18n.changeLanguage('en');
  await store_faces('4', { generated_at: null, full_at: 0, enabled: true, faces: {} });
});
afterEach(() => forget_faces());

describe('member face card', () => {
  it('removes a saved face after confirmation, on the server and on this PC', async () => {
    serve_faces(true);
    const removed = vi.fn();
    server.use(
      http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
      http.delete(api_url('/gyms/4/members/m-9/face'), () => {
        removed();
        return HttpResponse.json({ data: { enrolled: false } });
      }),
    );
    show_card({ enrolled: true, enrolled_at: '2026-12-01T10:00:00Z' });
    expect(screen.getByText('Face saved')).toBeInTheDocument();
    await waitFor(async () => expect((await face_entries('4')).map((e) => e.memberId)).toEqual([MEMBER.id]));

    await userEvent.click(screen.getByRole('button', { name: 'Remove face' }));
    const dialog = await screen.findByRole('dialog', { name: 'Remove this face?' });
    expect(removed).not.toHaveBeenCalled();
    await userEvent.click(within(dialog).getByRole('button', { name: 'Remove face' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(removed).toHaveBeenCalledTimes(1);
    expect(await face_entries('4')).toEqual([]);
  });

  it('keeps the face when the removal is cancelled', async () => {
    serve_faces(true);
    show_card({ enrolled: true, enrolled_at: null });
    expect(screen.getByText('Face saved.')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Remove face' }));
    const dialog = await screen.findByRole('dialog', { name: 'Remove this face?' });
    // An unhandled DELETE would fail the test.
    await userEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('is drawn without the face models, which load only once an enrolment opens', async () => {
    serve_faces(true);
    const fake = show_card(null);
    // The templates are in, so the card knows face check-in is on.
    await waitFor(async () => expect((await face_entries('4')).map((e) => e.memberId)).toEqual([MEMBER.id]));
    await userEvent.hover(await screen.findByRole('button', { name: 'Save face' }));
    expect(fake.pipeline.load).not.toHaveBeenCalled();
    expect(fake.pipeline.preload).not.toHaveBeenCalled();

    await userEvent.click(screen.getByRole('button', { name: 'Save face' }));
    await screen.findByRole('dialog', { name: /Amel Haddad/ });
    await waitFor(() => expect(fake.pipeline.load).toHaveBeenCalledTimes(1));
  });

  it('says face check-in is off for the gym and offers no enrolment', async () => {
    serve_faces(false);
    const fake = show_card(null);
    expect(await screen.findByText('Face check-in is turned off for this gym.')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Save face' })).toBeNull();
    expect(fake.pipeline.load).not.toHaveBeenCalled();
    expect(fake.pipeline.preload).not.toHaveBeenCalled();
  });
});
