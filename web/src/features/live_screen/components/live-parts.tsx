import { ExternalLink, Fingerprint, Hash, QrCode, ScanFace, UserRound } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ReactNode } from 'react';
import { Avatar, Badge, Button, UserText } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { format_date, format_money, format_time } from '@/lib/format';
import { checkin_method_label, type CheckinMethodCode } from '@/lib/i18n/labels';
import { event_label, event_name, event_tone, type Tone } from '../rules';
import type { LiveLayout } from '../settings';
import type { LiveEvent, LiveMember } from '../types';

const FRAME: Record<Tone, string> = {
  success: 'border-success/60 bg-success/10',
  warning: 'border-warning/60 bg-warning/10',
  danger: 'border-danger/60 bg-danger/10',
};
const TEXT: Record<Tone, string> = { success: 'text-success', warning: 'text-warning', danger: 'text-danger' };
const BAR: Record<Tone, string> = { success: 'bg-success', warning: 'bg-warning', danger: 'bg-danger' };

/** The main window's way to the member's page; the caller leaves full screen first. */
export type OpenMember = ((memberId: string) => void) | null;

function Photo({ event, size }: { event: LiveEvent; size: number }) {
  const { t } = useTranslation();
  const photo = event.drop_in?.photo ?? event.member?.photo ?? null;
  const name = event_name(event, t('dropIns.guest'));
  if (!photo && !event.member && !event.drop_in) {
    return (
      <span style={{ width: size, height: size }} className="inline-flex shrink-0 items-center justify-center rounded-full bg-subtle text-muted" aria-hidden>
        <UserRound style={{ width: size / 2, height: size / 2 }} />
      </span>
    );
  }
  return <Avatar src={photo} name={name} size={size} />;
}

function Tile({ label, children, className }: { label: string; children: ReactNode; className?: string }) {
  return (
    <div className={class_join('rounded-xl border border-line bg-surface px-4 py-3', className)}>
      <div className="text-sm text-muted">{label}</div>
      <div className="mt-1 text-lg font-semibold text-fg">{children}</div>
    </div>
  );
}

function days_text(t: (key: string, options?: Record<string, unknown>) => string, member: LiveMember): string {
  const { state, days_remaining } = member.membership;
  if (state === 'expired') return t('live.expired');
  if (state === 'none') return t('live.noMembership');
  const count = days_remaining ?? 0;
  return state === 'expiring' ? t('live.expiresIn', { count }) : t('live.daysLeft', { count });
}

function MembershipTile({ member }: { member: LiveMember }) {
  const { t } = useTranslation();
  const m = member.membership;
  const ended = m.state === 'expired';
  return (
    <Tile label={m.plan_name ?? t('live.membership')}>
      <span className={m.state === 'active' ? 'text-success' : m.state === 'expiring' ? 'text-warning' : 'text-danger'}>{days_text(t, member)}</span>
      {m.end_date && <div className="text-sm font-normal text-muted">{t(ended ? 'live.endedOn' : 'live.until', { date: format_date(m.end_date) })}</div>}
      {!ended && m.sessions_remaining !== null && <div className="text-sm font-normal text-muted">{t('members.sessionsLeft', { count: m.sessions_remaining })}</div>}
    </Tile>
  );
}

function DebtLine({ member, currency, large }: { member: LiveMember; currency: string; large?: boolean }) {
  const { t } = useTranslation();
  const owes = member.balance_due > 0;
  if (large) {
    return <Tile label={t('live.debt')}>{owes ? <span className="text-danger">{format_money(member.balance_due, currency)}</span> : t('live.noDebt')}</Tile>;
  }
  return (
    <p className={class_join('text-lg font-semibold', owes ? 'text-danger' : 'text-muted')}>
      {t('live.debt')} · {owes ? format_money(member.balance_due, currency) : t('live.noDebt')}
    </p>
  );
}

