import { describe, expect, it, vi } from 'vitest';
import { checkin_manual } from '@/lib/door';
import type { CheckinResult } from '@/lib/checkin';
import { door_entries } from './door-entries';

const mocks = vi.hoisted(() => {
  let let_in: () => void = () => undefined;
  const code_in = new Promise<void>((resolve) => (let_in = resolve));
  const answer = (status: string) => vi.fn(async () => ({ status }) as unknown as CheckinResult);
  return {
    code_in,
    let_in: () => let_in(),
    flow: { checkin_badge: answer('granted'), checkin_manual: answer('already_checked_in') },
  };
});
// The door flow's module arrives only when the test lets it in.
vi.mock('./door', async () => {
  await mocks.code_in;
  return { door_flow: mocks.flow };
});

describe('door entries', () => {
  it('hold a check-in made before the flow is in, then hand it to the flow, in React and outside it', async () => {
    const card = door_entries.checkin_badge('4', '8106606', { kind: 'desk' });
    const picked = checkin_manual('4', { id: 'm1', full_name: 'Samir Benali' } as never);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(mocks.flow.checkin_badge).not.toHaveBeenCalled();
    expect(mocks.flow.checkin_manual).not.toHaveBeenCalled();

    mocks.let_in();
    await expect(card).resolves.toEqual({ status: 'granted' });
    await expect(picked).resolves.toEqual({ status: 'already_checked_in' });
    expect(mocks.flow.checkin_badge).toHaveBeenCalledWith('4', '8106606', { kind: 'desk' });
    expect(mocks.flow.checkin_manual).toHaveBeenCalledWith('4', { id: 'm1', full_name: 'Samir Benali' });
  });
});
