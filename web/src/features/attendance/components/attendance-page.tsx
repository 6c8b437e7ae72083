import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { CalendarCheck, MonitorPlay, User } from 'lucide-react';
import { useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { toast } from 'sonner';
import {
  Avatar,
  Badge,
  Button,
  Card,
  CardBody,
  CardHeader,
  EmptyState,
  Input,
  PageHeader,
  PageLoader,
  StatGrid,
  StatTile,
  Table,
  Td,
  Th,
  UserText,
} from '@/components/ui';
import type { DropIn } from '@/lib/drop-ins';
import { MemberPhoto } from '@/components/members';
import { ask_confirm, ask_text } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { format_time, gym_today } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { checkin_method_label } from '@/lib/i18n/labels';
import { use_alert_toasts } from '../alerts';
import { attendance_query, merged_entries, void_checkin, type DayCheckin, type DeviceAlert } from '../api';
import { DeviceAlertsCard } from './device-alerts-card';
import { HourBars } from './hour-bars';

const NONE = '—';
const CALENDAR_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The day after the date input changed: cleared (or half typed) is today, a day after today is today. */
export function picked_day(typed: string, today: string): string {
  if (!CALENDAR_DATE.test(typed)) return today;
  return typed > today ? today : typed;
}

function CheckinRow({ checkin, busy, onVoid }: { checkin: DayCheckin; busy: boolean; onVoid(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  return (
    <tr className={checkin.is_voided ? 'text-muted' : undefined}>
      <Td className="whitespace-nowrap tabular-nums">{format_time(checkin.checked_in_at)}</Td>
      <Td>
        {checkin.member ? (
          <Link to={`/g/${gymId}/members/${checkin.member.id}`} className="flex items-center gap-2 hover:underline">
            <Avatar src={checkin.member.photo} name={checkin.member.full_name} size={30} />
            <UserText className="font-medium">{checkin.member.full_name}</UserText>
          </Link>
        ) : (
          NONE
        )}
      </Td>
      <Td>
        <div className="flex flex-wrap items-center gap-2">
          <Badge tone={checkin.method === 'manual' ? 'neutral' : 'primary'}>{checkin_method_label(t, checkin.method)}</Badge>
          {checkin.section_name && <UserText className="text-xs text-muted">{checkin.section_name}</UserText>}
        </div>
      </Td>
      <Td>{checkin.recorded_by ? <UserText>{checkin.recorded_by.name}</UserText> : t('attendance.selfService')}</Td>
      <Td className="text-end">
        {checkin.is_voided ? (
          <Badge title={checkin.void_reason ?? undefined}>{t('attendance.voided')}</Badge>
        ) : (
          <Button size="sm" variant="ghost" className="text-danger" disabled={busy} onClick={onVoid}>
            {t('attendance.void')}
          </Button>
        )}
      </Td>
    </tr>
  );
}

function SessionRow({ session, busy, onCancel }: { session: DropIn; busy: boolean; onCancel(): void }) {
  const { t } = useTranslation();
  const { can } = useGym();
  const canceled = session.canceled_at !== null;
  const name = session.name ?? t('dropIns.guest');
  return (
    <tr className={canceled ? 'text-muted' : undefined}>
      <Td className="whitespace-nowrap tabular-nums">{format_time(session.occurred_at)}</Td>
      <Td>
        <div className="flex items-center gap-2">
          {session.photo ? (
            <MemberPhoto name={name} photo={session.photo} size={30} caption={session.type_name} />
          ) : (
            <span className="inline-flex size-[30px] shrink-0 items-center justify-center rounded-full bg-subtle text-muted">
              <User className="size-4" aria-hidden />
            </span>
          )}
          {session.name ? <UserText className="font-medium">{session.name}</UserText> : <span className="font-medium">{name}</span>}
        </div>
      </Td>
      <Td>
        <div className="flex flex-wrap items-center gap-1">
          <Badge tone="info">{t('methods.drop_in')}</Badge>
          <span className="text-xs text-muted">
            {' · '}
            <UserText>{session.type_name}</UserText>
          </span>
        </div>
      </Td>
      <Td>{session.recorded_by ? <UserText>{session.recorded_by.name}</UserText> : NONE}</Td>
      <Td className="text-end">
        {canceled ? (
          <Badge>{t('dropIns.canceled')}</Badge>
        ) : (
          can('sell_sessions') && (
            <Button size="sm" variant="ghost" className="text-danger" disabled={busy} onClick={onCancel}>
              {t('attendance.void')}
            </Button>
          )
        )}
      </Td>
    </tr>
  );
}

/** Who is being registered from a scan, or linked to a member. */
type AlertAction = { kind: 'register' | 'link'; alert: DeviceAlert };

/** One day's entries, with how each was recorded, and the fingerprint scans to check. */
/**
 * What other parts of the program do for the page: cancel a single session
 * (and refresh what shows single sessions), register the member a terminal
 * scan did not know, link a terminal's user to a member.
 */
export type AttendanceSlots = {
  cancelDropIn: (gymId: string, id: string) => Promise<unknown>;
  onDropInCanceled: (client: QueryClient, gymId: string) => void;
  registerDialog: (props: { devicePin: DeviceAlert['pin']; initialName?: string; onClose(): void }) => ReactNode;
  linkDialog: (props: { pin: DeviceAlert['pin']; name: string | null; onClose(): void }) => ReactNode;
};

export default function AttendancePage({ cancelDropIn, onDropInCanceled, registerDialog, linkDialog }: AttendanceSlots) {
  const { t } = useTranslation();
  const { gymId, gym } = useGym();
  const client = useQueryClient();
  const today = gym_today(gym.timezone);
  const [day, setDay] = useState(today);
  const is_today = day === today;
  const query = useQuery(attendance_query(gymId, day, is_today));
  const [action, setAction] = useState<AlertAction | null>(null);

  const answer = query.isPlaceholderData ? undefined : query.data;
  const watched = useMemo(() => (answer ? { alerts: answer.device_alerts ?? [], fetched_at: query.dataUpdatedAt } : null), [answer, query.dataUpdatedAt]);
  use_alert_toasts(day, is_today, watched, (alert) => setAction({ kind: 'register', alert }));

  const voiding = useMutation({
    mutationFn: ({ id, reason }: { id: string; reason: string }) => void_checkin(gymId, id, reason),
    onSuccess: () => {
      toast.success(t('attendance.voidedToast'));
      void client.invalidateQueries({ queryKey: ['attendance', gymId] });
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  const canceling = useMutation({
    mutationFn: (id: string) => cancelDropIn(gymId, id),
    onSuccess: () => {
      toast.success(t('dropIns.canceledToast'));
      onDropInCanceled(client, gymId);
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  async function ask_void(checkin: DayCheckin) {
    const reason = await ask_text({ label: t('attendance.voidReason'), confirm_label: t('attendance.void'), danger: true, max_length: 255 });
    // Dismissing the question leaves the entry as it is; an empty answer voids without a reason.
    if (reason === null) return;
    voiding.mutate({ id: checkin.id, reason });
  }

  async function ask_cancel(session: DropIn) {
    if (await ask_confirm({ message: t('dropIns.cancelConfirmShort'), confirm_label: t('dropIns.cancel'), danger: true })) canceling.mutate(session.id);
  }

  const data = query.data;
  const summary = data?.summary;
  const figure = (value: number | undefined) => (value === undefined ? NONE : value);
  const entries = data ? merged_entries(data) : [];
  const alerts = data?.device_alerts ?? [];
  const busy = voiding.isPending || canceling.isPending;

  let content;
  if (query.isPending) content = <PageLoader />;
  else if (!data) content = <EmptyState icon={CalendarCheck} title={t('attendance.empty')} description={<UserText>{error_text(query.error)}</UserText>} />;
  else if (entries.length === 0) content = <EmptyState icon={CalendarCheck} title={t('attendance.empty')} />;
  else
    content = (
      <Table aria-busy={query.isPlaceholderData || undefined}>
        <thead>
          <tr>
            <Th>{t('attendance.time')}</Th>
            <Th>{t('members.member')}</Th>
            <Th>{t('attendance.method')}</Th>
            <Th>{t('attendance.recordedBy')}</Th>
            <Th>
              <span className="sr-only">{t('attendance.void')}</span>
            </Th>
          </tr>
        </thead>
        <tbody>
          {entries.map((entry) =>
            entry.kind === 'checkin' ? (
              <CheckinRow key={`c-${entry.checkin.id}`} checkin={entry.checkin} busy={busy} onVoid={() => void ask_void(entry.checkin)} />
            ) : (
              <SessionRow key={`d-${entry.drop_in.id}`} session={entry.drop_in} busy={busy} onCancel={() => void ask_cancel(entry.drop_in)} />
            ),
          )}
        </tbody>
      </Table>
    );

  return (
    <>
      <PageHeader
        title={t('attendance.title')}
        description={t('attendance.description')}
        actions={
          <>
            <Link to={`/g/${gymId}/live`} className="inline-flex h-10 items-center gap-2 rounded-lg border border-line px-4 text-sm font-medium text-fg hover:bg-subtle">
              <MonitorPlay className="size-4" aria-hidden />
              {t('nav.liveScreen')}
            </Link>
            <Input
              type="date"
              className="w-auto"
              aria-label={t('groups.day')}
              max={today}
              value={day}
              onChange={(event) => setDay(picked_day(event.target.value, gym_today(gym.timezone)))}
            />
          </>
        }
      />
      <StatGrid className="mb-6">
        <StatTile label={t('attendance.totalEntries')} value={figure(summary?.total)} />
        <StatTile label={t('attendance.uniqueMembers')} value={figure(summary?.unique_members)} />
        <StatTile label={t('dropIns.title')} value={summary ? (summary.drop_ins ?? 0) : NONE} />
        <StatTile label={t('attendance.voidedEntries')} value={figure(summary?.voided)} />
      </StatGrid>
      {alerts.length > 0 && (
        <DeviceAlertsCard alerts={alerts} onRegister={(alert) => setAction({ kind: 'register', alert })} onLink={(alert) => setAction({ kind: 'link', alert })} />
      )}
      <Card className="mb-6">
        <CardHeader title={is_today ? t('attendance.liveToday') : t('attendance.entries')} />
        {content}
      </Card>
      <Card>
        <CardHeader title={t('attendance.byHour')} />
        <CardBody>
          <HourBars by_hour={summary?.by_hour} label_every={3} label={t('attendance.byHour')} />
        </CardBody>
      </Card>
      {action?.kind === 'register' &&
        registerDialog({ devicePin: action.alert.pin, initialName: action.alert.device_user_name ?? undefined, onClose: () => setAction(null) })}
      {action?.kind === 'link' && linkDialog({ pin: action.alert.pin, name: action.alert.device_user_name, onClose: () => setAction(null) })}
    </>
  );
}
