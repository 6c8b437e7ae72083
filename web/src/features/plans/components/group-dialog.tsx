import { useQuery, useQueryClient } from '@tanstack/react-query';
import { Check, Plus, Trash2 } from 'lucide-react';
import { useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, FormDialog, FormField, Input, Select, TextArea, UserText } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { save_group, staff_query, type GroupBody } from '@/lib/plans/api';
import { class_time_valid, DAY_KEYS, DEFAULT_CLASS_TIME, GROUP_COLORS, sort_class_times, WEEK_ORDER } from '../schedule';
import type { ClassTime, Group } from '@/lib/plans/types';
import { use_form_save } from './form-save';
import { SportSelect } from './sport-select';

const FIELDS = ['name', 'description', 'capacity', 'coach_id', 'coach_name', 'color', 'sport', 'schedule'] as const;
type Field = (typeof FIELDS)[number];

type Line = ClassTime & { key: number };

function ScheduleLine({ line, only, onChange, onRemove }: { line: Line; only: boolean; onChange(patch: Partial<ClassTime>): void; onRemove(): void }) {
  const { t } = useTranslation();
  const note_id = useId();
  const valid = class_time_valid(line);
  const time_input = (field: 'start' | 'end', label: string) => (
    <Input
      type="time"
      aria-label={label}
      className="w-32"
      value={line[field]}
      invalid={!valid}
      aria-describedby={valid ? undefined : note_id}
      onChange={(e) => onChange({ [field]: e.target.value })}
      dir="ltr"
    />
  );
  return (
    <li className="flex flex-col gap-1">
      <div className="flex flex-wrap items-center gap-2">
        <Select
          aria-label={t('groups.day')}
          className="w-36"
          value={line.day}
          invalid={!valid}
          aria-describedby={valid ? undefined : note_id}
          onChange={(e) => onChange({ day: Number(e.target.value) })}
        >
          {WEEK_ORDER.map((day) => (
            <option key={day} value={day}>
              {t(DAY_KEYS[day])}
            </option>
          ))}
        </Select>
        {time_input('start', t('groups.from'))}
        <span aria-hidden className="text-muted rtl:-scale-x-100">
          →
        </span>
        {time_input('end', t('groups.to'))}
        <Button variant="ghost" size="icon" aria-label={t('common.remove')} title={t('common.remove')} disabled={only} onClick={onRemove}>
          <Trash2 className="size-4" aria-hidden />
        </Button>
      </div>
      {!valid && (
        <p id={note_id} className="text-xs text-danger">
          {t('groups.endBeforeStart')}
        </p>
      )}
    </li>
  );
}

