import { useQueryClient } from '@tanstack/react-query';
import { Plus } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Button, Card, FormDialog, FormField, Input, Spinner, Switch, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { delete_section, save_section, use_sections } from '@/lib/plans/api';
import type { Section } from '@/lib/plans/types';
import { use_form_save } from './form-save';
import { EditDeleteButtons } from './row-actions';
import { SportSelect } from './sport-select';

const FIELDS = ['name', 'sport', 'counts_at_door'] as const;
type Field = (typeof FIELDS)[number];

/**
 * Plan cards show their sections' names, and terminals and gates belong to
 * sections: a section's change is shown on all of them.
 */
function refresh_after_section_change(client: ReturnType<typeof useQueryClient>, gymId: string, deleted: boolean) {
  void client.invalidateQueries({ queryKey: ['sections', gymId] });
  void client.invalidateQueries({ queryKey: ['plans', gymId] });
  if (deleted) void client.invalidateQueries({ queryKey: ['devices', gymId] });
}

function SectionDialog({ section, onClose }: { section: Section | null; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [name, setName] = useState(section?.name ?? '');
  const [sport, setSport] = useState<string | null>(section?.sport ?? null);
  const [atDoor, setAtDoor] = useState(section?.counts_at_door ?? false);
  const [errors, setErrors] = useState<Partial<Record<Field, string>>>({});
  const save = use_form_save({
    save: () => save_section(gymId, section?.id ?? null, { name: name.trim(), counts_at_door: atDoor, sport }),
    refresh: () => refresh_after_section_change(client, gymId, false),
    onClose,
    fields: FIELDS,
    onErrors: setErrors,
  });
  const blank = name.trim() === '';
  return (
    <FormDialog
      formId="section-form"
      title={section ? t('sections.edit') : t('sections.add')}
      busy={save.isPending}
      canSave={!blank}
      onClose={onClose}
      onSubmit={() => {
        if (!blank) save.mutate();
      }}
    >
      <FormField label={t('sections.name')} error={errors.name}>
        <Input value={name} onChange={(e) => setName(e.target.value)} placeholder={t('sections.namePlaceholder')} dir="auto" />
      </FormField>
      <SportSelect value={sport} onChange={setSport} error={errors.sport} />
      <Switch
        checked={atDoor}
        onCheckedChange={setAtDoor}
        label={t('sections.countsAtDoorLabel')}
        description={errors.counts_at_door ?? t('sections.countsAtDoorHint')}
      />
    </FormDialog>
  );
}

function SectionRow({ section, onEdit }: { section: Section; onEdit(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const remove = {
    question: t('sections.deleteConfirm', { name: section.name }),
    run: () => delete_section(gymId, section.id),
    after: () => refresh_after_section_change(client, gymId, true),
  };

  const where = section.counts_at_door ? t('sections.countsAtDoor') : t('sections.countsAtEntrance');
  const terminals = section.devices_count > 0 ? ` · ${t('sections.terminals', { count: section.devices_count })}` : '';
  return (
    <li className="flex items-center gap-3 px-5 py-3">
      <div className="min-w-0 flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <UserText className="font-semibold text-fg">{section.name}</UserText>
          {section.counts_at_door && <Badge tone="info">{t('sections.ownDoor')}</Badge>}
        </div>
        <p className="text-sm text-muted">
          {where}
          {terminals}
        </p>
      </div>
      <EditDeleteButtons onEdit={onEdit} remove={remove} />
    </li>
  );
}

/** The gym's sections, above the plans. */
export function SectionsCard() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const sections = use_sections(gymId);
  const [editing, setEditing] = useState<Section | 'new' | null>(null);
  const list = sections.data ?? [];
  const description = sections.data && list.length === 0 ? t('sections.emptyHint') : t('sections.description');
  return (
    <Card role="region" className="mb-6" aria-labelledby="sections-title">
      <div className="flex items-start justify-between gap-3 border-b border-line px-5 py-4">
        <div className="min-w-0">
          <h2 id="sections-title" className="text-base font-semibold text-fg">
            {t('sections.title')}
          </h2>
          <p className="mt-0.5 text-sm text-muted">{description}</p>
        </div>
        <Button variant="outline" size="sm" onClick={() => setEditing('new')}>
          <Plus className="size-4" aria-hidden />
          {t('sections.add')}
        </Button>
      </div>
      {sections.isPending && (
        <div className="flex justify-center p-4">
          <Spinner />
        </div>
      )}
      {sections.isError && (
        <div className="flex items-center gap-3 px-5 py-3 text-sm text-danger">
          <UserText>{error_text(sections.error)}</UserText>
          <Button variant="outline" size="sm" onClick={() => void sections.refetch()}>
            {t('common.retry')}
          </Button>
        </div>
      )}
      {list.length > 0 && (
        <ul className="divide-y divide-line">
          {list.map((section) => (
            <SectionRow key={section.id} section={section} onEdit={() => setEditing(section)} />
          ))}
        </ul>
      )}
      {editing && <SectionDialog section={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />}
    </Card>
  );
}
