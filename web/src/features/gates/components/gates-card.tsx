import { DoorOpen, FileUp, LogOut, Pencil, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Button, Card, CardBody, CardHeader, UserText } from '@/components/ui';
import { LazyBoundary, lazy_part } from '@/components/ui/lazy-boundary';
import { use_sections } from '@/lib/plans';
import { ask_confirm } from '@/lib/confirm';
import { is_desktop } from '@/lib/desktop/shell';
import { useGym } from '@/lib/gym';
import { gate_summary, is_card_kind, new_gate, type FingerprintDevice } from '../gate-form';
import { exit_opening, gate_list, use_gates, type Driver, type Gate } from '@/lib/gates';
import { GateForm } from './gate-form';
import { C3Status, WebBoxStatus } from './gate-status';
import { use_opening } from './use-opening';

// The badge import (with its spreadsheet reading) loads when it is opened.
const BadgeImportDialog = lazy_part(() => import('./badge-import-dialog').then((m) => ({ default: m.BadgeImportDialog })));

type Editing = { gate: Gate; isNew: boolean };

/** What opens the gate, as badges; a gate that nothing opens is marked as opened by hand. */
function GateBadges({ gate, devices }: { gate: Gate; devices: readonly FingerprintDevice[] }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const sections = use_sections(gymId).data;
  const cards = is_card_kind(gate.driver.kind);
  const fingerprint = gate.fingerprint ?? 'none';
  const section_id = gate.sectionId ?? null;
  const section = section_id === null ? t('door.mainEntrance') : (sections?.find((s) => s.id === section_id)?.name ?? t('door.section'));
  const terminal = devices.find((device) => device.serial_number === fingerprint);
  return (
    <div className="flex flex-wrap gap-1.5">
      {cards && (
        <>
          <Badge tone="info">{t('devices.c3.badgeCards')}</Badge>
          <Badge>
            <UserText>{section}</UserText>
          </Badge>
        </>
      )}
      {gate.desk && <Badge tone="primary">{t('devices.gates.badgeDesk')}</Badge>}
      {fingerprint !== 'none' && (
        <Badge tone="primary">
          {fingerprint === 'all' ? t('devices.gates.badgeFingerprintAll') : t('devices.gates.badgeFingerprint', { serial: terminal?.name ?? fingerprint })}
        </Badge>
      )}
      {!cards && !gate.desk && fingerprint === 'none' && <Badge>{t('devices.gates.badgeManual')}</Badge>}
    </div>
  );
}

function GateRow({ gate, devices, onEdit }: { gate: Gate; devices: readonly FingerprintDevice[]; onEdit(): void }) {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const opening = use_opening();
  const [importing, setImporting] = useState(false);
  const exit = exit_opening(gate) !== null;
  const driver: Driver = gate.driver;

  async function remove() {
    const yes = await ask_confirm({
      message: t('devices.gates.removeConfirm', { name: gate.name }),
      confirm_label: t('common.remove'),
      danger: true,
    });
    if (yes)
      gate_list.set(
        gymId,
        gate_list.get(gymId).filter((g) => g.id !== gate.id),
      );
  }

  return (
    <li className="flex flex-col gap-2 py-3 first:pt-0 last:pb-0">
      <div className="min-w-0">
        <h4 className="text-sm font-semibold text-fg">
          <UserText>{gate.name}</UserText>
        </h4>
        <p className="break-words font-mono text-xs text-muted" dir="ltr">
          {gate_summary(gate)}
        </p>
      </div>
      {driver.kind === 'c3' && <C3Status gate={{ ...gate, driver }} />}
      {driver.kind === 'web_box' && <WebBoxStatus gate={{ ...gate, driver }} />}
      <GateBadges gate={gate} devices={devices} />
      <div className="flex flex-wrap gap-2">
        <Button size="sm" variant="success" loading={opening.is_opening(gate, 'in')} onClick={() => void opening.open(gate, 'in')}>
          {!opening.is_opening(gate, 'in') && <DoorOpen className="size-4" aria-hidden />}
          {exit ? t('devices.c3.inDoor') : t('devices.gates.open')}
        </Button>
        {exit && (
          <Button size="sm" variant="outline" loading={opening.is_opening(gate, 'out')} onClick={() => void opening.open(gate, 'out')}>
            {!opening.is_opening(gate, 'out') && <LogOut className="size-4" aria-hidden />}
            {t('devices.c3.outDoor')}
          </Button>
        )}
        {driver.kind === 'c3' && can('manage_members') && (
          <Button size="sm" variant="outline" onClick={() => setImporting(true)}>
            <FileUp className="size-4" aria-hidden />
            {t('devices.c3.import.button')}
          </Button>
        )}
        <Button size="sm" variant="ghost" aria-label={`${t('common.edit')} ${gate.name}`} onClick={onEdit}>
          <Pencil className="size-4" aria-hidden />
          {t('common.edit')}
        </Button>
        <Button size="sm" variant="ghost" className="text-danger" aria-label={`${t('common.remove')} ${gate.name}`} onClick={() => void remove()}>
          <Trash2 className="size-4" aria-hidden />
          {t('common.remove')}
        </Button>
      </div>
      {importing && (
        <LazyBoundary fallback={null}>
          <BadgeImportDialog onClose={() => setImporting(false)} />
        </LazyBoundary>
      )}
    </li>
  );
}

/**
 * The gates this PC opens for the open gym: each with what drives it, its
 * live state, what opens it and buttons to open, edit or remove it. Only in
 * the desktop program, since only it can reach a gate.
 */
export function GatesCard({ devices = [] }: { devices?: readonly FingerprintDevice[] }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const gates = use_gates(gymId);
  const [editing, setEditing] = useState<Editing | null>(null);
  if (!is_desktop) return null;
  return (
    <Card>
      <CardHeader
        title={t('devices.gates.title')}
        description={t('devices.gates.description')}
        action={
          <Button size="sm" onClick={() => setEditing({ gate: new_gate(t('devices.gates.namePlaceholder')), isNew: true })}>
            <Plus className="size-4" aria-hidden />
            {t('devices.gates.add')}
          </Button>
        }
      />
      <CardBody className="flex flex-col gap-4">
        {gates.length === 0 ? (
          <p className="text-sm text-muted">{t('devices.gates.empty')}</p>
        ) : (
          <ul className="flex flex-col divide-y divide-line">
            {gates.map((gate) => (
              <GateRow key={gate.id} gate={gate} devices={devices} onEdit={() => setEditing({ gate, isNew: false })} />
            ))}
          </ul>
        )}
        <p className="text-xs text-muted">{t('devices.gates.wiring')}</p>
      </CardBody>
      {editing && <GateForm gymId={gymId} gate={editing.gate} isNew={editing.isNew} devices={devices} onClose={() => setEditing(null)} />}
    </Card>
  );
}
