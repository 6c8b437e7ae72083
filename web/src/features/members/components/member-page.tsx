import { useQuery } from '@tanstack/react-query';
import { useState, type ReactNode } from 'react';
import { useParams } from 'react-router';
import { LoadError, PageLoader } from '@/components/ui';
import { useGym } from '@/lib/gym';
import { member_query, type MemberDetailAnswer, type MemberFaceState, type MemberMembership } from '../detail';
import { ArchiveMemberDialog } from './archive-member-dialog';
import { CancelMembershipDialog } from './cancel-membership-dialog';
import { DebtsCard } from './debts-card';
import { MemberEditDialog } from './member-edit-dialog';
import { MemberActions } from './member-page/actions';
import { PaymentsCard, RecentVisitsCard } from './member-page/activity';
import { MemberHeader } from './member-page/header';
import { CurrentMembershipCard } from './member-page/current-membership';
import { MembershipHistoryCard } from './member-page/history';
import { RenewDialog } from './renew-dialog';

/** The running membership in full, as the history holds it. */
function current_of(answer: MemberDetailAnswer): MemberMembership | null {
  const id = answer.member.current_membership?.id;
  return id ? (answer.memberships.find((m) => m.id === id) ?? null) : null;
}

/** The page of one member. */
/**
 * The cards other parts of the program add to the member's page: the
 * fingerprint card, and the face card (shown to member managers when the
 * gym server tells the member's face state).
 */
export type MemberPageSlots = {
  fingerprintCard?: (member: { memberId: string; memberName: string }) => ReactNode;
  faceCard?: (props: { gymId: string; member: { id: string; full_name: string; member_number: number }; face: MemberFaceState }) => ReactNode;
};

export default function MemberPage({ fingerprintCard, faceCard }: MemberPageSlots) {
  const { gymId, can } = useGym();
  const { memberId = '' } = useParams();
  const detail = useQuery(member_query(gymId, memberId));
  // The edit dialog, open on one membership or on the member's current one (null).
  const [editing, setEditing] = useState<{ membershipId: string | null } | null>(null);
  const [renewing, setRenewing] = useState(false);
  const [canceling, setCanceling] = useState<MemberMembership | null>(null);
  const [archiving, setArchiving] = useState(false);

  if (detail.isPending) return <PageLoader />;
  if (detail.isError && !detail.data) return <LoadError heading="h1" error={detail.error} onRetry={() => void detail.refetch()} />;

  const answer = detail.data;
  const member = answer.member;
  const current = current_of(answer);

  return (
    <div>
      <MemberHeader
        answer={answer}
        actions={
          <MemberActions
            member={member}
            hasCurrent={member.current_membership !== null}
            onEdit={() => setEditing({ membershipId: null })}
            onRenew={() => setRenewing(true)}
            onArchive={() => setArchiving(true)}
          />
        }
      />

      <div className="grid gap-6 lg:grid-cols-3">
        <div className="flex flex-col gap-6">
          <CurrentMembershipCard membership={current} onEdit={(membershipId) => setEditing({ membershipId })} onAdd={() => setRenewing(true)} />
          <DebtsCard member={member} />
          {fingerprintCard?.({ memberId: member.id, memberName: member.full_name })}
          {answer.face !== undefined &&
            can('manage_members') &&
            faceCard?.({ gymId, member: { id: member.id, full_name: member.full_name, member_number: member.member_number }, face: answer.face })}
        </div>
        <div className="flex flex-col gap-6 lg:col-span-2">
          <MembershipHistoryCard memberships={answer.memberships} onEdit={(membershipId) => setEditing({ membershipId })} onCancel={setCanceling} />
          <div className="grid gap-6 md:grid-cols-2">
            <RecentVisitsCard visits={answer.recent_checkins} />
            <PaymentsCard payments={answer.payments} />
          </div>
        </div>
      </div>

      {editing && <MemberEditDialog memberId={member.id} membershipId={editing.membershipId} open onOpenChange={(open) => !open && setEditing(null)} />}
      {renewing && <RenewDialog member={member} open onOpenChange={setRenewing} />}
      <CancelMembershipDialog memberId={member.id} membership={canceling} onOpenChange={(open) => !open && setCanceling(null)} />
      {archiving && <ArchiveMemberDialog member={member} memberships={answer.memberships} onClose={() => setArchiving(false)} />}
    </div>
  );
}
