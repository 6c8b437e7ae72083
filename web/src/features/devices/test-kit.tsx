import { http, HttpResponse } from 'msw';
import type { ReactElement } from 'react';
import type { Ability } from '@/lib/auth/types';
import { render_in_test_gym, TEST_GYM } from '@/testing/in-gym';
import { api_url, HOSTED, server } from '@/testing/server';
import type { AttendanceSettings, Device, DeviceCommand, MemberDeviceEntry } from '@/lib/devices';

export const GYM = TEST_GYM;

/** One element of the devices feature inside gym 4, with a fresh query cache and the confirm host. */
export function render_in_gym(element: ReactElement, { abilities = ['manage_gym', 'manage_members'] as Ability[], path = `/g/${GYM}/devices` } = {}) {
  return render_in_test_gym(element, { abilities, role: 'owner', path, paths: ['/g/:gymId/devices', '/g/:gymId/devices/:deviceId', '/g/:gymId/members/:memberId'] });
}

export function device(patch: Partial<Device> = {}): Device {
  return {
    id: 'd-1',
    name: 'Entrance',
    model: 'MB20',
    serial_number: 'CJDE2201',
    firmware: 'Ver 8.0.4',
    last_ip: '192.168.1.40',
    is_online: true,
    last_seen_at: '2026-12-16T04:00:00Z',
    section_id: null,
    section_name: null,
    direction: 'in',
    user_count: 120,
    linked_users_count: 110,
    face_count: 0,
    fingerprint_count: 240,
    fingerprint_capacity: 3000,
    fp_version: '10',
    open_commands_count: 0,
    ...patch,
  };
}

export function command(patch: Partial<DeviceCommand> = {}): DeviceCommand {
  return { id: 1, type: 'add_user', pin: '12', status: 'succeeded', return_code: 0, created_at: '2026-12-16T04:00:00Z', created_by: null, ...patch };
}

export function member_device(patch: Partial<MemberDeviceEntry> = {}): MemberDeviceEntry {
  return { id: 'd-1', name: 'Entrance', is_online: true, on_device: true, fingerprints: 0, has_face: false, commands: [], ...patch };
}

export const SETTINGS: AttendanceSettings = {
  share_fingerprints: false,
  device_removal_days: 30,
  allow_member_qr: true,
  allow_card: true,
  allow_checkin_code: true,
};

/** The devices page's answers: the list, the settings, the sections and the CSRF cookie. */
export function serve_devices_page({ devices = [device()], settings = SETTINGS } = {}) {
  server.use(
    http.get(`${HOSTED}/sanctum/csrf-cookie`, () => new HttpResponse(null, { status: 204 })),
    http.get(api_url(`/gyms/${GYM}/devices`), () => HttpResponse.json({ data: { devices, server: { host: 'hub.tarvo.app', port: 443 } } })),
    http.get(api_url(`/gyms/${GYM}/settings/attendance`), () => HttpResponse.json({ data: settings })),
    http.get(api_url(`/gyms/${GYM}/sections`), () => HttpResponse.json({ data: [] })),
  );
}
