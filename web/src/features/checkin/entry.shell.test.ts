import { describe, expect, it, vi } from 'vitest';
import type { CheckinRequest } from './engine/types';

const mocks = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  install_fake_shell('main');
  return {
    checkin_with_fallback: vi.fn(async (_gymId: string, request: CheckinRequest): Promise<{ status: string; request?: CheckinRequest }> => ({ status: 'queued', request })),
    open_gates_for: vi.fn(() => new Promise<void>(() => undefined)),
  };
});
vi.mock('./engine/fallback', () => ({ checkin_with_fallback: mocks.checkin_with_fallback }));
vi.mock('@/features/gates', () => ({ open_gates_for: mocks.open_gates_for }));

const { checkin_badge, checkin_code, checkin_face, checkin_manual, checkin_scan } = await import('./entry');

describe('check-in entry points on the desk', () => {
  it.each<[string, () => Promise<unknown>, CheckinRequest]>([
    ['scan', () => checkin_scan('4', 'KP1:C:ABC123'), { kind: 'scan', payload: 'KP1:C:ABC123' }],
    ['manual', () => checkin_manual('4', { id: 'm1', full_name: 'Samir' }), { kind: 'manual', memberId: 'm1', label: 'Samir' }],
    ['code', () => checkin_code('4', '0420'), { kind: 'code', payload: '0420' }],
    ['face', () => checkin_face('4', { id: 'm1', full_name: 'Samir' }, 0.9), { kind: 'face', memberId: 'm1', label: 'Samir', score: 0.9 }],
    ['desk badge', () => checkin_badge('4', '8106606', { kind: 'desk' }), { kind: 'badge', payload: '8106606', sectionId: null, door: null }],
    ['gate badge', () => checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7' }), { kind: 'badge', payload: '8106606', sectionId: null, door: 'gate:g7' }],
  ])('%s goes through the fallback with its request', async (_name, call, request) => {
    mocks.checkin_with_fallback.mockClear();
    await expect(call()).resolves.toMatchObject({ status: 'queued' });
    expect(mocks.checkin_with_fallback).toHaveBeenCalledWith('4', request);
  });

  it.each<[string, () => Promise<unknown>, unknown]>([
    ['scan', () => checkin_scan('4', 'KP1:C:ABC123'), { kind: 'desk' }],
    ['manual', () => checkin_manual('4', { id: 'm1', full_name: 'Samir' }), { kind: 'desk' }],
    ['code', () => checkin_code('4', '0420'), { kind: 'desk' }],
    ['face', () => checkin_face('4', { id: 'm1', full_name: 'Samir' }, 0.9), { kind: 'desk' }],
    ['desk badge', () => checkin_badge('4', '8106606', { kind: 'desk' }), { kind: 'desk' }],
    ['gate badge', () => checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7', sectionId: 's2' }), { kind: 'badge', gateId: 'g7' }],
  ])('a granted %s opens the gates of its source without waiting for them', async (_name, call, source) => {
    mocks.open_gates_for.mockClear();
    mocks.checkin_with_fallback.mockResolvedValueOnce({ status: 'granted' });
    // The opening never settles here: the result must not wait for it.
    await expect(call()).resolves.toEqual({ status: 'granted' });
    expect(mocks.open_gates_for).toHaveBeenCalledWith('4', source);
  });

  it.each(['denied', 'queued'])('a %s check-in opens no gate', async (status) => {
    mocks.open_gates_for.mockClear();
    mocks.checkin_with_fallback.mockResolvedValueOnce({ status });
    await checkin_badge('4', '8106606', { kind: 'badge', gateId: 'g7' });
    await checkin_scan('4', 'KP1:C:ABC123');
    expect(mocks.open_gates_for).not.toHaveBeenCalled();
  });
});

