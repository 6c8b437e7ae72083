import type { QueryClient } from '@tanstack/react-query';
import { useCallback, useEffect, useRef, useState } from 'react';
import { devices_query } from '@/lib/devices';
import { problem_state, relay_commands } from '@/lib/gates';
import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';
import { gate_checks } from './checks/gates';
import { fingerprint_checks } from './checks/fingerprint';
import { pc_checks } from './checks/pc';
import { printer_checks } from './checks/printer';
import { server_checks } from './checks/server';
import { diag_commands, type SystemSnapshot } from '@/lib/diag';
import { LEVEL_RANK, type CheckGroup, type CheckResult, type GroupId, type ManagedGym, type RunContext } from './types';

/** The five groups, in the page's order. */
export function check_groups(): CheckGroup[] {
  const title = (id: GroupId) => i18n.t(`troubleshoot.groups.${id}`);
  return [
    { id: 'pc', title: title('pc'), run: pc_checks },
    { id: 'server', title: title('server'), run: server_checks },
    { id: 'gates', title: title('gates'), run: gate_checks },
    { id: 'fingerprint', title: title('fingerprint'), run: fingerprint_checks },
    { id: 'printer', title: title('printer'), run: () => printer_checks() },
  ];
}

function once<T>(work: () => Promise<T>): () => Promise<T> {
  let answer: Promise<T> | null = null;
  return () => (answer ??= work());
}

export function make_run_context({ signed_in, gyms, client }: { signed_in: boolean; gyms: ManagedGym[]; client: QueryClient }): RunContext {
  return {
    signed_in,
    gyms,
    system: once(diag_commands.system),
    internet: once(diag_commands.internet),
    relay: once(relay_commands.status),
    devices: (gymId) => client.fetchQuery({ ...devices_query(gymId), staleTime: 0 }),
    now: () => Date.now(),
  };
}

/** Problems first, then warnings, notes and what is fine; the order within a level is kept. */
export function sort_results(results: CheckResult[]): CheckResult[] {
  return [...results].sort((a, b) => LEVEL_RANK[a.level] - LEVEL_RANK[b.level]);
}

export type GroupState = { id: GroupId; title: string; running: boolean; results: CheckResult[]; error: string | null };

export type RunState = { running: boolean; groups: GroupState[]; snapshot: SystemSnapshot | null };

/**
 * Runs every group at once and follows their answers. A run started later
 * makes the answers of an earlier one ignored. When a run ends without a
 * problem, the problem monitor's list is cleared.
 */
export function use_check_run(make_context: () => RunContext, groups: () => CheckGroup[] = check_groups) {
  const [state, setState] = useState<RunState>({ running: true, groups: [], snapshot: null });
  const current = useRef(0);
  const make = useRef(make_context);
  make.current = make_context;
  const list = useRef(groups);
  list.current = groups;

  const run = useCallback(async () => {
    const id = ++current.current;
    const context = make.current();
    const chosen = list.current();
    setState({ running: true, snapshot: null, groups: chosen.map((group) => ({ id: group.id, title: group.title, running: true, results: [], error: null })) });
    const live = () => current.current === id;
    const finish = (group: CheckGroup, results: CheckResult[], error: string | null) => {
      if (!live()) return;
      setState((before) => ({
        ...before,
        groups: before.groups.map((entry) => (entry.id === group.id ? { ...entry, running: false, results: sort_results(results), error } : entry)),
      }));
    };
    const answers = await Promise.all(
      chosen.map((group) =>
        group.run(context).then(
          (results) => {
            finish(group, results, null);
            return results;
          },
          (error: unknown) => {
            finish(group, [], error_text(error));
            return [] as CheckResult[];
          },
        ),
      ),
    );
    const snapshot = await context.system().catch(() => null);
    if (!live()) return;
    setState((before) => ({ ...before, running: false, snapshot }));
    if (!answers.flat().some((result) => result.level === 'problem')) problem_state.set({ problems: [] });
  }, []);

  useEffect(
    () => () => {
      current.current += 1;
    },
    [],
  );

  return { state, run };
}
