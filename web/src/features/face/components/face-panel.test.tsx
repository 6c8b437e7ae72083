import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { encode_embedding, forget_faces, store_faces } from '@/lib/offline/faces';
import { door_wrapper } from '@/testing/door';
import { checkin_result } from '@/testing/fixtures';
import { fake_pipeline, person, video_has_frames, type Scene } from './fake-pipeline';
import { reload_face_settings } from './face-settings';
import { FacePipelineProvider } from './pipeline';

const mocks = vi.hoisted(() => ({ checkin_face: vi.fn(), play_checkin_tone: vi.fn(async () => undefined), refresh_faces: vi.fn() }));
vi.mock('@/lib/checkin', async (original) => ({
  ...(await original<typeof import('@/lib/checkin')>()),
  play_checkin_tone: mocks.play_checkin_tone,
}));
vi.mock('@/lib/offline/faces', async (original) => ({ ...(await original<typeof import('@/lib/offline/faces')>()), refresh_faces: mocks.refresh_faces }));

const { FacePanel } = await import('./face-panel');

const SAMIR: Scene = { face: person(1) };
const NUMBER_SEVEN: Scene = { face: person(2) };
const STRANGER: Scene = { face: person(100) };

async function seed_templates(faces: Record<string, { name: string; number: number; axis: number }>) {
  await store_faces('4', {
    generated_at: '2026-12-16T07:00:00Z',
    full_at: Date.now(),
    enabled: true,
    faces: Object.fromEntries(Object.entries(faces).map(([id, f]) => [id, { name: f.name, number: f.number, embeddings: [encode_embedding(person(f.axis))] }])),
  });
}

/** Lets the loop run for this long, promises included. */
const run = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

/** The panel with the models loaded and the templates read: the loop's first frame comes 120 ms later. */
async function show_panel(scene: Scene, { sound = true } = {}) {
  const fake = fake_pipeline(scene);
  const granted = vi.fn();
  const view = render(
    <FacePipelineProvider pipeline={fake.pipeline}>
      <FacePanel gymId="4" sound={sound} onGranted={granted} />
    </FacePipelineProvider>,
    { wrapper: door_wrapper({ checkin_face: mocks.checkin_face }) },
  );
  await run(0);
  await run(0);
  return { ...view, fake, granted };
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
  vi.setSystemTime(Date.parse('2026-12-16T08:00:00Z'));
  await i18n.changeLanguage('en');
  video_has_frames();
  mocks.checkin_face.mockReset();
  mocks.play_checkin_tone.mockClear();
  mocks.refresh_faces.mockReset().mockResolvedValue(undefined);
  localStorage.setItem('corvel.faceCheckin', 'on');
  reload_face_settings();
  await seed_templates({ m1: { name: 'Samir', number: 3, axis: 1 }, m2: { name: '', number: 7, axis: 2 } });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  forget_faces();
});

