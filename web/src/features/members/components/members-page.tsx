import { useQuery } from '@tanstack/react-query';
import { CloudOff, Pencil, Plus, Smartphone, Trash2, Users } from 'lucide-react';
import { useEffect, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import { Avatar, Button, EmptyState, Input, LoadError, PageHeader, PageLoader, Pagination, Select, Table, Td, Th, UserText } from '@/components/ui';
import { use_editor } from '@/lib/editor';
import { relative_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { use_debounced } from '@/lib/use-debounced';
import { member_bin_query, members_query } from '../api';
import { use_removal_rule } from '../removal';
import { SORTS, type MemberRow, type MembersFilter, type MembershipState } from '@/lib/members/types';
import { AddMemberDialog } from './add-member-dialog';
import { BulkArchiveDialog, type Picked } from './bulk-archive-dialog';
import { DebtBadge, MembershipSummary, MemberStatusBadge } from '@/components/members/member-badges';
import { Guarded } from './guarded';
import { MemberEditDialog } from './member-edit-dialog';
import { Checkbox, page_state, SelectionBar } from './selection';

const SEARCH_DELAY_MS = 300;
const STATES: MembershipState[] = ['', 'active', 'expiring', 'expired', 'none'];
const link_button = 'inline-flex h-10 items-center gap-2 rounded-lg border border-line px-4 text-sm font-semibold text-fg hover:bg-subtle';

export default function MembersPage() {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const navigate = useNavigate();
  const editor = use_editor();
  const removal = use_removal_rule();
  const edit_reason = editor.canEdit ? null : t('editor.changesOn', { device: editor.deviceName ?? '' });

  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<MembersFilter>({
    q: '',
    membership_state: '',
    has_debt: false,
    sort: 'recent',
    ends_from: '',
    ends_to: '',
    page: 1,
  });
  const [selected, setSelected] = useState<Map<string, Picked>>(() => new Map());
  const [adding, setAdding] = useState(false);
  const [bulk, setBulk] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);

  const q = use_debounced(search, SEARCH_DELAY_MS);
  useEffect(() => setFilter((f) => (f.q === q ? f : { ...f, q })), [q]);

  const list = useQuery(members_query(gymId, filter));
  const bin = useQuery(member_bin_query(gymId));
  const bin_count = bin.data?.members.length ?? 0;
  const rows = list.data?.data ?? [];
  const meta = list.data?.meta;

  /** A filter change that starts again from the first page. */
  const refine = (patch: Partial<MembersFilter>) => setFilter((f) => ({ ...f, ...patch, page: 1 }));

  function toggle(member: MemberRow, on: boolean) {
    setSelected((current) => {
      const next = new Map(current);
      if (on) next.set(member.id, { id: member.id, full_name: member.full_name });
      else next.delete(member.id);
      return next;
    });
  }

  const ids = rows.map((r) => r.id);
  const header = page_state(ids, selected);
  function toggle_page() {
    setSelected((current) => {
      const next = new Map(current);
      if (header.all) for (const id of ids) next.delete(id);
      else for (const row of rows) next.set(row.id, { id: row.id, full_name: row.full_name });
      return next;
    });
  }

  function bulk_done(archived: string[]) {
    setSelected((current) => {
      const next = new Map(current);
      for (const id of archived) next.delete(id);
      return next;
    });
    setBulk(false);
  }

  const open_member = (id: string) => void navigate(`/g/${gymId}/members/${id}`);
  const stop = (event: MouseEvent) => event.stopPropagation();

  return (
    <div>
      <PageHeader
        title={t('members.title')}
        description={can('view_reports') && meta ? t('members.count', { count: meta.total }) : undefined}
        actions={
          <>
            <Link to={`/g/${gymId}/members/bin`} className={link_button}>
              <Trash2 className="size-4" aria-hidden />
              {bin_count > 0 ? t('bin.openCount', { count: bin_count }) : t('bin.title')}
            </Link>
            <Guarded reason={editor.canAdd ? null : t('editor.changesOn', { device: editor.deviceName ?? '' })}>
              <Button onClick={() => setAdding(true)} disabled={!editor.canAdd}>
                <Plus className="size-4" aria-hidden />
                {t('members.add')}
              </Button>
            </Guarded>
          </>
        }
      />

      <div className="mb-4 flex flex-wrap items-end gap-3">
        <Input
          type="search"
          className="w-full sm:w-96"
          aria-label={t('members.searchPlaceholder')}
          placeholder={t('members.searchPlaceholder')}
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setFilter((f) => (f.page === 1 ? f : { ...f, page: 1 }));
          }}
        />
        <Select
          className="w-auto"
          aria-label={t('members.membership')}
          value={filter.membership_state}
          onChange={(e) => refine({ membership_state: e.target.value as MembershipState })}
        >
          {STATES.map((state) => (
            <option key={state || 'all'} value={state}>
              {t(`members.filter.${state || 'all'}`)}
            </option>
          ))}
        </Select>
        <Select className="w-auto" aria-label={t('debts.title')} value={filter.has_debt ? 'yes' : ''} onChange={(e) => refine({ has_debt: e.target.value === 'yes' })}>
          <option value="">{t('debts.filterAll')}</option>
          <option value="yes">{t('debts.filterOwing')}</option>
        </Select>
        <fieldset className="flex flex-wrap items-center gap-2">
          <legend className="mb-1 text-xs font-medium text-muted">{t('members.endsBetween')}</legend>
          <Input
            type="date"
            className="w-auto"
            aria-label={t('members.endsFrom')}
            max={filter.ends_to || undefined}
            value={filter.ends_from}
            onChange={(e) => refine({ ends_from: e.target.value })}
          />
          <span className="text-sm text-muted">{t('members.endsAnd')}</span>
          <Input
            type="date"
            className="w-auto"
            aria-label={t('members.endsTo')}
            min={filter.ends_from || undefined}
            value={filter.ends_to}
            onChange={(e) => refine({ ends_to: e.target.value })}
          />
          {(filter.ends_from || filter.ends_to) && (
            <Button variant="ghost" size="sm" onClick={() => refine({ ends_from: '', ends_to: '' })}>
              {t('members.clearDates')}
            </Button>
          )}
        </fieldset>
        <Select
          className="w-auto"
          aria-label={t('members.title')}
          value={filter.sort}
          onChange={(e) => setFilter((f) => ({ ...f, sort: e.target.value as MembersFilter['sort'] }))}
        >
          {SORTS.map((sort) => (
            <option key={sort} value={sort}>
              {t(`members.sort.${sort}`)}
            </option>
          ))}
        </Select>
      </div>

      {removal.allowed && selected.size > 0 && (
        <SelectionBar count={selected.size}>
          <Button variant="danger" size="sm" onClick={() => setBulk(true)}>
            {t('members.bulk.archive', { count: selected.size })}
          </Button>
          <Button variant="ghost" size="sm" onClick={() => setSelected(new Map())}>
            {t('members.bulk.clear')}
          </Button>
        </SelectionBar>
      )}

      {list.isPending ? (
        <PageLoader />
      ) : list.isError && !list.data ? (
        <LoadError error={list.error} onRetry={() => void list.refetch()} />
      ) : rows.length === 0 ? (
        <EmptyState icon={Users} title={t('members.empty')} description={search.trim() ? undefined : t('members.emptyHint')} />
      ) : (
        <Table aria-busy={list.isPlaceholderData || undefined}>
          <thead>
            <tr>
              {removal.allowed && (
                <Th className="w-10">
                  <Checkbox aria-label={t('members.bulk.selectPage')} checked={header.all} indeterminate={header.some} onChange={toggle_page} />
                </Th>
              )}
              <Th>{t('members.member')}</Th>
              <Th>{t('members.phone')}</Th>
              <Th>{t('members.membership')}</Th>
              <Th>{t('members.state.label')}</Th>
              <Th>{t('members.lastVisit')}</Th>
              <Th>
                <span className="sr-only">{t('memberEdit.button')}</span>
              </Th>
            </tr>
          </thead>
          <tbody>
            {rows.map((member) => (
              <tr key={member.id} className="cursor-pointer hover:bg-subtle/60" onClick={() => open_member(member.id)}>
                {removal.allowed && (
                  <Td onClick={stop}>
                    <Checkbox aria-label={member.full_name} checked={selected.has(member.id)} onChange={(e) => toggle(member, e.target.checked)} />
                  </Td>
                )}
                <Td>
                  <div className="flex items-center gap-3">
                    <figure className="flex shrink-0 flex-col items-center gap-0.5">
                      <Avatar src={member.photo} name={member.full_name} size={64} />
                      <figcaption className="text-xs tabular-nums text-muted">#{member.member_number}</figcaption>
                    </figure>
                    <div className="flex min-w-0 items-center gap-1.5">
                      <Link to={`/g/${gymId}/members/${member.id}`} className="min-w-0 font-semibold hover:underline" onClick={stop}>
                        <UserText truncate>{member.full_name}</UserText>
                      </Link>
                      {member.has_app && (
                        <span title={t('members.hasApp')} className="text-info">
                          <Smartphone className="size-4" aria-label={t('members.hasApp')} role="img" />
                        </span>
                      )}
                      {member.pending_sync && (
                        <span title={t('offline.notSentYet')} className="text-warning">
                          <CloudOff className="size-4" aria-label={t('offline.notSentYet')} role="img" />
                        </span>
                      )}
                    </div>
                  </div>
                </Td>
                <Td>{member.phone ? <UserText dir="ltr">{member.phone}</UserText> : '—'}</Td>
                <Td>
                  <MembershipSummary membership={member.current_membership ?? member.latest_membership} />
                </Td>
                <Td>
                  <div className="flex flex-wrap gap-1">
                    <MemberStatusBadge member={member} />
                    <DebtBadge amount={member.balance_due} />
                  </div>
                </Td>
                <Td className="whitespace-nowrap text-muted">{relative_time(member.last_checkin_at)}</Td>
                <Td onClick={stop}>
                  <Guarded reason={edit_reason}>
                    <Button
                      variant="ghost"
                      size="icon"
                      aria-label={`${t('memberEdit.button')}: ${member.full_name}`}
                      title={edit_reason ? undefined : t('memberEdit.button')}
                      disabled={!editor.canEdit}
                      onClick={() => setEditing(member.id)}
                    >
                      <Pencil className="size-4" aria-hidden />
                    </Button>
                  </Guarded>
                </Td>
              </tr>
            ))}
          </tbody>
        </Table>
      )}

      {meta && <Pagination page={meta.current_page} lastPage={meta.last_page} onPage={(page) => setFilter((f) => ({ ...f, page }))} />}

      {adding && <AddMemberDialog onClose={() => setAdding(false)} onCreated={open_member} />}
      {editing !== null && <MemberEditDialog memberId={editing} open onOpenChange={(open) => !open && setEditing(null)} />}
      {bulk && <BulkArchiveDialog members={[...selected.values()]} onClose={() => setBulk(false)} onDone={bulk_done} />}
    </div>
  );
}
