import { ArrowLeft } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { Badge, UserText } from '@/components/ui';
import { format_date, format_date_time } from '@/lib/format';
import { sport_label } from '@/lib/plans';
import { useGym } from '@/lib/gym';
import type { MemberDetailAnswer } from '../../detail';
import { member_id_card_path } from '../../member-api';
import { ChangeMemberPhoto } from '../change-member-photo';
import { IdCardButton } from '@/components/members/id-card-button';
import { DebtBadge, MemberStatusBadge } from '@/components/members/member-badges';
import { member_sports } from './rules';

function Fact({ label, children }: { label?: string; children: ReactNode }) {
  return (
    <li className="flex items-center gap-1.5">
      {label && <span className="text-muted">{label}</span>}
      <span className="font-medium text-fg">{children}</span>
    </li>
  );
}

/** Who the member is: photo, name, badges, sports and the facts the desk looks up. */
export function MemberHeader({ answer, actions }: { answer: MemberDetailAnswer; actions: ReactNode }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const member = answer.member;
  const sports = member_sports(answer);

  return (
    <div className="mb-6">
      <Link to={`/g/${gymId}/members`} className="mb-4 inline-flex items-center gap-1.5 text-sm font-medium text-muted hover:text-fg">
        <ArrowLeft className="size-4 rtl:rotate-180" aria-hidden />
        {t('members.title')}
      </Link>
      <div className="flex flex-wrap items-start gap-5">
        <ChangeMemberPhoto memberId={member.id} name={member.full_name} photo={member.photo} memberNumber={member.member_number} />
        {/* Beside the photo while 16rem are left for it, else under it. */}
        <div className="min-w-0 flex-1 basis-64">
          {/* The name with its badges asks for its whole line first: when the
              actions do not fit beside it, they go under it (and wrap there)
              rather than squeezing the name and the facts into a column. */}
          <div className="flex flex-wrap items-start gap-x-6 gap-y-3">
            <div className="flex min-w-0 max-w-full flex-auto flex-wrap items-center gap-2">
              <h1 className="min-w-0 text-2xl font-bold text-fg">
                <UserText>{member.full_name}</UserText>
              </h1>
              <MemberStatusBadge member={member} />
              <DebtBadge amount={member.balance_due} />
              {member.has_app && <Badge tone="info">{t('members.hasApp')}</Badge>}
              {member.pending_sync && <Badge tone="warning">{t('offline.notSentYet')}</Badge>}
              {!member.has_app && member.link_code_expires_at && (
                <Badge tone="neutral">{t('members.linkCodePending', { date: format_date_time(member.link_code_expires_at) })}</Badge>
              )}
            </div>
            <div className="flex flex-wrap items-center gap-2">{actions}</div>
          </div>
          {sports.length > 0 && (
            <ul className="mt-2 flex flex-wrap gap-1.5">
              {sports.map((sport) => (
                <li key={sport}>
                  <Badge tone="primary">{sport_label(sport)}</Badge>
                </li>
              ))}
            </ul>
          )}
          <ul className="mt-3 flex flex-wrap gap-x-5 gap-y-1.5 text-sm">
            <Fact label={t('members.number')}>#{member.member_number}</Fact>
            {member.checkin_code && (
              <Fact label={t('members.checkinCode')}>
                <UserText dir="ltr">{member.checkin_code}</UserText>
              </Fact>
            )}
            {member.device_pin && <Fact label={t('devices.pin')}>#{member.device_pin}</Fact>}
            {member.phone && (
              <Fact>
                <a href={`tel:${member.phone.replace(/\s+/g, '')}`} className="hover:underline">
                  <UserText dir="ltr">{member.phone}</UserText>
                </a>
              </Fact>
            )}
            {member.joined_at && <Fact>{t('members.joined', { date: format_date(member.joined_at) })}</Fact>}
            <Fact>{t('members.visits', { count: member.checkins_count ?? 0 })}</Fact>
          </ul>
          {member.notes && (
            <p className="mt-2 whitespace-pre-line text-sm text-muted">
              <UserText>{member.notes}</UserText>
            </p>
          )}
          {member.has_app && (
            <div className="mt-3">
              <IdCardButton path={member.has_id_card ? member_id_card_path(gymId, member.id) : null} memberName={member.full_name} />
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
