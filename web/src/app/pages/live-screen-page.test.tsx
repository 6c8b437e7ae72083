import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { reload_face_settings } from '@/features/face';
import { publish_arrival, reset_arrivals, type Arrival, type LiveList } from '@/features/live_screen';
import i18n from '@/lib/i18n';
import { face_status, forget_faces } from '@/lib/offline/faces';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import { granted_event as event, seconds_ago } from '@/testing/live';

const tone = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('@/lib/checkin', async (original) => ({ ...(await original<typeof import('@/lib/checkin')>()), play_checkin_tone: tone }));
// The face panel has its own tests; here it only shows where it is and what it was given.
vi.mock('@/features/face', async (original) => ({
  ...(await original<typeof import('@/features/face')>()),
  FacePanel: ({ sound, onGranted }: { sound: boolean; onGranted(): void }) => (
    <button type="button" onClick={onGranted}>
      Face panel, sound {sound ? 'on' : 'off'}
    </button>
  ),
}));

const { default: LiveScreenPage } = await import('./live-screen-page');

let live: LiveList;
beforeEach(() => {
  void i18n.changeLanguage('en');
  localStorage.clear();
  reload_face_settings();
  tone.mockClear();
  server.use(http.get(api_url('/gyms/4/attendance/live'), () => HttpResponse.json({ data: live })));
});
afterEach(() => {
  reset_arrivals();
  forget_faces();
});

const open_main_page = () =>
  render_in_test_gym(<LiveScreenPage />, { abilities: ['record_attendance'], role: 'receptionist', paths: ['/g/:gymId/live'], path: '/g/4/live' });

describe('the live screen', () => {
  it('shows a desk check-in at once and merges the server copy into it without a second sound or count', async () => {
    live = { today: { total: 1 }, events: [event('c:1', seconds_ago(600), 'Yasmine Haddad')] };
    const { client } = render_in_test_gym(<LiveScreenPage />, { abilities: ['record_attendance'], role: 'receptionist', paths: ['/g/:gymId/live'], path: '/g/4/live' });
    await screen.findByText('Yasmine Haddad');
    expect(screen.getByText('Doors open · ready')).toBeInTheDocument();
    expect(tone).not.toHaveBeenCalled();

    const at = seconds_ago(4);
    const arrival: Arrival = { ...event(`l:Samir Benali:${at}`, at, 'Samir Benali'), gymId: '4', counts: true };
    act(() => publish_arrival(arrival));
    await screen.findByRole('heading', { name: 'Samir Benali' });
    expect(screen.getByText('Welcome!')).toBeInTheDocument();
    expect(screen.getByText('Check-ins today · 2')).toBeInTheDocument();
    await waitFor(() => expect(tone).toHaveBeenCalledWith('granted'));

    live = { today: { total: 2 }, events: [event('c:2', seconds_ago(0), 'Samir Benali'), ...live.events] };
    await act(async () => {
      await client.refetchQueries({ queryKey: ['live', '4'] });
    });
    expect(screen.getByText('Check-ins today · 2')).toBeInTheDocument();
    expect(screen.getAllByText('Samir Benali')).toHaveLength(1);
    expect(tone).toHaveBeenCalledTimes(1);
  });

  it('shows the reconnecting badge and keeps the last list while the server cannot be reached', async () => {
    live = { today: { total: 1 }, events: [event('c:1', seconds_ago(600), 'Yasmine Haddad')] };
    const { client } = render_in_test_gym(<LiveScreenPage />, { abilities: ['record_attendance'], role: 'receptionist', paths: ['/g/:gymId/live'], path: '/g/4/live' });
    await screen.findByText('Yasmine Haddad');
    expect(screen.getByText('Live · updates every 3 seconds')).toBeInTheDocument();
    server.use(http.get(api_url('/gyms/4/attendance/live'), () => HttpResponse.json({ message: 'down' }, { status: 503 })));
    await act(async () => {
      await client.refetchQueries({ queryKey: ['live', '4'] });
    });
    await screen.findByText('Reconnecting…');
    expect(screen.getByText('Yasmine Haddad')).toBeInTheDocument();
  });

  it.each([
    { case: 'face check-in off', faceCheckin: 'off', liveCode: 'off', enabled: true, pad: true, face: false },
    { case: 'face check-in running without the pad', faceCheckin: 'on', liveCode: 'off', enabled: true, pad: false, face: true },
    { case: 'face check-in running with the pad', faceCheckin: 'on', liveCode: 'on', enabled: true, pad: true, face: true },
    { case: 'face check-in chosen but off for the gym', faceCheckin: 'on', liveCode: 'off', enabled: false, pad: true, face: false },
  ])('$case: code pad $pad, face among the ways in $face', async ({ faceCheckin, liveCode, enabled, pad, face }) => {
    localStorage.setItem('corvel.faceCheckin', faceCheckin);
    localStorage.setItem('corvel.liveCode', liveCode);
    reload_face_settings();
    face_status.set({ 4: { enabled, count: 2, syncedAt: Date.now() } });
    live = { today: { total: 0 }, events: [] };
    open_main_page();
    await screen.findByText('Doors open · ready');
    expect(screen.queryByLabelText('Check-in code') !== null).toBe(pad);
    expect(screen.queryByText('Face') !== null).toBe(face);
  });

  it('gives the face panel the sound, and a let-in member reloads the live list', async () => {
    live = { today: { total: 0 }, events: [] };
    open_main_page();
    const panel = await screen.findByRole('button', { name: 'Face panel, sound on' });
    await screen.findByText('Doors open · ready');
    live = { today: { total: 1 }, events: [event('c:1', seconds_ago(1), 'Samir Benali')] };
    fireEvent.click(panel);
    // Well before the next 3 s read.
    await screen.findByRole('heading', { name: 'Samir Benali' }, { timeout: 1000 });
  });
});