function ExpiryCard({ member, currency }: { member: LiveMember; currency: string }) {
  const { t } = useTranslation();
  const m = member.membership;
  const ended = m.state === 'expired';
  const big =
    m.state === 'none'
      ? t('live.noMembership')
      : ended
        ? t('live.expired')
        : t(m.state === 'expiring' ? 'live.expiresIn' : 'live.daysLeft', { count: m.days_remaining ?? 0 });
  const long_date = m.end_date ? format_date(m.end_date, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' }) : null;
  return (
    <div className="flex flex-col gap-3">
      <div className="rounded-2xl border border-line bg-surface p-6 text-center">
        <p className={class_join('text-5xl font-bold', m.state === 'active' ? 'text-success' : m.state === 'expiring' ? 'text-warning' : 'text-danger')}>{big}</p>
        {long_date && <p className="mt-2 text-xl text-fg">{t(ended ? 'live.endedOnLabel' : 'live.expiresOn', { date: long_date })}</p>}
        {m.plan_name && <p className="mt-1 text-muted">{m.plan_name}</p>}
        {!ended && m.sessions_remaining !== null && <p className="text-muted">{t('members.sessionsLeft', { count: m.sessions_remaining })}</p>}
      </div>
      <DebtLine member={member} currency={currency} />
    </div>
  );
}

/** The newest arrival, large, while its minute lasts. */
export function HeroCard({
  event,
  left,
  layout,
  currency,
  openMember,
}: {
  event: LiveEvent;
  left: number;
  layout: LiveLayout;
  currency: string;
  openMember: OpenMember;
}) {
  const { t } = useTranslation();
  const tone = event_tone(event);
  const member = event.member;
  return (
    <section aria-live="polite" aria-labelledby="live-hero-name" className={class_join('relative overflow-hidden rounded-2xl border-2 p-6', FRAME[tone])}>
      <div className="flex flex-wrap items-start gap-6">
        <Photo event={event} size={layout === 'expiry' ? 112 : 176} />
        <div className="flex min-w-0 flex-1 flex-col gap-2">
          <p className={class_join('text-xl font-bold', TEXT[tone])}>{t(event_label(event))}</p>
          <h2 id="live-hero-name" className="text-4xl font-bold text-fg">
            <UserText>{event_name(event, t('dropIns.guest'))}</UserText>
          </h2>
          {event.message && <p className="text-lg text-danger">{event.message}</p>}
          <div className="flex flex-wrap gap-2">
            {event.drop_in?.type_name && <Badge tone="info">{event.drop_in.type_name}</Badge>}
            {member ? <Badge>#{member.member_number ?? '—'}</Badge> : !event.drop_in && event.pin && <Badge>{t('live.deviceId', { pin: event.pin })}</Badge>}
            <Badge>{format_time(event.at)}</Badge>
            <Badge tone="primary">{checkin_method_label(t, event.method)}</Badge>
          </div>
          {member && openMember && (
            <div>
              <Button variant="outline" size="sm" onClick={() => openMember(member.id)}>
                <ExternalLink className="size-4" aria-hidden />
                {t('live.openMember')}
              </Button>
            </div>
          )}
        </div>
      </div>
      <div className="mt-4">
        {member && layout === 'standard' && (
          <div className="grid gap-3 sm:grid-cols-2">
            <MembershipTile member={member} />
            <DebtLine member={member} currency={currency} large />
          </div>
        )}
        {member && layout === 'expiry' && <ExpiryCard member={member} currency={currency} />}
        {!member && !event.drop_in && <p className="text-muted">{t('live.linkHint')}</p>}
      </div>
      <div className="absolute inset-x-0 bottom-0 h-1.5 bg-line/50" aria-hidden>
        <div className={class_join('h-full transition-[width] duration-1000 ease-linear', BAR[tone])} style={{ width: `${Math.round(left * 100)}%` }} />
      </div>
    </section>
  );
}

const STATE_DOT: Record<string, string> = { active: 'bg-success', expiring: 'bg-warning', expired: 'bg-danger', none: 'bg-muted' };

function dot_of(event: LiveEvent): string {
  if (event.drop_in) return 'bg-success';
  if (event.status === 'unknown_user' || (!event.member && !event.drop_in)) return 'bg-warning';
  if (event.status === 'denied') return 'bg-danger';
  return STATE_DOT[event.member?.membership.state ?? 'none'];
}

/** The arrivals before the hero. */
export function EarlierList({ events, currency, openMember }: { events: LiveEvent[]; currency: string; openMember: OpenMember }) {
  const { t } = useTranslation();
  return (
    <section aria-labelledby="live-earlier" className="flex min-h-0 flex-col gap-2">
      <h2 id="live-earlier" className="text-sm font-semibold text-muted">
        {t('live.earlier')}
      </h2>
      <ul className="flex flex-col gap-2 overflow-y-auto">
        {events.map((event) => {
          const member = event.member;
          const caption = member
            ? `#${member.member_number ?? '—'} · ${format_time(event.at)}`
            : event.drop_in
              ? `${event.drop_in.type_name ?? t('methods.drop_in')} · ${format_time(event.at)}`
              : format_time(event.at);
          const unlinked = event.status === 'unknown_user' || (!member && !event.drop_in);
          const note = event.status === 'denied' ? event.message : unlinked ? t('live.notLinked') : null;
          return (
            <li key={event.key} className="flex items-center gap-3 rounded-xl border border-line bg-surface p-2">
              <Photo event={event} size={44} />
              <span className={class_join('size-2.5 shrink-0 rounded-full', dot_of(event))} aria-hidden />
              <div className="min-w-0 flex-1">
                <p className="truncate font-semibold text-fg">
                  <UserText>{event_name(event, t('dropIns.guest'))}</UserText>
                </p>
                <p className="text-xs text-muted">{caption}</p>
                {note && <p className={class_join('text-xs', event.status === 'denied' ? 'text-danger' : 'text-warning')}>{note}</p>}
              </div>
              {member && member.balance_due > 0 && <Badge tone="danger">{format_money(member.balance_due, currency)}</Badge>}
              {member && openMember && (
                <Button variant="ghost" size="icon" aria-label={t('live.openMember')} title={t('live.openMember')} onClick={() => openMember(member.id)}>
                  <ExternalLink className="size-4" aria-hidden />
                </Button>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}

/** In the hero's place while nobody just arrived. */
export function WaitingPanel({ anyEvent, layout, face }: { anyEvent: boolean; layout: LiveLayout; face: boolean }) {
  const { t } = useTranslation();
  // The ways in from this screen; the face while face check-in runs on it.
  const methods: { key: CheckinMethodCode; Icon: typeof Fingerprint }[] = [
    { key: 'biometric', Icon: Fingerprint },
    { key: 'qr', Icon: QrCode },
    { key: 'code', Icon: Hash },
    ...(face ? [{ key: 'face' as const, Icon: ScanFace }] : []),
  ];
  return (
    <section aria-labelledby="live-ready" className="flex flex-col items-center gap-4 rounded-2xl border border-line bg-surface p-8 text-center">
      <h2 id="live-ready" className="text-3xl font-bold text-success">
        {t('live.ready')}
      </h2>
      <p className="text-xl text-fg">{t(anyEvent ? 'live.waitingNext' : 'live.waiting')}</p>
      <p className="text-muted">{t(layout === 'expiry' ? 'live.waitingHintExpiry' : 'live.waitingHint')}</p>
      {layout === 'expiry' && <div className="h-24 w-full max-w-md rounded-2xl border border-dashed border-line" aria-hidden />}
      <ul className="flex flex-wrap justify-center gap-3">
        {methods.map(({ key, Icon }) => (
          <li key={key} className="flex items-center gap-2 rounded-full bg-subtle px-3 py-1 text-sm text-fg">
            <Icon className="size-4" aria-hidden />
            {t(`methods.${key}`)}
          </li>
        ))}
      </ul>
    </section>
  );
}
