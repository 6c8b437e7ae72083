import { useContext } from 'react';
import { useTranslation } from 'react-i18next';
import { FormField, Select } from '@/components/ui';
import { GymContext } from '@/lib/gym';
import { SPORTS, sport_label } from '@/lib/plans/sports';

type SportSelectProps = {
  value: string | null;
  onChange(value: string | null): void;
  error?: string | null;
  /** The sports of the gym's profile; by default those of the open gym's entry, when it lists them. */
  gymSports?: readonly string[] | null;
};

function listed_sports(value: unknown): string[] | null {
  return Array.isArray(value) ? value.filter((s): s is string => typeof s === 'string') : null;
}

/**
 * The optional sport choice. When the gym's profile lists sports, those come
 * first in a group named after the gym, then the others under "—".
 */
export function SportSelect({ value, onChange, error, gymSports }: SportSelectProps) {
  const { t } = useTranslation();
  const gym = useContext(GymContext)?.gym;
  const profile = gymSports !== undefined ? gymSports : listed_sports((gym as { sports?: unknown } | undefined)?.sports);
  const own = SPORTS.filter((sport) => profile?.includes(sport));
  const others = SPORTS.filter((sport) => !own.includes(sport));
  const option = (sport: string) => (
    <option key={sport} value={sport}>
      {sport_label(sport)}
    </option>
  );
  // A sport this list does not know stays choosable, so that saving keeps it.
  const unknown = value && !(SPORTS as readonly string[]).includes(value) ? value : null;
  return (
    <FormField label={t('sports.label')} error={error}>
      <Select value={value ?? ''} onChange={(e) => onChange(e.target.value || null)}>
        <option value="">{t('sports.none')}</option>
        {unknown && option(unknown)}
        {own.length > 0 ? (
          <>
            <optgroup label={gym?.name ?? '—'}>{own.map(option)}</optgroup>
            <optgroup label="—">{others.map(option)}</optgroup>
          </>
        ) : (
          SPORTS.map(option)
        )}
      </Select>
    </FormField>
  );
}
