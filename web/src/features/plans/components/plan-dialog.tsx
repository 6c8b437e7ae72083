import { useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, FormDialog, FormField, Input, Switch, TextArea } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { save_plan, type PlanBody } from '@/lib/plans/api';
import type { Plan } from '@/lib/plans/types';
import { use_form_save } from './form-save';
import { SectionsPicker } from '@/components/plans/sections-picker';
import { SportSelect } from './sport-select';

const PRESETS: [string, number][] = [
  ['plans.presets.month', 30],
  ['plans.presets.quarter', 90],
  ['plans.presets.semester', 180],
  ['plans.presets.year', 365],
];

const FIELDS = ['name', 'price', 'duration_days', 'sessions_limit', 'description', 'features', 'section_ids', 'sport'] as const;
type Field = (typeof FIELDS)[number];

/** The lines of the features text, trimmed, blank ones dropped. */
export function feature_lines(text: string): string[] {
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter(Boolean);
}

/** A typed number, or null when the field is empty. */
function typed_number(text: string): number | null {
  return text.trim() === '' ? null : Number(text);
}

/** Creates a plan (`plan` null) or edits one; closes after a successful save. */
export function PlanDialog({ plan, onClose }: { plan: Plan | null; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [name, setName] = useState(plan?.name ?? '');
  const [price, setPrice] = useState(plan ? String(plan.price) : '');
  const [days, setDays] = useState(plan ? String(plan.duration_days) : '30');
  const [sessions, setSessions] = useState(plan?.sessions_limit != null ? String(plan.sessions_limit) : '');
  const [sport, setSport] = useState<string | null>(plan?.sport ?? null);
  const [sectionIds, setSectionIds] = useState<string[] | null>(plan?.section_ids ?? null);
  const [description, setDescription] = useState(plan?.description ?? '');
  const [features, setFeatures] = useState((plan?.features ?? []).join('\n'));
  const [featured, setFeatured] = useState(plan?.is_featured ?? false);
  const [errors, setErrors] = useState<Partial<Record<Field, string>>>({});
  const save = use_form_save({
    save: (body: PlanBody) => save_plan(gymId, plan?.id ?? null, body),
    refresh: () => void client.invalidateQueries({ queryKey: ['plans', gymId] }),
    onClose,
    fields: FIELDS,
    onErrors: setErrors,
  });

  function check(): Partial<Record<Field, string>> {
    const found: Partial<Record<Field, string>> = {};
    const required = t('validation.required');
    if (!name.trim()) found.name = required;
    const amount = typed_number(price);
    if (amount === null || !Number.isFinite(amount)) found.price = required;
    const length = typed_number(days);
    if (length === null || !Number.isFinite(length)) found.duration_days = required;
    const count = typed_number(sessions);
    if (count !== null && (!Number.isInteger(count) || count < 1)) found.sessions_limit = t('plans.sessionsHint');
    return found;
  }

  function submit() {
    const found = check();
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    const body: PlanBody = {
      name: name.trim(),
      price: Number(price),
      duration_days: Number(days),
      sessions_limit: typed_number(sessions),
      description: description.trim() || null,
      features: feature_lines(features),
      is_featured: featured,
      section_ids: sectionIds,
      sport,
    };
    save.mutate(body);
  }

  return (
    <FormDialog formId="plan-form" title={plan ? t('plans.edit') : t('plans.add')} size="lg" busy={save.isPending} onClose={onClose} onSubmit={submit}>
      <FormField label={t('plans.name')} error={errors.name}>
        <Input value={name} onChange={(e) => setName(e.target.value)} placeholder={t('plans.namePlaceholder')} dir="auto" />
      </FormField>
      <div className="grid gap-4 sm:grid-cols-2">
        <FormField label={t('plans.price')} error={errors.price}>
          <Input type="number" inputMode="numeric" min={0} step={100} value={price} onChange={(e) => setPrice(e.target.value)} dir="ltr" />
        </FormField>
        <FormField label={t('terms.sessionsTotal')} error={errors.sessions_limit} hint={t('plans.sessionsHint')}>
          <Input type="number" inputMode="numeric" min={1} step={1} placeholder="∞" value={sessions} onChange={(e) => setSessions(e.target.value)} dir="ltr" />
        </FormField>
      </div>
      <div className="flex flex-col gap-2">
        <FormField label={t('terms.durationDays')} error={errors.duration_days}>
          <Input type="number" inputMode="numeric" min={1} step={1} value={days} onChange={(e) => setDays(e.target.value)} dir="ltr" />
        </FormField>
        <div className="flex flex-wrap gap-2">
          {PRESETS.map(([label, count]) => (
            <Button
              key={label}
              size="sm"
              variant="outline"
              aria-pressed={Number(days) === count}
              className={class_join(Number(days) === count && 'border-primary bg-primary/20')}
              onClick={() => setDays(String(count))}
            >
              {t(label)}
            </Button>
          ))}
        </div>
      </div>
      <SportSelect value={sport} onChange={setSport} error={errors.sport} />
      <SectionsPicker value={sectionIds} onChange={setSectionIds} error={errors.section_ids} />
      <FormField label={`${t('plans.descriptionLabel')} (${t('common.optional')})`} error={errors.description}>
        <TextArea value={description} onChange={(e) => setDescription(e.target.value)} dir="auto" />
      </FormField>
      <FormField label={t('plans.features')} error={errors.features} hint={t('plans.featuresHint')}>
        <TextArea value={features} onChange={(e) => setFeatures(e.target.value)} rows={4} dir="auto" />
      </FormField>
      <Switch checked={featured} onCheckedChange={setFeatured} label={t('plans.featured')} />
    </FormDialog>
  );
}
