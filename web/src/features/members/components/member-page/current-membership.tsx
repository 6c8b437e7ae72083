import { Pencil, Plus } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Card, CardBody, CardHeader, UserText } from '@/components/ui';
import { use_editor } from '@/lib/editor';
import { format_date } from '@/lib/format';
import type { MemberMembership } from '../../detail';
import { Guarded } from '../guarded';
import { sessions_share } from './rules';

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-baseline justify-between gap-3 py-1.5">
      <dt className="text-sm text-muted">{label}</dt>
      <dd className="text-end text-sm font-medium text-fg">{children}</dd>
    </div>
  );
}

type CurrentMembershipCardProps = {
  membership: MemberMembership | null;
  onEdit(membershipId: string): void;
  onAdd(): void;
};

/** The running membership at a glance, or the way to sell one. */
export function CurrentMembershipCard({ membership, onEdit, onAdd }: CurrentMembershipCardProps) {
  const { t } = useTranslation();
  const editor = use_editor();

  if (!membership) {
    return (
      <Card>
        <CardHeader title={t('members.currentMembership')} />
        <CardBody className="flex flex-col items-start gap-3">
          <p className="text-sm text-muted">{t('members.noActiveMembership')}</p>
          <Guarded reason={editor.canAdd ? null : t('editor.changesOn', { device: editor.deviceName ?? '' })}>
            <Button size="sm" disabled={!editor.canAdd} onClick={onAdd}>
              <Plus className="size-4" aria-hidden />
              {t('members.addMembership')}
            </Button>
          </Guarded>
        </CardBody>
      </Card>
    );
  }

  const total = membership.sessions_total;
  const share = total !== null ? sessions_share(membership.sessions_used, total) : 0;

  return (
    <Card>
      <CardHeader
        title={t('members.currentMembership')}
        action={
          editor.canEdit && (
            <Button variant="ghost" size="icon" aria-label={t('common.edit')} title={t('common.edit')} onClick={() => onEdit(membership.id)}>
              <Pencil className="size-4" aria-hidden />
            </Button>
          )
        }
      />
      <CardBody>
        <p className="mb-2 text-lg font-semibold text-fg">{membership.plan ? <UserText>{membership.plan.name}</UserText> : t('terms.custom')}</p>
        <dl className="divide-y divide-line">
          {membership.group && (
            <Row label={t('groups.field')}>
              <UserText>{membership.group.name}</UserText>
            </Row>
          )}
          {membership.sections && (
            <Row label={t('sections.title')}>
              {membership.sections.length === 0 ? t('sections.none') : <UserText>{membership.sections.map((s) => s.name).join(' · ')}</UserText>}
            </Row>
          )}
          <Row label={t('terms.startDate')}>{format_date(membership.start_date)}</Row>
          <Row label={t('terms.endDate')}>{format_date(membership.end_date)}</Row>
          <Row label={t('members.daysLeftLabel')}>{membership.days_remaining ?? '—'}</Row>
          {total !== null && (
            <Row label={t('members.sessionsUsed')}>
              <span dir="ltr">
                {membership.sessions_used} / {total}
              </span>
            </Row>
          )}
        </dl>
        {total !== null && (
          <div
            role="progressbar"
            aria-label={t('members.sessionsUsed')}
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(share)}
            className="mt-2 h-2 overflow-hidden rounded-full bg-subtle"
          >
            <div className="h-full rounded-full bg-primary" style={{ width: `${share}%` }} />
          </div>
        )}
      </CardBody>
    </Card>
  );
}
