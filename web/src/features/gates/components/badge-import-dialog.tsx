import { useQuery, useQueryClient } from '@tanstack/react-query';
import { FileUp, UserPlus } from 'lucide-react';
import { useMemo, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, Dialog, Pagination, Select, Spinner, Switch, UserText } from '@/components/ui';
import { api } from '@/lib/api/client';
import { new_uuid } from '@/lib/device-id';
import { useGym } from '@/lib/gym';
import { fetch_full_roster } from '@/lib/offline/roster';
import { use_one_send } from '@/lib/use-one-send';
import {
  badge_request,
  find_columns,
  import_rows,
  NEW_MEMBER,
  read_table_file,
  skipped_names,
  TableReadError,
  type BadgeAnswer,
  type ImportMember,
  type ImportRow,
} from '../badge-import';

const ACCEPTED = '.xlsx,.xls,.csv,.txt,.htm,.html';

/** The file's bytes (through a FileReader where Blob has no arrayBuffer). */
function file_bytes(file: Blob): Promise<ArrayBuffer> {
  if (typeof file.arrayBuffer === 'function') return file.arrayBuffer();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}
const PER_PAGE = 50;

/** The gym's members for matching: the check-in list fetched anew, archived members left out, by name. */
function use_import_members(gymId: string) {
  return useQuery({
    queryKey: ['badge-import-roster', gymId],
    queryFn: async (): Promise<ImportMember[]> => {
      const roster = await fetch_full_roster(gymId);
      return roster.members
        .filter((m) => m.status !== 'archived')
        .map((m) => ({
          id: String(m.id),
          full_name: String(m.full_name ?? ''),
          member_number: m.member_number ?? null,
          badge_number: typeof m.badge_number === 'string' || typeof m.badge_number === 'number' ? String(m.badge_number) : null,
        }))
        .sort((a, b) => a.full_name.localeCompare(b.full_name));
    },
    staleTime: 0,
    gcTime: 0,
    refetchOnMount: 'always',
    retry: false,
  });
}

function RowChoice({ row, options, onChange }: { row: ImportRow; options: ReactNode; onChange(memberId: string): void }) {
  const { t } = useTranslation();
  return (
    <li className="flex flex-col gap-1.5 py-2.5 sm:flex-row sm:items-center sm:gap-3">
      <div className="min-w-0 sm:w-1/2">
        <p className="font-mono text-sm text-fg" dir="ltr">
          {row.card}
        </p>
        <p className="flex flex-wrap items-center gap-1.5 text-sm text-muted">
          {row.name ? <UserText>{row.name}</UserText> : '—'}
          {row.match !== 'exact' && <Badge tone={row.match === 'none' ? 'neutral' : 'warning'}>{t(`devices.c3.import.match.${row.match}`)}</Badge>}
        </p>
      </div>
      <Select className="sm:w-1/2" value={row.memberId} aria-label={row.card} onChange={(e) => onChange(e.target.value)}>
        <option value="">{t('devices.c3.import.leaveOut')}</option>
        <option value={NEW_MEMBER}>{t('devices.c3.import.createOne')}</option>
        {options}
      </Select>
    </li>
  );
}

/**
 * Imports the members' cards from the people list exported from ZKAccess:
 * reads the file in the page, matches each card to a member by name, lets
 * the desk correct the matches and saves the cards as badge numbers (cards
 * without a member may create members).
 */
