import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { FormField, Select } from '@/components/ui';
import { groups_query, type Group } from '@/lib/plans';
import { useGym } from '@/lib/gym';

type GroupSelectProps = {
  /** The chosen group's id; empty: no group. */
  value: string;
  onChange(groupId: string): void;
  error?: string;
};

const is_full = (group: Group) => group.capacity !== null && group.members_count >= group.capacity;

/**
 * The optional group of a membership: the gym's active groups, a full one
 * offered only when it is already the chosen one, and a group no longer
 * offered kept as "the current group". Shown only when there is something to choose.
 */
export function GroupSelect({ value, onChange, error }: GroupSelectProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const groups = useQuery(groups_query(gymId));
  const active_groups = (groups.data ?? []).filter((g) => g.is_active);
  if (active_groups.length === 0 && value === '') return null;

  const offered = active_groups.some((g) => String(g.id) === value);
  const label = (group: Group) =>
    [group.name, ...(group.capacity !== null ? [`${group.members_count}/${group.capacity}`] : []), ...(is_full(group) ? [t('groups.full')] : [])].join(' · ');

  return (
    <FormField label={`${t('groups.field')} (${t('common.optional')})`} hint={t('groups.fieldHint')} error={error} className="sm:col-span-2">
      <Select value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{t('groups.noGroup')}</option>
        {value && !offered && <option value={value}>{t('groups.currentGroup')}</option>}
        {active_groups.map((group) => (
          <option key={group.id} value={String(group.id)} disabled={is_full(group) && String(group.id) !== value}>
            {label(group)}
          </option>
        ))}
      </Select>
    </FormField>
  );
}
