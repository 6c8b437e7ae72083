import { act, renderHook, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { problem_state } from '@/lib/gates';
import { sort_results, use_check_run } from './run';
import type { CheckGroup, CheckResult, RunContext } from './types';

const result = (id: string, level: CheckResult['level']): CheckResult => ({ id, level, title: id, message: id });

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const context = { system: () => Promise.reject('none') } as unknown as RunContext;

describe('a run of the checks', () => {
  it('sorts problems first, then warnings, notes and what is fine, keeping the order within a level', () => {
    const sorted = sort_results([result('a', 'ok'), result('b', 'problem'), result('c', 'info'), result('d', 'warn'), result('e', 'problem'), result('f', 'ok')]);
    expect(sorted.map((r) => r.id)).toEqual(['b', 'e', 'd', 'c', 'a', 'f']);
  });

  it('ignores the answers of an earlier run once a newer one started', async () => {
    const answers = [deferred<CheckResult[]>(), deferred<CheckResult[]>()];
    let call = 0;
    const groups = (): CheckGroup[] => [{ id: 'pc', title: 'This PC', run: () => answers[call++].promise }];
    const { result: hook } = renderHook(() => use_check_run(() => context, groups));

    act(() => void hook.current.run());
    act(() => void hook.current.run());
    await act(async () => answers[1].resolve([result('newer', 'ok')]));
    await waitFor(() => expect(hook.current.state.running).toBe(false));
    await act(async () => answers[0].resolve([result('older', 'problem')]));

    expect(hook.current.state.groups[0].results.map((r) => r.id)).toEqual(['newer']);
  });

  it("a group's failure is shown under it; a run without problems clears the problem monitor's list", async () => {
    problem_state.set({ problems: ['relay'] });
    const groups = (): CheckGroup[] => [
      { id: 'pc', title: 'This PC', run: () => Promise.resolve([result('disk', 'warn')]) },
      { id: 'server', title: 'Gym server', run: () => Promise.reject('host_status: broken pipe') },
    ];
    const { result: hook } = renderHook(() => use_check_run(() => context, groups));
    await act(() => hook.current.run());
    expect(hook.current.state.groups.map((g) => g.error)).toEqual([null, 'host_status: broken pipe']);
    expect(problem_state.get().problems).toEqual([]);
  });
});
