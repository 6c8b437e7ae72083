import { http, HttpResponse } from 'msw';
import { describe, expect, it, vi } from 'vitest';
import { decide_checkin } from '@/features/checkin';
import type { CheckinRequest, CheckinResult } from '@/lib/checkin';
import { api_url, server } from '@/testing/server';
import { create_door_flow, type DoorFlowDeps } from './flow';

const granted: CheckinResult = {
  status: 'granted',
  reason: null,
  message: 'Welcome! Check-in saved.',
  warnings: [],
  offline: false,
  checkin: { id: '9', method: 'nfc', checked_in_at: '2025-03-01T10:00:00Z', section_id: null },
  reentry: null,
  passage: false,
  member: { id: 'm1', member_number: 12, full_name: 'Samir Benali', photo: null, status: 'active' },
  membership: null,
};

/** A flow over the given decision, with the opening and the arrivals recorded. */
function flow_with(decide: DoorFlowDeps['decide'], opens_doors = false) {
  const deps = {
    decide: vi.fn(decide),
    // The opening never settles: nothing may wait for it.
    open_gates: vi.fn(() => new Promise<void>(() => undefined)),
    publish_arrival: vi.fn(async () => null),
    read_list: vi.fn(async () => null),
    opens_doors,
  };
  return { deps, flow: create_door_flow(deps) };
}

type Flow = ReturnType<typeof flow_with>['flow'];

/** Every desk entry point and the request it stands for. */
const ENTRIES: [string, (flow: Flow) => Promise<CheckinResult>, CheckinRequest, unknown][] = [
  ['scan', (f) => f.checkin_scan('4', 'KP1:C:ABC123'), { kind: 'scan', payload: 'KP1:C:ABC123' }, { kind: 'desk' }],
  ['manual', (f) => f.checkin_manual('4', { id: 'm1', full_name: 'Samir' }), { kind: 'manual', memberId: 'm1', label: 'Samir' }, { kind: 'desk' }],
  ['code', (f) => f.checkin_code('4', '0420'), { kind: 'code', payload: '0420' }, { kind: 'desk' }],
  ['face', (f) => f.checkin_face('4', { id: 'm1', full_name: 'Samir' }, 0.9), { kind: 'face', memberId: 'm1', label: 'Samir', score: 0.9 }, { kind: 'desk' }],
  ['desk badge', (f) => f.checkin_badge('4', '8106606', { kind: 'desk' }), { kind: 'badge', payload: '8106606', sectionId: null, door: null }, { kind: 'desk' }],
  [
    'gate badge',
    (f) => f.checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7', sectionId: 's2' }),
    { kind: 'badge', payload: '8106606', sectionId: 's2', door: 'gate:g7' },
    { kind: 'badge', gateId: 'g7' },
  ],
];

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
  const { flow } = flow_with(decide_checkin);

  it.each<[string, () => Promise<CheckinResult>, string, unknown]>([
    ['scan', () => flow.checkin_scan('4', 'KP1:C:ABC123'), 'scan', { payload: 'KP1:C:ABC123' }],
    ['manual', () => flow.checkin_manual('4', { id: 'm1', full_name: 'Samir' }), 'manual', { gym_member_id: 'm1' }],
    ['code', () => flow.checkin_code('4', '0420'), 'code', { code: '0420' }],
    ['face', () => flow.checkin_face('4', { id: 'm1', full_name: 'Samir' }, 0.93), 'face', { gym_member_id: 'm1', score: 0.93 }],
    ['desk badge', () => flow.checkin_badge('4', '8106606', { kind: 'desk' }), 'badge', { badge: '8106606' }],
    [
      'gate badge',
      () => flow.checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7', sectionId: 's2' }),
      'badge',
      { badge: '8106606', section_id: 's2', door: 'gate:g7' },
    ],
  ])('%s asks the server alone', async (_name, call, path, body) => {
    const sent = record();
    await expect(call()).resolves.toEqual(granted);
    expect(sent).toEqual([{ path, body, key: null }]);
  });

  it('returns a refusal as the result', async () => {
    const denied = { ...granted, status: 'denied', reason: 'member_not_found', checkin: null, member: null };
    record(422, { message: 'Not in the member list', code: 'checkin_denied', data: denied });
    await expect(flow.checkin_badge('4', '123456', { kind: 'desk' })).resolves.toEqual(denied);
  });

  it('raises other failures', async () => {
    record(403, { message: 'This action is unauthorized.' });
    await expect(flow.checkin_code('4', '0420')).rejects.toMatchObject({ status: 403 });
    record(422, { message: 'The code field is required.', errors: { code: ['The code field is required.'] } });
    await expect(flow.checkin_code('4', '')).rejects.toMatchObject({ status: 422 });
  });

  it.each<[string, (flow: Flow) => Promise<CheckinResult>, boolean]>([
    ['a desk code', (f) => f.checkin_code('4', '0420'), true],
    ['a desk card', (f) => f.checkin_badge('4', '8106606', { kind: 'desk' }), true],
    ['a gate card', (f) => f.checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7' }), false],
  ])('%s is handed to the live screens: %s', async (_name, call, shown) => {
    const { deps, flow } = flow_with(decide_checkin);
    record();
    await call(flow);
    if (shown) expect(deps.publish_arrival).toHaveBeenCalledWith('4', { kind: 'desk', result: granted, method: expect.any(String) });
    else expect(deps.publish_arrival).not.toHaveBeenCalled();
  });
});

describe('check-in entry points on the desk', () => {
  it.each(ENTRIES)('%s asks the decision for its request', async (_name, call, request) => {
    const { deps, flow } = flow_with(async () => ({ ...granted, status: 'queued' }), true);
    await expect(call(flow)).resolves.toMatchObject({ status: 'queued' });
    expect(deps.decide).toHaveBeenCalledWith('4', request, undefined);
  });

  it.each(ENTRIES)('a granted %s opens the gates of its source without waiting for them', async (_name, call, _request, source) => {
    const { deps, flow } = flow_with(async () => granted, true);
    await expect(call(flow)).resolves.toEqual(granted);
    expect(deps.open_gates).toHaveBeenCalledWith('4', source);
  });

  it.each(['denied', 'queued'] as const)('a %s check-in opens no gate', async (status) => {
    const { deps, flow } = flow_with(async () => ({ ...granted, status }), true);
    await flow.checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7' });
    await flow.checkin_scan('4', 'KP1:C:ABC123');
    expect(deps.open_gates).not.toHaveBeenCalled();
  });

  it('opens nothing where the page drives no doors', async () => {
    const { deps, flow } = flow_with(async () => granted, false);
    await flow.checkin_scan('4', 'KP1:C:ABC123');
    expect(deps.open_gates).not.toHaveBeenCalled();
  });

  it('shows a desk check-in whose arrival fails, and keeps the result', async () => {
    const { deps, flow } = flow_with(async () => granted, true);
    deps.publish_arrival.mockRejectedValueOnce(new Error('channel closed'));
    await expect(flow.checkin_code('4', '0420')).resolves.toEqual(granted);
  });
});
