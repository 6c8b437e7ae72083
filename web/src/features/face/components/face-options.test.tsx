import { screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { forget_faces, store_faces } from '@/lib/offline/faces';
import { render_in_test_gym } from '@/testing/in-gym';
import { FaceOptions } from './face-options';
import { cooldown_seconds, face_settings, reload_face_settings } from './face-settings';

function cameras(labels: string[]) {
  const enumerateDevices = vi.fn(async () => labels.map((label, k) => ({ kind: 'videoinput', deviceId: `cam-${k + 1}`, label, groupId: '' })));
  Object.defineProperty(navigator, 'mediaDevices', { value: { enumerateDevices }, configurable: true });
}

async function open_menu({ manageGym = false, enabled = true } = {}) {
  await store_faces('4', { generated_at: null, full_at: 0, enabled, faces: {} });
  render_in_test_gym(<FaceOptions gymId="4" canManageGym={manageGym} />, {
    abilities: ['record_attendance'],
    role: 'manager',
    paths: ['/g/:gymId/live'],
    path: '/g/4/live',
  });
  const trigger = screen.queryByRole('button', { name: 'Face check-in options' });
  if (trigger) await userEvent.click(trigger);
  return trigger;
}

beforeEach(async () => {
  await i18n.changeLanguage('en');
  reload_face_settings();
});
afterEach(() => {
  Reflect.deleteProperty(navigator, 'mediaDevices');
  forget_faces();
});

describe('face options of the live page', () => {
  it('turns face check-in on, then offers the camera and how soon a member may come again', async () => {
    cameras(['Desk camera', '']);
    await open_menu();
    expect(screen.queryByText('Same member again after')).toBeNull();
    await userEvent.click(screen.getByRole('menuitemcheckbox', { name: 'Face check-in' }));
    expect(localStorage.getItem('corvel.faceCheckin')).toBe('on');
    expect(await screen.findByRole('menuitemradio', { name: 'Camera 2' })).toBeInTheDocument();
    await userEvent.click(screen.getByRole('menuitemradio', { name: 'Desk camera' }));
    expect(localStorage.getItem('corvel.faceCamera')).toBe('cam-1');
    expect(screen.getByRole('menuitemradio', { name: '30 s' })).toHaveAttribute('aria-checked', 'true');
    await userEvent.click(screen.getByRole('menuitemradio', { name: '2 min' }));
    expect(localStorage.getItem('corvel.faceCooldown')).toBe('120');
    expect(face_settings.get().cooldown).toBe(120);
    expect(screen.getByText(/does not detect photos or videos/)).toBeInTheDocument();
    expect(screen.queryByRole('menuitem', { name: 'Gym check-in settings' })).toBeNull();
  });

  it('offers no camera choice with a single camera', async () => {
    cameras(['Desk camera']);
    localStorage.setItem('corvel.faceCheckin', 'on');
    reload_face_settings();
    await open_menu();
    expect(await screen.findByRole('menuitemradio', { name: '5 min' })).toBeInTheDocument();
    expect(screen.queryByRole('menuitemradio', { name: 'Desk camera' })).toBeNull();
  });

  it('shows only the settings link to a manager of a gym with face check-in off, and nothing to others', async () => {
    await open_menu({ manageGym: true, enabled: false });
    expect(screen.getByRole('menuitem', { name: 'Gym check-in settings' })).toHaveAttribute('href', '/g/4/settings#checkin');
    expect(screen.queryByRole('menuitemcheckbox')).toBeNull();
  });

  it('is absent for staff of a gym with face check-in off', async () => {
    expect(await open_menu({ enabled: false })).toBeNull();
  });
});

describe('stored cooldown', () => {
  it.each([
    ['10', 10],
    ['300', 300],
    ['45', 30],
    ['', 30],
    [null, 30],
    ['60s', 30],
  ])('%s reads as %i s', (stored, seconds) => {
    expect(cooldown_seconds(stored)).toBe(seconds);
  });
});
