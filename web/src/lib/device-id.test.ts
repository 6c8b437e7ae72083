import { describe, expect, it, vi } from 'vitest';

describe('device_id', () => {
  it('is 48 random hex digits, made once and kept', async () => {
    const { device_id } = await import('./device-id');
    const id = device_id();
    expect(id).toMatch(/^[0-9a-f]{48}$/);
    expect(localStorage.getItem('tarvo.deviceId')).toBe(id);
    expect(device_id()).toBe(id);
  });

  it('without storage lasts for the page life', async () => {
    vi.resetModules();
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const { device_id } = await import('./device-id');
    const id = device_id();
    expect(id).toMatch(/^[0-9a-f]{48}$/);
    expect(device_id()).toBe(id);
  });
});
