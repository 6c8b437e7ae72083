import { useQuery, useQueryClient } from '@tanstack/react-query';
import { ArrowLeft, RotateCcw, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { toast } from 'sonner';
import { Avatar, Button, Dialog, EmptyState, PageHeader, PageLoader, Table, Td, Th, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { relative_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { delete_for_good, empty_bin, invalidate, member_bin_query, refresh_revenue_queries, restore_members } from '../api';
import { purge_countdown } from '../bin-countdown';
import { use_removal_rule } from '../removal';
import type { BinMember } from '@/lib/members/types';
import { Guarded } from './guarded';
import { Checkbox, page_state, SelectionBar } from './selection';

const DEFAULT_DAYS = 7;

function Countdown({ purge_at }: { purge_at: string | null }) {
  const { t } = useTranslation();
  const left = purge_countdown(purge_at);
  return <span className="text-xs text-muted">{left.soon ? t('bin.goesSoon') : t('bin.goesIn', { count: left.days })}</span>;
}

/** What "delete for good" covers: the selection, or the whole bin. */
type Purge = { kind: 'selection'; ids: string[] } | { kind: 'all'; count: number };

export default function MemberBinPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const removal = use_removal_rule();
  const bin = useQuery(member_bin_query(gymId));
  const [selected, setSelected] = useState<Map<string, BinMember>>(() => new Map());
  const [busy, setBusy] = useState(false);
  const [purge, setPurge] = useState<Purge | null>(null);

  const members = bin.data?.members ?? [];
  const days = bin.data?.days ?? DEFAULT_DAYS;
  const ids = members.map((m) => m.id);
  const header = page_state(ids, selected);
  const locked = busy || !removal.allowed;

  const after_action = () => {
    setSelected(new Map());
    invalidate(client, gymId, ['member-bin', 'members', 'stats']);
  };

  function toggle(member: BinMember, on: boolean) {
    setSelected((current) => {
      const next = new Map(current);
      if (on) next.set(member.id, member);
      else next.delete(member.id);
      return next;
    });
  }

  function toggle_all() {
    setSelected(header.all ? new Map() : new Map(members.map((m) => [m.id, m])));
  }

  async function restore(restore_ids: string[]) {
    setBusy(true);
    try {
      const answer = await restore_members(gymId, restore_ids);
      toast.success(t('bin.restored', { count: answer?.restored?.length ?? 0 }));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      after_action();
      setBusy(false);
    }
  }

  async function run_purge(what: Purge) {
    setBusy(true);
    try {
      const answer = what.kind === 'all' ? await empty_bin(gymId) : await delete_for_good(gymId, what.ids);
      toast.success(t('bin.deleted', { count: answer?.deleted ?? 0 }));
      setPurge(null);
      refresh_revenue_queries(client, gymId);
      after_action();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setBusy(false);
    }
  }

  const purge_count = purge ? (purge.kind === 'all' ? purge.count : purge.ids.length) : 0;

  return (
    <div>
      <Link to={`/g/${gymId}/members`} className="mb-3 inline-flex items-center gap-1.5 text-sm font-semibold text-muted hover:text-fg">
        <ArrowLeft className="size-4 rtl:rotate-180" aria-hidden />
        {t('members.title')}
      </Link>
      <PageHeader
        title={t('bin.title')}
        description={t('bin.description', { count: days })}
        actions={
          members.length > 0 && (
            <Guarded reason={removal.reason}>
              <Button variant="danger" disabled={locked} onClick={() => setPurge({ kind: 'all', count: members.length })}>
                <Trash2 className="size-4" aria-hidden />
                {t('bin.emptyBin')}
              </Button>
            </Guarded>
          )
        }
      />

      {removal.allowed && selected.size > 0 && (
        <SelectionBar count={selected.size}>
          <Button size="sm" disabled={busy} onClick={() => void restore([...selected.keys()])}>
            {t('bin.restoreCount', { count: selected.size })}
          </Button>
          <Button variant="danger" size="sm" disabled={busy} onClick={() => setPurge({ kind: 'selection', ids: [...selected.keys()] })}>
            {t('bin.deleteCount', { count: selected.size })}
          </Button>
          <Button variant="ghost" size="sm" disabled={busy} onClick={() => setSelected(new Map())}>
            {t('members.bulk.clear')}
          </Button>
        </SelectionBar>
      )}

      {bin.isPending ? (
        <PageLoader />
      ) : bin.isError ? (
        <EmptyState title={t('bin.unavailable')} description={<UserText>{error_text(bin.error)}</UserText>} />
      ) : members.length === 0 ? (
        <EmptyState icon={Trash2} title={t('bin.empty')} description={t('bin.emptyHint', { count: days })} />
      ) : (
        <Table>
          <thead>
            <tr>
              {removal.allowed && (
                <Th className="w-10">
                  <Checkbox aria-label={t('bin.selectAll')} checked={header.all} indeterminate={header.some} disabled={busy} onChange={toggle_all} />
                </Th>
              )}
              <Th>{t('members.member')}</Th>
              <Th>{t('members.phone')}</Th>
              <Th>{t('bin.deletedAt')}</Th>
              <Th>
                <span className="sr-only">{t('bin.restore')}</span>
              </Th>
            </tr>
          </thead>
          <tbody>
            {members.map((member) => (
              <tr key={member.id}>
                {removal.allowed && (
                  <Td>
                    <Checkbox aria-label={member.full_name} checked={selected.has(member.id)} disabled={busy} onChange={(e) => toggle(member, e.target.checked)} />
                  </Td>
                )}
                <Td>
                  <div className="flex items-center gap-3">
                    <Avatar src={member.photo} name={member.full_name} size={48} />
                    <div className="flex min-w-0 flex-col">
                      <UserText truncate className="font-semibold">
                        {member.full_name}
                      </UserText>
                      <span className="text-xs tabular-nums text-muted">#{member.member_number}</span>
                    </div>
                  </div>
                </Td>
                <Td>{member.phone ? <UserText dir="ltr">{member.phone}</UserText> : '—'}</Td>
                <Td>
                  <div className="flex flex-col">
                    <span>{relative_time(member.deleted_at)}</span>
                    <Countdown purge_at={member.purge_at} />
                  </div>
                </Td>
                <Td className="text-end">
                  <Guarded reason={removal.reason}>
                    <Button variant="outline" size="sm" disabled={locked} onClick={() => void restore([member.id])}>
                      <RotateCcw className="size-4" aria-hidden />
                      {t('bin.restore')}
                    </Button>
                  </Guarded>
                </Td>
              </tr>
            ))}
          </tbody>
        </Table>
      )}

      {purge && (
        <Dialog
          open
          onOpenChange={(open) => !open && !busy && setPurge(null)}
          title={purge.kind === 'all' ? t('bin.emptyBin') : t('bin.deleteCount', { count: purge_count })}
          size="sm"
          footer={
            <>
              <Button variant="outline" disabled={busy} onClick={() => setPurge(null)}>
                {t('common.cancel')}
              </Button>
              <Button variant="danger" loading={busy} onClick={() => void run_purge(purge)}>
                {t('common.delete')}
              </Button>
            </>
          }
        >
          <p className="text-sm">{t('bin.deleteConfirm', { count: purge_count })}</p>
        </Dialog>
      )}
    </div>
  );
}
