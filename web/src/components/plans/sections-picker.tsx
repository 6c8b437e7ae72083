import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { ToggleChip, UserText } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { use_sections } from '@/lib/plans/api';

type SectionsPickerProps = {
  /** The ids of the sections let in; null: every section. */
  value: string[] | null;
  onChange(value: string[] | null): void;
  error?: string | null;
};

/**
 * "Lets in": every section, or only the ticked ones. Unticking the last
 * ticked section goes back to every section. Shown only when the gym has
 * sections.
 */
export function SectionsPicker({ value, onChange, error }: SectionsPickerProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const sections = use_sections(gymId).data ?? [];
  const id = useId();
  if (sections.length === 0) return null;
  const ticked = new Set((value ?? []).filter((sid) => sections.some((s) => s.id === sid)));

  function flip(section_id: string) {
    const next = new Set(ticked);
    if (next.has(section_id)) next.delete(section_id);
    else next.add(section_id);
    const list = sections.map((s) => s.id).filter((sid) => next.has(sid));
    onChange(list.length > 0 ? list : null);
  }

  return (
    <fieldset className="flex flex-col gap-1.5" aria-describedby={`${id}-note`}>
      <legend className="mb-1.5 text-sm font-medium text-fg">{t('sections.lets')}</legend>
      <div className="flex flex-wrap gap-2">
        <ToggleChip on={value === null} onChange={() => onChange(null)}>
          {t('sections.every')}
        </ToggleChip>
        {sections.map((section) => (
          <ToggleChip key={section.id} on={ticked.has(section.id)} onChange={() => flip(section.id)}>
            <UserText>{section.name}</UserText>
          </ToggleChip>
        ))}
      </div>
      <p id={`${id}-note`} className={class_join('text-xs', error ? 'text-danger' : 'text-muted')} role={error ? 'alert' : undefined}>
        {error ? <UserText>{error}</UserText> : value === null ? t('sections.everyHint') : t('sections.onlyTicked')}
      </p>
    </fieldset>
  );
}

/** The sections a plan lets in: nothing for every section, "No section" for an empty list. */
export function SectionsLine({ sections, className }: { sections: { name: string }[] | null; className?: string }) {
  const { t } = useTranslation();
  if (sections === null) return null;
  return (
    <p className={class_join('text-sm text-muted', className)}>
      {sections.length === 0
        ? t('sections.none')
        : sections.map((s, i) => (
            <span key={i}>
              {i > 0 && ' · '}
              <UserText>{s.name}</UserText>
            </span>
          ))}
    </p>
  );
}
