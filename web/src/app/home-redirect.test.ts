import { describe, expect, it } from 'vitest';
import type { GymEntry } from '@/lib/auth/types';
import { home_target, type HomeInput } from './home-redirect';

const gym = (id: number): GymEntry => ({ gym: { id, name: `Gym ${id}`, code: `G${id}` }, role: 'owner', abilities: [] });

const base: HomeInput = { gyms: [], is_super_admin: false, in_shell: true, kiosk_gym: null, kiosk_opened: false, last_gym: null };

describe('home_target', () => {
  it.each([
    { case: 'one gym, nothing stored', input: { gyms: [gym(4)] }, path: '/g/4', kiosk: false },
    { case: 'two gyms, nothing stored', input: { gyms: [gym(4), gym(5)] }, path: '/gyms', kiosk: false },
    { case: 'two gyms, last gym stored', input: { gyms: [gym(4), gym(5)], last_gym: '5' }, path: '/g/5', kiosk: false },
    { case: 'last gym no longer the user’s', input: { gyms: [gym(4), gym(5)], last_gym: '9' }, path: '/gyms', kiosk: false },
    { case: 'no gym', input: {}, path: '/no-gym', kiosk: false },
    { case: 'no gym, super admin', input: { is_super_admin: true }, path: '/admin/gyms', kiosk: false },
    { case: 'kiosk gym, first visit', input: { gyms: [gym(4), gym(5)], kiosk_gym: '5', last_gym: '4' }, path: '/g/5/entrance?kiosk=1', kiosk: true },
    { case: 'kiosk gym, already opened', input: { gyms: [gym(4), gym(5)], kiosk_gym: '5', kiosk_opened: true, last_gym: '4' }, path: '/g/4', kiosk: false },
    { case: 'kiosk gym in a browser', input: { gyms: [gym(4)], kiosk_gym: '4', in_shell: false }, path: '/g/4', kiosk: false },
    { case: 'kiosk gym not the user’s', input: { gyms: [gym(4)], kiosk_gym: '7' }, path: '/g/4', kiosk: false },
  ])('$case → $path', ({ input, path, kiosk }) => {
    expect(home_target({ ...base, ...input })).toEqual({ path, opens_kiosk: kiosk });
  });
});
