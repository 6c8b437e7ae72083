import { relay_commands, relay_settings, remember_relay_addresses, remembered_relay_addresses, type RelaySettings, type RelayStatus } from '@/lib/gates';
import { relative_time } from '@/lib/format';
import i18n from '@/lib/i18n';
import { diag_commands, is_ipv4, keep_address_fix, pc_connections, same_subnet, type PcConnection, type SystemSnapshot } from '@/lib/diag';
import type { CheckAction, CheckResult, GymDevices, RunContext } from '../types';
import { diagnose_network, reach } from './network';

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);

const RECENT_MS = 10 * 60_000;

const first_three = (address: string) => address.trim().split('.').slice(0, 3).join('.');

function keep_action(lan: PcConnection): CheckAction {
  return {
    label: t('troubleshoot.pcAddress.keepNow'),
    confirm: t('troubleshoot.pcAddress.keepConfirm', { address: lan.address, adapter: lan.adapter }),
    admin: true,
    repair: true,
    run: () => diag_commands.fix(keep_address_fix(lan)),
  };
}

function relay_results(settings: RelaySettings, status: RelayStatus | null, snapshot: SystemSnapshot | null): CheckResult[] {
  const results: CheckResult[] = [];
  const title = t('troubleshoot.relay.title');
  if (status?.running) {
    const addresses = (status.addresses ?? []).map((address) => `${address}:${status.port ?? settings.port}`).join(', ');
    results.push({ id: 'relay', level: 'ok', title, message: t('troubleshoot.relay.running', { addresses, port: status.port ?? settings.port }) });
  } else {
    results.push({
      id: 'relay',
      level: 'problem',
      title,
      message: t('troubleshoot.relay.stopped', { port: settings.port }),
      actions: [{ label: t('troubleshoot.relay.start'), repair: true, run: () => relay_commands.start(settings.port) }],
    });
  }
  if (snapshot) {
    const rule = snapshot.firewall;
    const port = String(settings.port);
    const open =
      Boolean(rule?.rule) &&
      (rule?.ports ?? []).some((list) =>
        String(list)
          .split(',')
          .some((p) => p.trim() === port),
      );
    results.push(
      open
        ? { id: 'firewall', level: 'ok', title: t('troubleshoot.firewall.title'), message: t('troubleshoot.firewall.ok', { port }) }
        : {
            id: 'firewall',
            level: 'problem',
            title: t('troubleshoot.firewall.title'),
            message: t('troubleshoot.firewall.missing', { port }),
            actions: [{ label: t('troubleshoot.firewall.allow'), admin: true, repair: true, run: () => relay_commands.allowFirewall(settings.port) }],
          },
    );
  }
  return results;
}

async function pc_address_results(settings: RelaySettings, status: RelayStatus, snapshot: SystemSnapshot | null, now: number): Promise<CheckResult[]> {
  const addresses = Array.isArray(status.addresses) ? status.addresses : [];
  const terminals = Array.isArray(status.terminals) ? status.terminals : [];
  const seen_lately = terminals.some((terminal) => now - Number(terminal.last_seen) <= RECENT_MS);
  if (seen_lately && addresses.length > 0) remember_relay_addresses(addresses);
  const remembered = remembered_relay_addresses();
  const changed = !seen_lately && remembered.length > 0 && !remembered.some((address) => addresses.includes(address));
  const lans = pc_connections(snapshot);
  const port = status.port ?? settings.port;

  if (changed) {
    const current = lans.length > 0 ? lans.map((lan) => lan.address) : addresses;
    let take_back: CheckAction | null = null;
    for (const lan of lans) {
      const old = remembered.find((address) => is_ipv4(address) && same_subnet(address, lan.address, lan.prefix));
      if (!old) continue;
      const answer = await reach(old, null);
      if (!answer.ping) {
        take_back = {
          label: t('troubleshoot.pcAddress.takeBack'),
          confirm: t('troubleshoot.pcAddress.takeBackConfirm', { address: old, adapter: lan.adapter }),
          admin: true,
          repair: true,
          run: () => diag_commands.fix(keep_address_fix({ ...lan, address: old })),
        };
      }
      break;
    }
    return [
      {
        id: 'pc-address',
        level: 'problem',
        title: t('troubleshoot.pcAddress.title'),
        message: t('troubleshoot.pcAddress.changed', { before: remembered.join(', '), now: current.length > 0 ? current.join(', ') : '—' }),
        steps: take_back ? [] : [t('troubleshoot.pcAddress.stepTerminal', { address: current[0] ?? '—', port })],
        actions: take_back ? [take_back] : lans.filter((lan) => lan.automatic).map(keep_action),
      },
    ];
  }

  const terminal_ips = terminals.map((terminal) => String(terminal.ip ?? '').trim()).filter(is_ipv4);
  const watched = terminal_ips.length === 0 ? lans : lans.filter((lan) => terminal_ips.some((ip) => same_subnet(ip, lan.address, lan.prefix)));
  return watched.map((lan): CheckResult => {
    const values = { address: lan.address, adapter: lan.adapter };
    return lan.automatic
      ? {
          id: `pc-address:${lan.adapter}`,
          level: 'warn',
          title: t('troubleshoot.pcAddress.checkTitle'),
          message: t('troubleshoot.pcAddress.automatic', values),
          actions: [keep_action(lan)],
        }
      : { id: `pc-address:${lan.adapter}`, level: 'ok', title: t('troubleshoot.pcAddress.checkTitle'), message: t('troubleshoot.pcAddress.fixed', values) };
  });
}

