import { CheckCircle2, CloudOff, Info, XCircle, type LucideIcon } from 'lucide-react';
import { useId } from 'react';
import { useTranslation } from 'react-i18next';
import { Avatar } from '@/components/ui/avatar';
import { UserText } from '@/components/ui/user-text';
import { class_join } from '@/lib/class-join';
import { format_date } from '@/lib/format';
import type { CheckinResult } from '@/lib/checkin';

type Tone = { frame: string; icon: string; Icon: LucideIcon };

const TONES: Record<string, Tone> = {
  granted: { frame: 'border-success/50 bg-success/10', icon: 'text-success', Icon: CheckCircle2 },
  already_checked_in: { frame: 'border-info/50 bg-info/10', icon: 'text-info', Icon: Info },
  denied: { frame: 'border-danger/50 bg-danger/10', icon: 'text-danger', Icon: XCircle },
  queued: { frame: 'border-warning/50 bg-warning/10', icon: 'text-warning', Icon: CloudOff },
};

function Tile({ label, value, highlight }: { label: string; value: string; highlight: boolean }) {
  return (
    <div
      className={class_join('rounded-lg border px-3 py-2', highlight ? 'border-warning/60 bg-warning/15' : 'border-line bg-surface')}
      data-highlight={highlight || undefined}
    >
      <div className="text-xs text-muted">{label}</div>
      <div className={class_join('mt-0.5 text-base font-semibold', highlight ? 'text-warning' : 'text-fg')}>{value}</div>
    </div>
  );
}

/** The answer to a check-in as the desk shows it: status, member, membership and the warnings to pass on. */
export function CheckinResultCard({ result, className }: { result: CheckinResult; className?: string }) {
  const { t } = useTranslation();
  const title_id = useId();
  const tone = TONES[result.status] ?? TONES.denied;
  const { member, membership } = result;
  const on_pc = result.offline && result.status !== 'queued';
  const denied = result.status === 'denied';
  const sessions_left = membership?.sessions_remaining ?? null;
  const days_left = membership?.days_remaining ?? 0;
  return (
    <section
      className={class_join('flex flex-col gap-4 rounded-xl border-2 p-4', tone.frame, className)}
      aria-live="polite"
      data-status={result.status}
      aria-labelledby={title_id}
    >
      <div className="flex items-start gap-3">
        <tone.Icon className={class_join('size-7 shrink-0', tone.icon)} aria-hidden />
        <div className="min-w-0">
          <h2 id={title_id} className="text-lg font-bold text-fg">
            {t(`scanner.status.${result.status}`)}
          </h2>
          {result.message && (
            <p className="text-sm text-fg">
              <UserText>{result.message}</UserText>
            </p>
          )}
          {on_pc && <p className="mt-1 text-xs text-fg/80">{t(result.status === 'granted' ? 'offline.savedOnPc' : 'offline.decidedOnPc')}</p>}
        </div>
      </div>
      {member && (
        <div className="flex items-center gap-3">
          <Avatar src={member.photo} name={member.full_name} size={88} />
          <div className="min-w-0">
            <div className="truncate text-xl font-bold text-fg">
              <UserText>{member.full_name}</UserText>
            </div>
            {member.member_number !== null && (
              <div className="text-sm text-fg/80" dir="ltr">
                #{member.member_number}
              </div>
            )}
          </div>
        </div>
      )}
      {membership && (
        <div className="grid grid-cols-3 gap-2">
          <Tile label={t('terms.plan')} value={membership.plan_name || t('terms.custom')} highlight={false} />
          <Tile label={t('members.daysLeftLabel')} value={String(days_left)} highlight={days_left <= 3} />
          <Tile
            label={t('members.sessionsLeftLabel')}
            value={sessions_left === null ? '∞' : String(sessions_left)}
            highlight={sessions_left !== null && sessions_left <= 2}
          />
        </div>
      )}
      {denied && membership && (
        <p className="text-sm text-fg/80">{t('scanner.lastMembership', { start: format_date(membership.start_date), end: format_date(membership.end_date) })}</p>
      )}
      {result.warnings.length > 0 && (
        <ul className="flex flex-col gap-1">
          {result.warnings.map((code) => (
            <li key={code} className="rounded-lg bg-warning/15 px-3 py-1.5 text-sm font-medium text-fg">
              {t(`scanner.warnings.${code}`, { days: days_left, sessions: sessions_left ?? 0 })}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
