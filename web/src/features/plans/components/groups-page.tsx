import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Plus, Users, UsersRound } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Badge, Button, Card, CardBody, EmptyState, PageHeader, PageLoader, Switch, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { delete_group, groups_query, set_group_active, staff_query } from '@/lib/plans/api';
import { DAY_KEYS, sort_class_times } from '../schedule';
import { sport_label } from '@/lib/plans/sports';
import type { Group } from '@/lib/plans/types';
import { failure_toast } from './failure';
import { GroupDialog } from './group-dialog';
import { RosterDialog } from './roster-dialog';
import { EditDeleteButtons } from './row-actions';

function GroupCard({ group, coach, onEdit, onRoster }: { group: Group; coach: string | null; onEdit(): void; onRoster(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const title_id = `group-${group.id}`;
  const activity = useMutation({
    mutationFn: () => set_group_active(gymId, group.id, !group.is_active),
    onSuccess: () => client.invalidateQueries({ queryKey: ['groups', gymId] }),
    onError: failure_toast,
  });
  const remove = {
    question: t('groups.deleteConfirm'),
    run: () => delete_group(gymId, group.id),
    after: () => client.invalidateQueries({ queryKey: ['groups', gymId] }),
  };

  const full = group.capacity !== null && group.members_count >= group.capacity;
  return (
    <Card role="article" className="flex flex-col" aria-labelledby={title_id}>
      <CardBody className="flex flex-1 flex-col gap-3">
        <div className="flex items-start justify-between gap-3">
          <h2 id={title_id} className="flex min-w-0 items-center gap-2 text-base font-semibold text-fg">
            <span aria-hidden className="size-3 shrink-0 rounded-full bg-line" style={group.color ? { backgroundColor: group.color } : undefined} />
            <UserText>{group.name}</UserText>
          </h2>
          {!group.is_active && <Badge>{t('groups.inactive')}</Badge>}
        </div>
        <div className="flex flex-wrap gap-1.5">
          {group.capacity !== null ? (
            <Badge tone={full ? 'warning' : 'primary'}>{t('groups.membersOfCapacity', { count: group.members_count, capacity: group.capacity })}</Badge>
          ) : (
            <Badge tone="primary">{t('groups.membersCount', { count: group.members_count })}</Badge>
          )}
          {group.sport && <Badge tone="info">{sport_label(group.sport)}</Badge>}
        </div>
        {coach && (
          <p className="text-sm text-fg">
            <UserText>{coach}</UserText>
          </p>
        )}
        {group.description && (
          <p className="text-sm text-muted">
            <UserText>{group.description}</UserText>
          </p>
        )}
        {group.schedule.length > 0 && (
          <ul className="flex flex-col gap-0.5 text-sm text-fg">
            {sort_class_times(group.schedule).map((time, i) => (
              <li key={i}>
                {t(DAY_KEYS[time.day] ?? '')}{' '}
                <span dir="ltr">
                  {time.start} – {time.end}
                </span>
              </li>
            ))}
          </ul>
        )}
        <div className="mt-auto flex flex-wrap items-center justify-between gap-2 border-t border-line pt-3">
          <Switch
            className="justify-start"
            checked={group.is_active}
            disabled={activity.isPending}
            onCheckedChange={() => activity.mutate()}
            label={t('groups.active')}
          />
          <div className="flex items-center gap-1">
            <Button variant="outline" size="sm" onClick={onRoster}>
              <Users className="size-4" aria-hidden />
              {t('groups.roster')}
            </Button>
            <EditDeleteButtons onEdit={onEdit} remove={remove} />
          </div>
        </div>
      </CardBody>
    </Card>
  );
}

/** The gym's training groups with their weekly class times. */
export default function GroupsPage() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const groups = useQuery(groups_query(gymId));
  const staff = useQuery({ ...staff_query(gymId), enabled: can('manage_staff') });
  const [editing, setEditing] = useState<Group | 'new' | null>(null);
  const [roster, setRoster] = useState<Group | null>(null);

  function coach_of(group: Group): string | null {
    if (group.coach_id !== null) {
      const entry = staff.data?.find((e) => String(e.user.id) === String(group.coach_id));
      if (entry) return entry.user.name;
      if (group.coach) return group.coach.name;
    }
    return group.coach_name;
  }

  let content;
  if (groups.isPending) content = <PageLoader />;
  else if (groups.isError)
    content = <EmptyState title={<UserText>{error_text(groups.error)}</UserText>} action={<Button onClick={() => void groups.refetch()}>{t('common.retry')}</Button>} />;
  else if (groups.data.length === 0) content = <EmptyState icon={UsersRound} title={t('groups.empty')} description={t('groups.emptyHint')} />;
  else
    content = (
      <div className="grid gap-4 md:grid-cols-2 xl:grid-cols-3">
        {groups.data.map((group) => (
          <GroupCard key={group.id} group={group} coach={coach_of(group)} onEdit={() => setEditing(group)} onRoster={() => setRoster(group)} />
        ))}
      </div>
    );

  return (
    <>
      <PageHeader
        title={t('groups.title')}
        description={t('groups.description')}
        actions={
          <Button onClick={() => setEditing('new')}>
            <Plus className="size-4" aria-hidden />
            {t('groups.add')}
          </Button>
        }
      />
      {content}
      {editing && <GroupDialog group={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />}
      {roster && <RosterDialog group={roster} onClose={() => setRoster(null)} />}
    </>
  );
}