type ServerAddress = { address: string; port: number | string } | null;

async function device_results(context: RunContext, status: RelayStatus | null, snapshot: SystemSnapshot | null, now: number): Promise<CheckResult[]> {
  const lists = await Promise.all(
    (context.signed_in ? context.gyms.filter((gym) => gym.devices) : []).map((gym) =>
      context.devices(gym.id).then(
        (list): { gym: typeof gym; list: GymDevices } | null => ({ gym, list }),
        () => null,
      ),
    ),
  );
  const gyms = lists.filter((entry): entry is NonNullable<typeof entry> => entry !== null && (entry.list.devices ?? []).length > 0);
  const several = gyms.length > 1;
  const relay_running = status?.running === true;
  const relay_addresses = relay_running ? (status?.addresses ?? []) : [];
  const terminals = status?.terminals ?? [];
  const known = new Set<string>();

  const checks = gyms.flatMap(({ gym, list }) =>
    list.devices.map(async (device): Promise<CheckResult> => {
      const serial = String(device.serial_number ?? '').toUpperCase();
      known.add(serial);
      const seen = terminals.find((terminal) => String(terminal.serial_number ?? '').toUpperCase() === serial);
      const recent = seen !== undefined && now - Number(seen.last_seen) <= RECENT_MS;
      const title = several ? `${device.name} · ${gym.name}` : device.name;
      const id = `terminal:${gym.id}:${device.id}`;
      const ip = String(device.last_ip ?? '').trim();
      if (device.is_online || recent) {
        return { id, title, level: 'ok', message: t('troubleshoot.terminal.connected', { ip: seen?.ip || ip || '—' }) };
      }

      let server: ServerAddress = null;
      if (relay_running && relay_addresses.length > 0) {
        const near = relay_addresses.find((address) => is_ipv4(ip) && first_three(address) === first_three(ip));
        server = { address: near ?? relay_addresses[0], port: status?.port ?? '' };
      } else if (list.server?.host) {
        server = { address: list.server.host, port: list.server.port ?? '' };
      }
      const start = device.last_seen_at ? t('troubleshoot.terminal.lastSeen', { when: relative_time(device.last_seen_at, now) }) : t('troubleshoot.terminal.neverSeen');
      const step_server = server ? [t('troubleshoot.terminal.stepServer', server)] : [];

      if (is_ipv4(ip)) {
        const answer = await reach(ip, null);
        if (!answer.error && answer.ping) {
          return {
            id,
            title,
            level: 'problem',
            message: `${start} ${t('troubleshoot.terminal.answersButSilent')}`,
            steps: [
              ...step_server,
              ...(relay_running ? [t('troubleshoot.terminal.stepFirewall', { port: status?.port ?? '' })] : []),
              t('troubleshoot.net.stepRestartDevice'),
            ],
          };
        }
        const diagnosis = diagnose_network(answer, ip, null, snapshot);
        return { id, title, ...diagnosis, message: `${start} ${diagnosis.message}`, steps: [...diagnosis.steps, ...step_server] };
      }
      return { id, title, level: 'problem', message: start, steps: [t('troubleshoot.net.stepPower'), t('troubleshoot.net.stepCable'), ...step_server] };
    }),
  );
  const results = await Promise.all(checks);

  for (const terminal of terminals) {
    const serial = String(terminal.serial_number ?? '');
    if (known.has(serial.toUpperCase())) continue;
    const recent = now - Number(terminal.last_seen) <= RECENT_MS;
    results.push({
      id: `relay-terminal:${serial}`,
      title: t('troubleshoot.terminal.title', { serial }),
      level: recent ? 'ok' : 'warn',
      message: recent
        ? t('troubleshoot.terminal.connected', { ip: terminal.ip || '—' })
        : t('troubleshoot.terminal.lastSeen', { when: relative_time(Number(terminal.last_seen), now) }),
    });
  }
  return results;
}

/** The fingerprint relay, its firewall rule, this PC's address and each terminal. */
export async function fingerprint_checks(context: RunContext): Promise<CheckResult[]> {
  const settings = relay_settings.get();
  const now = context.now();
  let snapshot: SystemSnapshot | null = null;
  try {
    snapshot = await context.system();
  } catch {
    snapshot = null;
  }
  let status: RelayStatus | null = null;
  if (settings) {
    try {
      status = await context.relay();
    } catch {
      status = null;
    }
  }
  const results: CheckResult[] = [];
  if (settings) {
    results.push(...relay_results(settings, status, snapshot));
    if (status) results.push(...(await pc_address_results(settings, status, snapshot, now)));
  }
  results.push(...(await device_results(context, status, snapshot, now)));
  return results;
}