/** Creates a group (`group` null) or edits one; closes after a successful save. */
export function GroupDialog({ group, onClose }: { group: Group | null; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const client = useQueryClient();
  const staff = useQuery({ ...staff_query(gymId), enabled: can('manage_staff') });
  const next_key = useRef(0);
  const keyed = (time: ClassTime): Line => ({ day: time.day, start: time.start, end: time.end, key: next_key.current++ });
  const [name, setName] = useState(group?.name ?? '');
  const [sport, setSport] = useState<string | null>(group?.sport ?? null);
  const [lines, setLines] = useState<Line[]>(() => (group ? sort_class_times(group.schedule) : [DEFAULT_CLASS_TIME]).map(keyed));
  const [coachId, setCoachId] = useState(group?.coach_id != null ? String(group.coach_id) : '');
  const [coachName, setCoachName] = useState(group?.coach_name ?? '');
  const [capacity, setCapacity] = useState(group?.capacity != null ? String(group.capacity) : '');
  const [color, setColor] = useState<string | null>(group?.color ?? null);
  const [description, setDescription] = useState(group?.description ?? '');
  const [errors, setErrors] = useState<Partial<Record<Field, string>>>({});
  const save = use_form_save({
    save: (body: GroupBody) => save_group(gymId, group?.id ?? null, body),
    refresh: () => void client.invalidateQueries({ queryKey: ['groups', gymId] }),
    onClose,
    fields: FIELDS,
    onErrors: setErrors,
  });
  const schedule_note = useId();

  const entries = staff.data ?? [];
  // The group's coach stays chosen even when the staff list does not show them.
  const coach_missing = coachId !== '' && !entries.some((e) => String(e.user.id) === coachId);
  const blocked = name.trim() === '' || lines.length === 0 || lines.some((line) => !class_time_valid(line));

  function change_line(key: number, patch: Partial<ClassTime>) {
    setLines((current) => current.map((line) => (line.key === key ? { ...line, ...patch } : line)));
  }

  function add_line() {
    setLines((current) => [...current, keyed(current[current.length - 1] ?? DEFAULT_CLASS_TIME)]);
  }

  function submit() {
    if (blocked) return;
    const places = capacity.trim() === '' ? null : Number(capacity);
    if (places !== null && (!Number.isInteger(places) || places < 1 || places > 1000)) {
      setErrors({ capacity: t('groups.capacityHint') });
      return;
    }
    const coach = entries.find((e) => String(e.user.id) === coachId)?.user.id ?? (coachId === '' ? null : (group?.coach_id ?? null));
    const body: GroupBody = {
      name: name.trim(),
      description: description.trim() || null,
      capacity: places,
      coach_id: coach,
      coach_name: coach !== null ? null : coachName.trim() || null,
      color,
      sport,
      schedule: lines.map(({ day, start, end }) => ({ day, start, end })),
    };
    setErrors({});
    save.mutate(body);
  }

  return (
    <FormDialog
      formId="group-form"
      title={group ? t('groups.edit') : t('groups.add')}
      size="lg"
      busy={save.isPending}
      canSave={!blocked}
      onClose={onClose}
      onSubmit={submit}
    >
      <FormField label={t('groups.name')} error={errors.name}>
        <Input value={name} onChange={(e) => setName(e.target.value)} placeholder={t('groups.namePlaceholder')} dir="auto" />
      </FormField>
      <SportSelect value={sport} onChange={setSport} error={errors.sport} />

      <fieldset className="flex flex-col gap-2" aria-describedby={schedule_note}>
        <legend className="text-sm font-medium text-fg">{t('groups.schedule')}</legend>
        <p className="text-xs text-muted">{t('groups.scheduleHint')}</p>
        <ul className="flex flex-col gap-2">
          {lines.map((line) => (
            <ScheduleLine
              key={line.key}
              line={line}
              only={lines.length === 1}
              onChange={(patch) => change_line(line.key, patch)}
              onRemove={() => setLines((current) => current.filter((l) => l.key !== line.key))}
            />
          ))}
        </ul>
        <p id={schedule_note} className="text-xs text-danger" role={errors.schedule ? 'alert' : undefined}>
          {errors.schedule && <UserText>{errors.schedule}</UserText>}
        </p>
        <div>
          <Button variant="outline" size="sm" onClick={add_line}>
            <Plus className="size-4" aria-hidden />
            {t('groups.addSlot')}
          </Button>
        </div>
      </fieldset>

      <div className="grid gap-4 sm:grid-cols-2">
        <FormField label={t('groups.coach')} error={errors.coach_id}>
          <Select value={coachId} onChange={(e) => setCoachId(e.target.value)}>
            <option value="">{t('groups.noCoachAccount')}</option>
            {coach_missing && <option value={coachId}>{group?.coach?.name ?? `#${coachId}`}</option>}
            {entries.map((entry) => (
              <option key={String(entry.user.id)} value={String(entry.user.id)}>
                {entry.user.name} · {t(`roles.${entry.role}`)}
              </option>
            ))}
          </Select>
        </FormField>
        <FormField label={`${t('groups.coachName')} (${t('common.optional')})`} error={errors.coach_name} hint={t('groups.coachNameHint')}>
          <Input value={coachId !== '' ? '' : coachName} disabled={coachId !== ''} onChange={(e) => setCoachName(e.target.value)} dir="auto" />
        </FormField>
      </div>

      <FormField label={`${t('groups.capacity')} (${t('common.optional')})`} error={errors.capacity} hint={t('groups.capacityHint')}>
        <Input
          type="number"
          inputMode="numeric"
          min={1}
          max={1000}
          step={1}
          placeholder="∞"
          value={capacity}
          onChange={(e) => setCapacity(e.target.value)}
          dir="ltr"
          className="sm:w-40"
        />
      </FormField>

      <fieldset className="flex flex-col gap-2">
        <legend className="text-sm font-medium text-fg">{t('groups.color')}</legend>
        <div className="flex flex-wrap gap-2">
          {GROUP_COLORS.map((hex) => (
            <button
              key={hex}
              type="button"
              aria-label={hex}
              aria-pressed={color === hex}
              onClick={() => setColor(color === hex ? null : hex)}
              className={class_join(
                'inline-flex size-8 items-center justify-center rounded-full border-2 text-white',
                color === hex ? 'border-fg' : 'border-transparent',
              )}
              style={{ backgroundColor: hex }}
            >
              {color === hex && <Check className="size-4" aria-hidden />}
            </button>
          ))}
        </div>
        {errors.color && (
          <p className="text-xs text-danger" role="alert">
            <UserText>{errors.color}</UserText>
          </p>
        )}
      </fieldset>

      <FormField label={`${t('groups.descriptionLabel')} (${t('common.optional')})`} error={errors.description}>
        <TextArea value={description} onChange={(e) => setDescription(e.target.value)} dir="auto" />
      </FormField>
    </FormDialog>
  );
}