describe('recognition on the live screen', () => {
  it('checks in a member seen in two frames in a row, not in one', async () => {
    mocks.checkin_face.mockResolvedValue(checkin_result({ member: { id: 'm1', member_number: 3, full_name: 'Samir Kaci', photo: null, status: 'active' } }));
    const { fake, granted } = await show_panel(SAMIR);
    await run(120);
    fake.show(STRANGER);
    await run(120);
    fake.show(SAMIR);
    await run(120);
    expect(mocks.checkin_face).not.toHaveBeenCalled();
    await run(120);
    expect(mocks.checkin_face).toHaveBeenCalledTimes(1);
    expect(mocks.checkin_face).toHaveBeenCalledWith('4', { id: 'm1', full_name: 'Samir' }, 1);
    expect(screen.getByText('Welcome, Samir Kaci!')).toBeInTheDocument();
    expect(granted).toHaveBeenCalledTimes(1);
    // The live list sounds the arrival; the panel stays silent on a welcome.
    expect(mocks.play_checkin_tone).not.toHaveBeenCalled();
  });

  it.each([
    {
      name: 'a refusal',
      answer: () => Promise.resolve(checkin_result({ status: 'denied', message: 'Membership expired' })),
      stored: '60',
      wait: 20_000,
      text: 'Samir · Membership expired',
      tone: 'denied',
    },
    { name: 'an error', answer: () => Promise.reject({ status: 500 }), stored: '300', wait: 20_000, text: 'The check-in failed. Try again.', tone: 'denied' },
    { name: 'a granted entry', answer: () => Promise.resolve(checkin_result({})), stored: '60', wait: 60_000, text: 'Welcome, Samir!', tone: null },
    {
      name: 'an entry already recorded',
      answer: () => Promise.resolve(checkin_result({ status: 'already_checked_in', message: 'Already in' })),
      stored: '45',
      wait: 30_000,
      text: 'Samir · Already in',
      tone: 'already_checked_in',
    },
  ])('after $name ignores the same member for $wait ms', async ({ answer, stored, wait, text, tone }) => {
    localStorage.setItem('corvel.faceCooldown', stored);
    reload_face_settings();
    mocks.checkin_face.mockImplementation(answer);
    await show_panel(SAMIR);
    await run(240);
    expect(mocks.checkin_face).toHaveBeenCalledTimes(1);
    expect(screen.getByText(text)).toBeInTheDocument();
    if (tone) expect(mocks.play_checkin_tone).toHaveBeenCalledWith(tone);
    else expect(mocks.play_checkin_tone).not.toHaveBeenCalled();
    const checked_at = Date.now();
    await run(wait - 200);
    expect(mocks.checkin_face).toHaveBeenCalledTimes(1);
    await run(checked_at + wait + 300 - Date.now());
    expect(mocks.checkin_face).toHaveBeenCalledTimes(2);
  });

  it('does nothing but follow the face for 2,500 ms after any check-in', async () => {
    mocks.checkin_face.mockResolvedValue(checkin_result({}));
    const { fake } = await show_panel(SAMIR);
    await run(240);
    const checked_at = Date.now();
    fake.show(NUMBER_SEVEN);
    await run(2_400);
    expect(mocks.checkin_face).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('face-box')).toHaveAttribute('data-usable', 'yes');
    await run(checked_at + 2_500 + 3 * 120 - Date.now());
    expect(mocks.checkin_face).toHaveBeenCalledTimes(2);
    // Without a name on the template the member number stands in.
    expect(mocks.checkin_face).toHaveBeenLastCalledWith('4', { id: 'm2', full_name: '#7' }, 1);
  });

  it('says a face is unknown after 2,500 ms of unmatched frames, and a problem starts the wait again', async () => {
    const { fake } = await show_panel(STRANGER);
    const unknown = 'Face not recognised. Type your code or ask at the desk.';
    await run(2_400);
    expect(screen.queryByText(unknown)).toBeNull();
    await run(360);
    expect(screen.getByText(unknown)).toBeInTheDocument();
    fake.show({ problem: 'too_far' });
    await run(120);
    expect(screen.getByText('Come a little closer to the camera.')).toBeInTheDocument();
    expect(screen.getByTestId('face-box')).toHaveAttribute('data-usable', 'no');
    fake.show(STRANGER);
    await run(2_000);
    expect(screen.queryByText(unknown)).toBeNull();
    await run(720);
    expect(screen.getByText(unknown)).toBeInTheDocument();
    expect(mocks.checkin_face).not.toHaveBeenCalled();
  });

  it('analyses no frame while the page is hidden', async () => {
    const { fake } = await show_panel(STRANGER);
    await run(600);
    const seen = fake.frames;
    expect(seen).toBeGreaterThan(0);
    const visibility = vi.spyOn(document, 'visibilityState', 'get').mockReturnValue('hidden');
    document.dispatchEvent(new Event('visibilitychange'));
    await run(120);
    const hidden_at = fake.frames;
    await run(2_000);
    expect(fake.frames).toBe(hidden_at);
    visibility.mockReturnValue('visible');
    document.dispatchEvent(new Event('visibilitychange'));
    await run(600);
    expect(fake.frames).toBeGreaterThan(hidden_at);
  });

  it('refreshes the templates on mount and every minute while running', async () => {
    await show_panel(STRANGER);
    await run(0);
    expect(mocks.refresh_faces).toHaveBeenCalledTimes(1);
    await run(60_000);
    expect(mocks.refresh_faces).toHaveBeenCalledTimes(2);
  });
});

describe('face check-in turned off', () => {
  it('offers to turn it on, and starts the camera when asked', async () => {
    localStorage.setItem('corvel.faceCheckin', 'off');
    reload_face_settings();
    const { fake } = await show_panel(STRANGER);
    await run(600);
    expect(screen.getByText('Members who saved their face can check in by looking at the camera.')).toBeInTheDocument();
    expect(fake.frames).toBe(0);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Turn on face check-in' }));
    });
    await run(600);
    expect(fake.frames).toBeGreaterThan(0);
    expect(localStorage.getItem('corvel.faceCheckin')).toBe('on');
  });
});
