import { act, renderHook } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { use_one_send } from './use-one-send';

const toasts = vi.hoisted(() => ({ error: vi.fn() }));
vi.mock('sonner', () => ({ toast: toasts }));

describe('use_one_send', () => {
  beforeEach(() => toasts.error.mockClear());

  it('sends once while a write is on its way, busy until it lands', async () => {
    let land!: (value: string) => void;
    const work = vi.fn(() => new Promise<string>((resolve) => (land = resolve)));
    const { result } = renderHook(() => use_one_send());
    let first!: Promise<{ answer: string } | null>;
    let second!: Promise<{ answer: string } | null>;
    act(() => {
      first = result.current.send(work);
      second = result.current.send(work);
    });
    expect(result.current.busy).toBe(true);
    await act(async () => land('sale #12'));
    expect(await first).toEqual({ answer: 'sale #12' });
    expect(await second).toBeNull();
    expect(work).toHaveBeenCalledTimes(1);
    expect(result.current.busy).toBe(false);
  });

  it('shows a failure as an error toast, answers null and lets the next click send again', async () => {
    const { result } = renderHook(() => use_one_send());
    let sent: { answer: unknown } | null = { answer: 'unset' };
    await act(async () => {
      sent = await result.current.send(() => Promise.reject(new Error('The drawer is closed.')));
    });
    expect(sent).toBeNull();
    expect(toasts.error).toHaveBeenCalledTimes(1);
    await act(async () => {
      sent = await result.current.send(() => Promise.resolve(7));
    });
    expect(sent).toEqual({ answer: 7 });
  });
});
