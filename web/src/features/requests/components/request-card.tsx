import { useTranslation } from 'react-i18next';
import { Avatar, Badge, Button, Card, CardBody, UserText } from '@/components/ui';
import { IdCardButton, MemberStatusBadge } from '@/components/members';
import { format_date, format_money, relative_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { requester_name, type SubscriptionRequest } from '../api';

type RequestCardProps = {
  request: SubscriptionRequest;
  onApprove(): void;
  onReject(): void;
};

/** One request: who asked, for what, and (while pending) the desk's two answers. */
export function RequestCard({ request, onApprove, onReject }: RequestCardProps) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const { user, member, plan } = request;
  const name = requester_name(request);
  const title_id = `request-${request.id}`;
  return (
    <Card role="article" aria-labelledby={title_id}>
      <CardBody className="flex flex-col gap-3">
        <div className="flex items-start gap-3">
          <Avatar src={user?.avatar} name={name} size={44} />
          <div className="min-w-0 flex-1">
            <div className="flex flex-wrap items-center gap-2">
              <h2 id={title_id} className="text-base font-semibold text-fg">
                <UserText>{name}</UserText>
              </h2>
              {member ? (
                <>
                  <Badge tone="info">{t('requests.renewal', { number: member.member_number })}</Badge>
                  <MemberStatusBadge member={member} />
                </>
              ) : (
                <Badge tone="primary">{t('requests.newMember')}</Badge>
              )}
            </div>
            <p className="flex flex-wrap items-center gap-x-2 text-sm text-muted">
              {user?.phone && (
                <a href={`tel:${user.phone}`} className="text-info hover:underline">
                  <UserText dir="ltr">{user.phone}</UserText>
                </a>
              )}
              <time dateTime={request.created_at}>{relative_time(request.created_at)}</time>
            </p>
          </div>
          {request.id_card_path && <IdCardButton path={request.id_card_path} memberName={name} size="sm" />}
        </div>

        <p className="text-sm font-medium text-fg">
          {plan ? (
            <>
              <UserText>{plan.name}</UserText>
              {` · ${format_money(plan.price, currency)} · ${t('terms.days', { count: plan.duration_days })}`}
            </>
          ) : (
            <span className="text-muted">{t('requests.noPlanChosen')}</span>
          )}
        </p>

        {request.message && (
          <p className="rounded-lg bg-subtle px-3 py-2 text-sm text-fg">
            <UserText>{request.message}</UserText>
          </p>
        )}
        {request.status === 'rejected' && request.rejection_reason && (
          <p className="text-sm text-danger">
            <UserText>{request.rejection_reason}</UserText>
          </p>
        )}
        {request.status !== 'pending' && (
          <p className="text-xs text-muted">{t('requests.decidedBy', { name: request.decided_by?.name ?? '—', date: format_date(request.decided_at) })}</p>
        )}
        {request.status === 'pending' && (
          <div className="flex flex-wrap justify-end gap-2 border-t border-line pt-3">
            <Button variant="outline" size="sm" onClick={onReject}>
              {t('requests.reject')}
            </Button>
            <Button variant="success" size="sm" onClick={onApprove}>
              {t('requests.approve')}
            </Button>
          </div>
        )}
      </CardBody>
    </Card>
  );
}
