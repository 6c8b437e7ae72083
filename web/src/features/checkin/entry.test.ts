import { http, HttpResponse } from 'msw';
import { describe, expect, it, vi } from 'vitest';
import { api_url, server } from '@/testing/server';

const arrival_for_result = vi.hoisted(() => vi.fn(async () => null));
vi.mock('@/features/live_screen', () => ({ arrival_for_result }));
import { checkin_badge, checkin_code, checkin_face, checkin_manual, checkin_scan } from './entry';
import type { CheckinResult } from './engine/types';

const granted: CheckinResult = {
  status: 'granted', reason: null, message: 'Welcome! Check-in saved.', warnings: [], offline: false,
  checkin: { id: '9', method: 'nfc', checked_in_at: '2025-03-01T10:00:00Z', section_id: null }, reentry: null, passage: false,
  member: { id: 'm1', member_number: 12, full_name: 'Samir Benali', photo: null, status: 'active' }, membership: null,
};

/** Answers every check-in path with `answer` and records what was sent. */
function record(status = 200, answer: object = { data: granted }) {
  const sent: { path: string; body: unknown; key: string | null }[] = [];
  server.use(
    http.get('https://hub.tarvo.app/sanctum/csrf-cookie', () => new HttpResponse(null, { status: 204 })),
    http.post(api_url('/gyms/4/attendance/:kind'), async ({ request, params }) => {
      sent.push({ path: String(params.kind), body: await request.json(), key: request.headers.get('Idempotency-Key') });
      return HttpResponse.json(answer as Record<string, unknown>, { status });
    }),
  );
  return sent;
}

describe('check-in entry points in a browser', () => {
  it.each<[string, () => Promise<CheckinResult>, string, unknown]>([
    ['scan', () => checkin_scan('4', 'KP1:C:ABC123'), 'scan', { payload: 'KP1:C:ABC123' }],
    ['manual', () => checkin_manual('4', { id: 'm1', full_name: 'Samir' }), 'manual', { gym_member_id: 'm1' }],
    ['code', () => checkin_code('4', '0420'), 'code', { code: '0420' }],
    ['face', () => checkin_face('4', { id: 'm1', full_name: 'Samir' }, 0.93), 'face', { gym_member_id: 'm1', score: 0.93 }],
    ['desk badge', () => checkin_badge('4', '8106606', { kind: 'desk' }), 'badge', { badge: '8106606' }],
    ['gate badge', () => checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7', sectionId: 's2' }), 'badge', { badge: '8106606', section_id: 's2', door: 'gate:g7' }],
  ])('%s asks the server alone', async (_name, call, path, body) => {
    const sent = record();
    await expect(call()).resolves.toEqual(granted);
    expect(sent).toEqual([{ path, body, key: null }]);
  });

  it('returns a refusal as the result', async () => {
    const denied = { ...granted, status: 'denied', reason: 'member_not_found', checkin: null, member: null };
    record(422, { message: 'Not in the member list', code: 'checkin_denied', data: denied });
    await expect(checkin_badge('4', '123456', { kind: 'desk' })).resolves.toEqual(denied);
  });

  it('raises other failures', async () => {
    record(403, { message: 'This action is unauthorized.' });
    await expect(checkin_code('4', '0420')).rejects.toMatchObject({ status: 403 });
    record(422, { message: 'The code field is required.', errors: { code: ['The code field is required.'] } });
    await expect(checkin_code('4', '')).rejects.toMatchObject({ status: 422 });
  });

  it.each<[string, () => Promise<CheckinResult>, boolean]>([
    ['a desk code', () => checkin_code('4', '0420'), true],
    ['a desk card', () => checkin_badge('4', '8106606', { kind: 'desk' }), true],
    ['a gate card', () => checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7' }), false],
  ])('%s is handed to the live screens: %s', async (_name, call, shown) => {
    arrival_for_result.mockClear();
    record();
    await call();
    if (shown) expect(arrival_for_result).toHaveBeenCalledWith('4', granted, expect.any(String), null);
    else expect(arrival_for_result).not.toHaveBeenCalled();
  });
});
