import { screen } from '@testing-library/react';
import { http, HttpResponse } from 'msw';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import i18n from '@/lib/i18n';
import { forget_faces } from '@/lib/offline/faces';
import { render_in_test_gym } from '@/testing/in-gym';
import { api_url, server } from '@/testing/server';
import { reset_arrivals } from '../arrivals';
import { write_door_filter } from '../door-filter';
import { granted_event as event, seconds_ago } from '@/testing/live';
import type { LiveList } from '../types';

const tone = vi.hoisted(() => vi.fn(async () => undefined));
vi.mock('@/lib/checkin', async (original) => ({ ...(await original<typeof import('@/lib/checkin')>()), play_checkin_tone: tone }));

const { default: LiveScreenWindow } = await import('./live-screen-window');

let live: LiveList;
beforeEach(() => {
  void i18n.changeLanguage('en');
  localStorage.clear();
  tone.mockClear();
  server.use(http.get(api_url('/gyms/4/attendance/live'), () => HttpResponse.json({ data: live })));
});
afterEach(() => {
  reset_arrivals();
  forget_faces();
});

describe('the live screen', () => {
  it('in a screen window shows only its doors, names itself and stays silent by default', async () => {
    localStorage.setItem(
      'tarvo.gates',
      JSON.stringify({
        4: [{ id: 'hall', name: 'Hall', driver: { kind: 'c3', host: '10.0.0.2', port: 4370, password: '', door: 1 }, pulseMs: 1000, desk: false, fingerprint: 'none' }],
      }),
    );
    write_door_filter('4', 2, { gates: ['hall'], terminals: [], others: false });
    live = {
      today: { total: 2 },
      events: [event('c:2', seconds_ago(30), 'Samir Benali', { method: 'nfc', door: 'gate:hall' }), event('c:1', seconds_ago(40), 'Yasmine Haddad')],
    };
    render_in_test_gym(<LiveScreenWindow />, { abilities: ['record_attendance'], role: 'receptionist', paths: ['/g/:gymId/screen/:screen'], path: '/g/4/screen/2' });
    await screen.findByRole('heading', { name: 'Samir Benali' });
    expect(screen.queryByText('Yasmine Haddad')).toBeNull();
    expect(document.title).toBe('Tarvo · Screen 2');
    expect(screen.getByRole('button', { name: /Screen 2 · Hall/ })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Sound off' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Open member page' })).toBeNull();
    expect(screen.queryByRole('button', { name: /Face panel/ })).toBeNull();
  });
});
