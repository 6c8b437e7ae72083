import { useQuery } from '@tanstack/react-query';
import { Users } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Dialog, EmptyState, MemberLinkRow, Spinner, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { format_date } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { group_members_query } from '@/lib/plans/api';
import type { Group } from '@/lib/plans/types';

/** The members whose current membership is for the group. */
export function RosterDialog({ group, onClose }: { group: Group; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const members = useQuery(group_members_query(gymId, group.id));
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()} title={<UserText>{group.name}</UserText>} description={t('groups.rosterHint')}>
      {members.isPending && (
        <div className="flex justify-center p-6">
          <Spinner />
        </div>
      )}
      {members.isError && (
        <p className="text-sm text-danger" role="alert">
          <UserText>{error_text(members.error)}</UserText>
        </p>
      )}
      {members.data && members.data.length === 0 && (
        <EmptyState icon={Users} heading="h2" title={t('groups.rosterEmpty')} description={t('groups.rosterEmptyHint')} className="py-8" />
      )}
      {members.data && members.data.length > 0 && (
        <ul className="flex flex-col divide-y divide-line">
          {members.data.map((member) => (
            <li key={member.id}>
              <MemberLinkRow member={member} className="rounded-lg px-2 py-2" nameClassName="font-semibold text-fg">
                {member.current_membership && (
                  <span className="shrink-0 text-xs text-muted">{t('terms.validUntil', { date: format_date(member.current_membership.end_date) })}</span>
                )}
              </MemberLinkRow>
            </li>
          ))}
        </ul>
      )}
    </Dialog>
  );
}
