import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Ban, Ticket, User } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, EmptyState, Input, PageHeader, PageLoader, StatGrid, StatTile, Table, Td, Th, UserText } from '@/components/ui';
import { MemberPhoto } from '@/components/members';
import { PlanTabs } from '@/components/plans';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { format_money, format_time, gym_today } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { cancel_drop_in, drop_ins_query, refresh_drop_in_queries, type DropIn } from '../api';
import { chosen_day } from '../day';
import { NewDropInButton } from './new-drop-in-button';
import { SessionTypesCard } from './session-types-card';

const NONE = '—';

function SessionRow({ session, cancelling, onCancel }: { session: DropIn; cancelling: boolean; onCancel(): void }) {
  const { t } = useTranslation();
  const { currency } = useGym();
  const time = format_time(session.occurred_at);
  const canceled = session.canceled_at !== null;
  return (
    <tr className={canceled ? 'text-muted' : undefined}>
      <Td className="whitespace-nowrap tabular-nums">{time}</Td>
      <Td>
        <div className="flex items-center gap-3">
          {session.photo ? (
            <MemberPhoto name={session.name ?? t('dropIns.guest')} photo={session.photo} size={36} caption={time} />
          ) : (
            <span className="inline-flex size-9 shrink-0 items-center justify-center rounded-full bg-subtle text-muted">
              <User className="size-4" aria-hidden />
            </span>
          )}
          <div className="min-w-0">
            <div className="flex flex-wrap items-center gap-2">
              {session.name ? <UserText className="font-medium">{session.name}</UserText> : <span className="font-medium">{t('dropIns.guest')}</span>}
              {canceled && <Badge title={t('dropIns.canceledBy', { name: session.canceled_by?.name ?? NONE })}>{t('dropIns.canceled')}</Badge>}
            </div>
            <UserText className="text-xs text-muted">{session.type_name}</UserText>
          </div>
        </div>
      </Td>
      <Td>{session.phone ? <UserText dir="ltr">{session.phone}</UserText> : NONE}</Td>
      <Td>{session.recorded_by ? <UserText>{session.recorded_by.name}</UserText> : NONE}</Td>
      <Td className="whitespace-nowrap tabular-nums">{format_money(session.amount, currency)}</Td>
      <Td className="text-end">
        {!canceled && (
          <Button variant="ghost" size="icon" aria-label={t('dropIns.cancel')} title={t('dropIns.cancel')} disabled={cancelling} onClick={onCancel}>
            <Ban className="size-4 text-danger" aria-hidden />
          </Button>
        )}
      </Td>
    </tr>
  );
}

/** Single sessions sold to visitors, one day at a time. */
export default function DropInsPage() {
  const { t } = useTranslation();
  const { gymId, gym, currency, can } = useGym();
  const client = useQueryClient();
  const [day, setDay] = useState(() => gym_today(gym.timezone));
  const today = gym_today(gym.timezone);
  const sessions = useQuery(drop_ins_query(gymId, day));

  const cancel = useMutation({
    mutationFn: (session: DropIn) => cancel_drop_in(gymId, session.id),
    onSuccess: () => {
      toast.success(t('dropIns.canceledToast'));
      refresh_drop_in_queries(client, gymId);
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  async function ask_cancel(session: DropIn) {
    const question = t('dropIns.cancelConfirm', { amount: format_money(session.amount, currency) });
    if (await ask_confirm({ message: question, confirm_label: t('dropIns.cancel'), danger: true })) cancel.mutate(session);
  }

  const answer = sessions.data;
  let content;
  if (sessions.isPending) content = <PageLoader />;
  else if (!answer) content = <EmptyState icon={Ticket} title={t('dropIns.empty')} description={<UserText>{error_text(sessions.error)}</UserText>} />;
  else if (answer.sessions.length === 0) content = <EmptyState icon={Ticket} title={t('dropIns.empty')} description={t('dropIns.emptyHint')} />;
  else
    content = (
      <Table aria-busy={sessions.isPlaceholderData || undefined}>
        <thead>
          <tr>
            <Th>{t('dropIns.time')}</Th>
            <Th>{t('dropIns.name')}</Th>
            <Th>{t('dropIns.phone')}</Th>
            <Th>{t('attendance.recordedBy')}</Th>
            <Th>{t('payments.amount')}</Th>
            <Th>
              <span className="sr-only">{t('dropIns.cancel')}</span>
            </Th>
          </tr>
        </thead>
        <tbody>
          {answer.sessions.map((session) => (
            <SessionRow key={session.id} session={session} cancelling={cancel.isPending} onCancel={() => void ask_cancel(session)} />
          ))}
        </tbody>
      </Table>
    );

  return (
    <>
      <PlanTabs />
      <PageHeader
        title={t('dropIns.title')}
        description={t('dropIns.description')}
        actions={
          <>
            <Input
              type="date"
              className="w-auto"
              aria-label={t('groups.day')}
              max={today}
              value={day}
              onChange={(e) => setDay((shown) => chosen_day(shown, e.target.value, gym_today(gym.timezone)))}
            />
            <NewDropInButton />
          </>
        }
      />
      {can('view_reports') && answer && (
        <StatGrid className="mb-6">
          <StatTile label={t('dropIns.total')} value={format_money(answer.summary.total, currency)} hint={t('payments.refundedHint')} />
          <StatTile label={t('dropIns.count')} value={answer.summary.count} />
        </StatGrid>
      )}
      {content}
      {can('manage_plans') && <SessionTypesCard />}
    </>
  );
}
