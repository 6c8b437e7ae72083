import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';
import {
  adapter_is_up,
  adapter_of_address,
  adapters_on_subnet,
  diag_commands,
  hardware_adapters,
  is_ipv4,
  is_link_local,
  proposed_address,
  type Adapter,
  type ReachResult,
  type SystemSnapshot,
} from '@/lib/diag';
import type { CheckAction, CheckLevel } from '../types';

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);

/** What the network diagnosis says about a device address; the caller adds id and title. */
export type Diagnosis = { level: CheckLevel; message: string; steps: string[]; actions: CheckAction[]; detail: string };

/** Reaches a host; a failing command reads as an address that could not be reached at all. */
export async function reach(host: string, port: number | null): Promise<ReachResult> {
  try {
    return await diag_commands.reach(host, port);
  } catch (error) {
    return { error: error_text(error), tcp_error: null, via: null, ping: false, ping_ms: null, tcp: null };
  }
}

/** Joins the non-empty parts of a detail with " · ". */
export function join_detail(...parts: (string | null | undefined)[]): string {
  return parts.filter((part) => part !== null && part !== undefined && String(part).trim() !== '').join(' · ');
}

const wired = (adapter: Adapter) => adapter.wireless !== true;

const NO_ANSWER_STEPS = ['troubleshoot.net.stepPower', 'troubleshoot.net.stepCable', 'troubleshoot.net.stepRestartDevice'];

function restart_action(adapter: Adapter): CheckAction {
  return {
    label: t('troubleshoot.net.restartAdapter', { adapter: adapter.name }),
    admin: true,
    repair: true,
    run: () => diag_commands.fix({ kind: 'restart_adapter', adapter: adapter.name }),
  };
}

/**
 * Why a device at `host` (and `port`, when one was tried) does or does not
 * answer, from the reach result and this PC's adapters, with the repairs
 * this PC can make itself.
 */
export function diagnose_network(result: ReachResult, host: string, port: number | null, snapshot: SystemSnapshot | null): Diagnosis {
  const detail = join_detail(result.error, result.tcp_error, result.via ? `via ${result.via}` : null);
  const values = { host, port: port ?? '', ms: result.ping_ms ?? '' };
  const problem = (key: string, steps: string[], actions: CheckAction[] = [], extra: Record<string, unknown> = {}): Diagnosis => ({
    level: 'problem',
    message: t(key, { ...values, ...extra }),
    steps: steps.map((step) => t(step, { ...values, ...extra })),
    actions,
    detail,
  });

  if (result.error) return problem('troubleshoot.net.badAddress', []);

  const answering = result.ping === true || result.tcp === true;
  const ipv4 = is_ipv4(host);
  const candidates = snapshot && ipv4 ? adapters_on_subnet(snapshot, host) : [];
  const wired_candidate = candidates.find(wired);
  const carrier = adapter_of_address(snapshot, result.via);
  const cable: CheckAction | null =
    wired_candidate && carrier?.wireless === true
      ? {
          label: t('troubleshoot.net.useCable', { adapter: wired_candidate.name }),
          admin: true,
          repair: true,
          run: () => diag_commands.fix({ kind: 'route', adapter: wired_candidate.name, host: host.trim() }),
        }
      : null;

  if (answering) {
    if (port !== null && result.tcp === false) return problem('troubleshoot.net.portClosed', ['troubleshoot.net.stepPort', 'troubleshoot.net.stepZkaccess']);
    if (cable) return { level: 'warn', message: t('troubleshoot.net.viaWifi', { ...values, adapter: wired_candidate?.name }), steps: [], actions: [cable], detail };
    const key = result.ping_ms === null || result.ping_ms === undefined ? 'troubleshoot.net.answersPort' : 'troubleshoot.net.answers';
    return { level: 'ok', message: t(key, values), steps: [], actions: [], detail };
  }

  if (!snapshot || !ipv4) return problem('troubleshoot.net.noAnswer', NO_ANSWER_STEPS);

  if (candidates.length === 0) {
    const hardware = hardware_adapters(snapshot).filter(wired);
    const self_assigned = hardware.find(
      (adapter) => adapter_is_up(adapter) && (adapter.ipv4 ?? []).length > 0 && (adapter.ipv4 ?? []).every((ip) => is_link_local(ip.address)),
    );
    if (self_assigned) {
      const address = proposed_address(host);
      const give: CheckAction = {
        label: t('troubleshoot.net.giveAddress', { address }),
        admin: true,
        repair: true,
        run: () => diag_commands.fix({ kind: 'static_ip', adapter: self_assigned.name, address, prefix: 24 }),
      };
      return problem('troubleshoot.net.noAddress', [], [give], { adapter: self_assigned.name, address });
    }
    const down = hardware.filter((adapter) => !adapter_is_up(adapter));
    if (down.length > 0) {
      return problem(
        'troubleshoot.net.unplugged',
        ['troubleshoot.net.stepCableEnds', 'troubleshoot.net.stepSwitch', 'troubleshoot.net.stepPower'],
        down.map(restart_action),
        {
          adapters: down.map((adapter) => adapter.name).join(', '),
        },
      );
    }
    const mine = hardware_adapters(snapshot)
      .flatMap((adapter) => (adapter.ipv4 ?? []).map((ip) => String(ip.address).trim()))
      .filter((address) => address && !is_link_local(address));
    return problem('troubleshoot.net.otherNetwork', ['troubleshoot.net.stepSameSwitch', 'troubleshoot.net.stepCheckAddress'], [], {
      mine: mine.length > 0 ? mine.join(', ') : '—',
    });
  }

  const actions = [...(cable ? [cable] : []), ...candidates.filter(wired).map(restart_action)];
  return problem('troubleshoot.net.noAnswer', NO_ANSWER_STEPS, actions);
}
