import { describe, expect, it, vi } from 'vitest';
import type { CheckinRequest } from '@/lib/checkin';

const mocks = await vi.hoisted(async () => {
  // The page decides at load whether it runs in the desktop shell.
  const { install_fake_shell } = await import('@/testing/fake-shell');
  install_fake_shell('main');
  return {
    checkin_with_fallback: vi.fn(async (_gymId: string, request: CheckinRequest): Promise<{ status: string; request?: CheckinRequest }> => ({
      status: 'queued',
      request,
    })),
  };
});
vi.mock('./engine/fallback', () => ({ checkin_with_fallback: mocks.checkin_with_fallback }));

const { decide_checkin } = await import('./entry');

describe('the check-in decision on the desk', () => {
  it.each<[string, CheckinRequest]>([
    ['scan', { kind: 'scan', payload: 'KP1:C:ABC123' }],
    ['manual', { kind: 'manual', memberId: 'm1', label: 'Samir' }],
    ['code', { kind: 'code', payload: '0420' }],
    ['face', { kind: 'face', memberId: 'm1', label: 'Samir', score: 0.9 }],
    ['desk badge', { kind: 'badge', payload: '8106606', sectionId: null, door: null }],
    ['gate badge', { kind: 'badge', payload: '8106606', sectionId: null, door: 'gate:g7' }],
  ])('%s goes through the fallback with its request', async (_name, request) => {
    mocks.checkin_with_fallback.mockClear();
    await expect(decide_checkin('4', request)).resolves.toMatchObject({ status: 'queued' });
    expect(mocks.checkin_with_fallback).toHaveBeenCalledWith('4', request, undefined, undefined);
  });

  it('hands the list a swipe was looked up in to the fallback', async () => {
    mocks.checkin_with_fallback.mockClear();
    const request: CheckinRequest = { kind: 'badge', payload: '333', sectionId: null, door: 'gate:c' };
    await decide_checkin('4', request, { list: null });
    expect(mocks.checkin_with_fallback).toHaveBeenCalledWith('4', request, undefined, { list: null });
  });
});
