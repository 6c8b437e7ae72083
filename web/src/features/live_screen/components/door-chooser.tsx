import { useQuery } from '@tanstack/react-query';
import { DoorOpen } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog } from '@/components/ui';
import type { Gate } from '@/lib/gates';
import { terminals_query } from '../api';
import type { DoorFilter } from '../door-filter';

type DoorChooserProps = {
  gymId: string;
  n: number;
  gates: Gate[];
  filter: DoorFilter | null;
  onChange(filter: DoorFilter | null): void;
};

/** The doors whose arrivals this screen shows; the screen's name alone when the gym has no door. */
export function DoorChooser({ gymId, n, gates, filter, onChange }: DoorChooserProps) {
  const { t } = useTranslation();
  const [open, set_open] = useState(false);
  const terminals = useQuery(terminals_query(gymId)).data ?? [];
  const screen = t('live.screenName', { n });
  if (gates.length === 0 && terminals.length === 0) return <span className="text-sm font-semibold text-fg">{screen}</span>;

  const chosen = filter
    ? [...gates.filter((g) => filter.gates.includes(g.id)).map((g) => g.name), ...filter.terminals, ...(filter.others ? [t('live.doors.othersShort')] : [])]
    : [];
  const label = [screen, ...(filter ? chosen : [t('live.doors.every')])].join(' · ');
  // Without a filter every door is ticked.
  const current: DoorFilter = filter ?? { gates: gates.map((g) => g.id), terminals, others: true };
  const toggle = (list: string[], value: string) => (list.includes(value) ? list.filter((v) => v !== value) : [...list, value]);
  const every = current.others && gates.every((g) => current.gates.includes(g.id)) && terminals.every((s) => current.terminals.includes(s));
  const save = (next: DoorFilter) => {
    const all = next.others && gates.every((g) => next.gates.includes(g.id)) && terminals.every((s) => next.terminals.includes(s));
    onChange(all ? null : next);
  };
  const Box = ({ label: text, checked, onToggle }: { label: string; checked: boolean; onToggle(): void }) => (
    <label className="flex items-center gap-3 rounded-lg px-2 py-1.5 text-sm text-fg hover:bg-subtle">
      <input type="checkbox" checked={checked} onChange={onToggle} className="size-4" />
      {text}
    </label>
  );

  const Heading = ({ children }: { children: string }) => <p className="mt-2 px-2 text-xs font-semibold uppercase text-muted">{children}</p>;

  return (
    <>
      <Button variant="outline" size="sm" onClick={() => set_open(true)}>
        <DoorOpen className="size-4" aria-hidden />
        {label}
      </Button>
      <Dialog open={open} onOpenChange={set_open} title={t('live.doors.title')}>
        <div className="flex flex-col gap-1">
          <Box label={t('live.doors.every')} checked={every} onToggle={() => onChange(null)} />
          {gates.length > 0 && terminals.length > 0 && <Heading>{t('live.doors.gates')}</Heading>}
          {gates.map((gate) => (
            <Box key={gate.id} label={gate.name} checked={current.gates.includes(gate.id)} onToggle={() => save({ ...current, gates: toggle(current.gates, gate.id) })} />
          ))}
          {terminals.length > 0 && <Heading>{t('live.doors.terminals')}</Heading>}
          {terminals.map((serial) => (
            <Box
              key={serial}
              label={serial}
              checked={current.terminals.includes(serial)}
              onToggle={() => save({ ...current, terminals: toggle(current.terminals, serial) })}
            />
          ))}
          <Box label={t('live.doors.others')} checked={current.others} onToggle={() => save({ ...current, others: !current.others })} />
        </div>
      </Dialog>
    </>
  );
}