export function BadgeImportDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const members = use_import_members(gymId);
  const [rows, setRows] = useState<ImportRow[] | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [reading, setReading] = useState(false);
  const [onlyToCheck, setOnlyToCheck] = useState(false);
  const [page, setPage] = useState(1);
  const key = useRef(new_uuid());
  const { busy, send } = use_one_send();
  const list = useMemo(() => members.data ?? [], [members.data]);

  const options = useMemo(
    () =>
      (members.data ?? []).map((m) => (
        <option key={m.id} value={m.id}>
          {`${m.full_name} · #${m.member_number ?? ''}${m.badge_number ? ` · ${t('devices.c3.import.hasCard', { card: m.badge_number })}` : ''}`}
        </option>
      )),
    [members.data, t],
  );

  async function choose(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file || !members.data) return;
    setRows(null);
    setProblem(null);
    setPage(1);
    setReading(true);
    try {
      const table = await read_table_file(new Uint8Array(await file_bytes(file)));
      const columns = find_columns(table);
      if (!columns) setProblem('devices.c3.import.noColumns');
      else setRows(import_rows(table, columns, members.data));
    } catch (error) {
      setProblem(error instanceof TableReadError ? error.key : 'devices.c3.import.unreadable');
    } finally {
      setReading(false);
    }
  }

  const request = useMemo(() => (rows ? badge_request(rows, list, (card) => t('devices.c3.cardLabel', { card })) : null), [rows, list, t]);
  const count = request ? request.badges.length + request.new_members.length : 0;
  const matched = rows?.filter((r) => r.match === 'exact').length ?? 0;
  const without = rows?.filter((r) => r.memberId === '').length ?? 0;
  const creating = rows?.filter((r) => r.memberId === NEW_MEMBER).length ?? 0;
  const shown = rows ? (onlyToCheck ? rows.filter((r) => r.match !== 'exact') : rows) : [];
  const last_page = Math.max(1, Math.ceil(shown.length / PER_PAGE));
  const current = Math.min(page, last_page);

  function set_member(card: string, memberId: string) {
    setRows((all) => all && all.map((r) => (r.card === card ? { ...r, memberId } : r)));
  }

  async function save() {
    if (!request || count === 0) return;
    const sent = await send(() => api.post<BadgeAnswer>(`/gyms/${gymId}/members/badges`, request, { idempotencyKey: key.current }));
    if (!sent) return;
    key.current = new_uuid();
    const answer = sent.answer;
    toast.success(t('devices.c3.import.saved', { count: answer?.saved ?? 0 }));
    if (answer?.created) toast.success(t('devices.c3.import.created', { count: answer.created }), { duration: 15_000 });
    if (answer?.skipped?.length) {
      toast.warning(<UserText>{t('devices.c3.import.skipped', { count: answer.skipped.length, names: skipped_names(answer.skipped, list) })}</UserText>, {
        duration: 20_000,
      });
    }
    await fetch_full_roster(gymId).catch(() => undefined);
    void client.invalidateQueries({ queryKey: ['members'] });
    onClose();
  }

  return (
    <Dialog
      open
      size="lg"
      onOpenChange={(open) => !open && !busy && onClose()}
      title={t('devices.c3.import.title')}
      description={t('devices.c3.import.description')}
      footer={
        <>
          <Button variant="outline" onClick={onClose} disabled={busy}>
            {t('common.cancel')}
          </Button>
          <Button onClick={() => void save()} disabled={count === 0} loading={busy}>
            {t('devices.c3.import.apply', { count })}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        {members.isPending ? (
          <Spinner />
        ) : members.isError ? (
          <div className="flex flex-wrap items-center gap-3" role="alert">
            <p className="text-sm text-danger">{t('devices.c3.import.noMembers')}</p>
            <Button size="sm" variant="outline" onClick={() => void members.refetch()}>
              {t('common.retry')}
            </Button>
          </div>
        ) : (
          <div className="flex flex-col gap-1">
            <label className="inline-flex w-fit cursor-pointer items-center gap-2 rounded-lg border border-line px-3 py-2 text-sm font-medium text-fg hover:bg-subtle">
              {reading ? <Spinner /> : <FileUp className="size-4" aria-hidden />}
              {t('devices.c3.import.pick')}
              <input type="file" accept={ACCEPTED} className="sr-only" disabled={reading || busy} onChange={(e) => void choose(e)} />
            </label>
            <p className="text-xs text-muted">{t('devices.c3.import.pickHint')}</p>
          </div>
        )}
        {problem && (
          <p className="text-sm text-danger" role="alert">
            {t(problem)}
          </p>
        )}
        {rows && (
          <>
            <div className="flex flex-wrap gap-2">
              <Badge tone="success">{t('devices.c3.import.matched', { count: matched })}</Badge>
              <Badge tone="warning">{t('devices.c3.import.toCheck', { count: rows.length - matched })}</Badge>
            </div>
            <Switch checked={onlyToCheck} onCheckedChange={(on) => (setOnlyToCheck(on), setPage(1))} label={t('devices.c3.import.onlyToCheck')} />
            {without > 0 && (
              <div className="flex flex-col items-start gap-2 rounded-lg bg-subtle p-3 text-sm">
                <p className="text-muted">{t('devices.c3.import.createHint')}</p>
                <Button size="sm" variant="outline" onClick={() => setRows((all) => all && all.map((r) => (r.memberId === '' ? { ...r, memberId: NEW_MEMBER } : r)))}>
                  <UserPlus className="size-4" aria-hidden />
                  {t('devices.c3.import.createAll', { count: without })}
                </Button>
              </div>
            )}
            {creating > 0 && (
              <p className="text-sm text-warning" role="status">
                {t('devices.c3.import.createWarning', { count: creating })}
              </p>
            )}
            <ul className="flex flex-col divide-y divide-line">
              {shown.slice((current - 1) * PER_PAGE, current * PER_PAGE).map((row) => (
                <RowChoice key={row.card} row={row} options={options} onChange={(id) => set_member(row.card, id)} />
              ))}
            </ul>
            <Pagination page={current} lastPage={last_page} onPage={setPage} />
          </>
        )}
      </div>
    </Dialog>
  );
}
