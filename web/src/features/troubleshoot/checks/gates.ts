import { box_port, gate_list, open_gate, panel_key, type BoxesStatus, type C3PanelStatus, type Gate } from '@/lib/gates';
import { shell_invoke } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import i18n from '@/lib/i18n';
import { diag_commands, type SystemSnapshot } from '@/lib/diag';
import type { CheckAction, CheckResult, RunContext } from '../types';
import { diagnose_network, join_detail, reach } from './network';

const t = (key: string, values?: Record<string, unknown>) => i18n.t(key, values);

type UsbDevices = { hid: string[]; serial: string[] };

/** Calls a command once for the whole group; a failure answers `fallback`. */
function once<T>(name: string, fallback: T): () => Promise<T> {
  let answer: Promise<T> | null = null;
  return () =>
    (answer ??= shell_invoke<T>(name).then(
      (value) => value ?? fallback,
      () => fallback,
    ));
}

const same_name = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

type Lookups = {
  snapshot: SystemSnapshot | null;
  usb: () => Promise<UsbDevices>;
  panels: () => Promise<C3PanelStatus[] | null>;
  boxes: () => Promise<BoxesStatus | null>;
};

type Verdict = Pick<CheckResult, 'level' | 'message'> & Partial<Pick<CheckResult, 'steps' | 'actions' | 'detail'>>;

async function network_verdict(host: string, port: number | null, snapshot: SystemSnapshot | null, before?: string | null): Promise<Verdict> {
  const diagnosis = diagnose_network(await reach(host, port), host, port, snapshot);
  return { ...diagnosis, detail: join_detail(before, diagnosis.detail) || undefined };
}

async function gate_verdict(gate: Gate, lookups: Lookups): Promise<Verdict> {
  const driver = gate.driver;
  switch (driver.kind) {
    case 'usb_hid':
    case 'usb_serial': {
      const devices = await lookups.usb();
      const hid = Array.isArray(devices.hid) ? devices.hid : [];
      const serial = Array.isArray(devices.serial) ? devices.serial : [];
      const found =
        driver.kind === 'usb_hid'
          ? driver.serial && driver.serial.trim()
            ? hid.some((name) => same_name(name, String(driver.serial)))
            : hid.length > 0
          : serial.some((port) => same_name(port, driver.port));
      if (found) return { level: 'ok', message: t('troubleshoot.gate.usbFound') };
      return {
        level: 'problem',
        message: t('troubleshoot.gate.usbMissing'),
        steps: [t('troubleshoot.gate.stepUsbPlug'), t('troubleshoot.gate.stepUsbPort')],
        detail: JSON.stringify({ hid, serial }),
      };
    }
    case 'c3': {
      const host = String(driver.host ?? '').trim();
      const status = ((await lookups.panels()) ?? []).find((panel) => panel.panel === panel_key(driver));
      if (status?.online) {
        return status.serial
          ? { level: 'ok', message: t('troubleshoot.gate.c3Online', { serial: status.serial }) }
          : { level: 'ok', message: t('troubleshoot.gate.c3OnlineNoSerial') };
      }
      const result = await reach(host, null);
      if (!result.error && result.ping) {
        return {
          level: 'problem',
          message: t('troubleshoot.gate.c3Refuses', { host }),
          steps: [t('troubleshoot.gate.stepCloseZkaccess'), t('troubleshoot.gate.stepPassword'), t('troubleshoot.gate.stepRestartPanel')],
          detail: join_detail(status?.error, result.ping_ms !== null && result.ping_ms !== undefined ? `ping ${result.ping_ms} ms` : null) || undefined,
        };
      }
      const diagnosis = diagnose_network(result, host, null, lookups.snapshot);
      return { ...diagnosis, detail: join_detail(status?.error, diagnosis.detail) || undefined };
    }
    case 'web_box': {
      const boxes = await lookups.boxes();
      if (boxes && !boxes.running) {
        return {
          level: 'problem',
          message: t('troubleshoot.gate.boxPortTaken', { port: boxes.port ?? box_port.get() }),
          steps: [t('troubleshoot.gate.stepBoxOldProgram'), t('troubleshoot.gate.stepBoxRestart')],
          detail: boxes.error ?? undefined,
        };
      }
      return network_verdict(String(driver.host ?? '').trim(), Number(driver.port), lookups.snapshot);
    }
    case 'modbus':
    case 'zkteco':
      return network_verdict(String(driver.host ?? '').trim(), Number(driver.port), lookups.snapshot);
  }
}

/** Every gate of every gym on this PC: can it be reached, and a test opening. */
export async function gate_checks(context: RunContext): Promise<CheckResult[]> {
  const all = Object.entries(gate_list.all()).filter(([, gates]) => gates.length > 0);
  if (all.length === 0) return [];
  let snapshot: SystemSnapshot | null = null;
  try {
    snapshot = await context.system();
  } catch {
    snapshot = null;
  }
  const lookups: Lookups = {
    snapshot,
    usb: once<UsbDevices>('gate_usb_devices', { hid: [], serial: [] }),
    panels: once<C3PanelStatus[] | null>('c3_status', null),
    boxes: once<BoxesStatus | null>('boxes_status', null),
  };

  const results: CheckResult[] = [];
  const has_c3 = all.some(([, gates]) => gates.some((gate) => gate.driver.kind === 'c3'));
  const vendor = Array.isArray(snapshot?.zk) ? snapshot.zk : [];
  if (has_c3 && vendor.length > 0) {
    const names = [...new Set(vendor.map((program) => String(program.name ?? '')).filter(Boolean))].join(', ');
    results.push({
      id: 'zkaccess',
      level: 'problem',
      title: t('troubleshoot.zk.title'),
      message: t('troubleshoot.zk.running', { names }),
      actions: [
        { label: t('troubleshoot.zk.close'), confirm: t('troubleshoot.zk.confirm', { names }), repair: true, run: () => diag_commands.fix({ kind: 'close_zkaccess' }) },
      ],
    });
  }

  const several = all.length > 1;
  const gym_name = (gymId: string) => context.gyms.find((gym) => gym.id === gymId)?.name ?? gymId;
  const checked = await Promise.all(
    all.flatMap(([gymId, gates]) =>
      gates.map(async (gate): Promise<CheckResult> => {
        const name = gate.name || gate.id;
        const verdict = await gate_verdict(gate, lookups).catch((error): Verdict => ({ level: 'problem', message: error_text(error) }));
        const test: CheckAction[] = context.signed_in
          ? [{ label: t('troubleshoot.gate.test'), confirm: t('troubleshoot.gate.testConfirm', { name }), run: () => open_gate(gate) }]
          : [];
        return {
          id: `gate:${gymId}:${gate.id}`,
          title: several ? `${name} · ${gym_name(gymId)}` : name,
          ...verdict,
          actions: [...(verdict.actions ?? []), ...test],
        };
      }),
    ),
  );
  return [...results, ...checked];
}
