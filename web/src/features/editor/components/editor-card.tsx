import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, Card, CardBody, Dialog, FormDialog, FormField, Input, Spinner, UserSentence, UserText } from '@/components/ui';
import { ApiError } from '@/lib/api/error';
import { is_desktop } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { format_date_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import i18n from '@/lib/i18n';
import { editor_api } from '../api';
import { editor_status, store_editor_status } from '@/lib/editor/status';
import type { EditorStatus } from '@/lib/editor/types';

const STATUS_REFRESH_MS = 15_000;
const NAME_MAX = 100;
const PHONE_AGENT = /Android|iPhone|iPad|Mobi/i;

type Action = { kind: 'claim'; name: string } | { kind: 'clear' };

/** The name a new editor device starts with: what kind of device this is. */
export function default_device_name(): string {
  if (is_desktop) return i18n.t('editor.namePc');
  if (PHONE_AGENT.test(navigator.userAgent)) return i18n.t('editor.namePhone');
  return i18n.t('editor.nameBrowser');
}

function StateLine({ status }: { status: EditorStatus }) {
  const { t } = useTranslation();
  let state;
  if (status.online) state = <Badge tone="success">{t('editor.online')}</Badge>;
  else if (status.released) state = <Badge>{t('editor.closed')}</Badge>;
  else state = <Badge tone="warning">{t('editor.offlineSince', { date: format_date_time(status.seen_at) })}</Badge>;
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex flex-wrap items-center gap-2">
        <UserText className="font-semibold text-fg">{status.device_name}</UserText>
        {status.this_device && <Badge tone="primary">{t('editor.thisDevice')}</Badge>}
        {state}
      </div>
      <p className="text-sm text-muted">
        <UserSentence text={([name]) => t('editor.setBy', { name, date: format_date_time(status.claimed_at) })} values={[status.user?.name ?? '—']} />
        {status.pending > 0 && ` · ${t('editor.pending', { count: status.pending })}`}
      </p>
    </div>
  );
}

function ClaimDialog({ open, onOpenChange, busy, onSave }: { open: boolean; onOpenChange(open: boolean): void; busy: boolean; onSave(name: string): void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(default_device_name);
  const trimmed = name.trim();
  return (
    <FormDialog
      open={open}
      formId="editor-claim"
      title={t('editor.claim')}
      description={t('editor.claimHint')}
      busy={busy}
      canSave={!!trimmed}
      formClassName="flex flex-col gap-3"
      onClose={() => onOpenChange(false)}
      onSubmit={() => {
        if (trimmed) onSave(trimmed);
      }}
    >
      <FormField label={t('editor.deviceName')}>
        <Input value={name} maxLength={NAME_MAX} autoComplete="off" onChange={(e) => setName(e.target.value)} />
      </FormField>
      {!is_desktop && (
        <p className="rounded-lg bg-warning/15 px-3 py-2 text-sm text-fg" role="note">
          {t('editor.notDesktop')}
        </p>
      )}
    </FormDialog>
  );
}

function BusyDialog({ action, device, busy, onWait, onForce }: { action: Action | null; device: string; busy: boolean; onWait(): void; onForce(): void }) {
  const { t } = useTranslation();
  return (
    <Dialog
      open={action !== null}
      onOpenChange={(open) => {
        if (!open) onWait();
      }}
      title={t('editor.busyTitle')}
      size="sm"
      footer={
        <>
          <Button variant="outline" onClick={onWait}>
            {t('editor.wait')}
          </Button>
          <Button variant="danger" loading={busy} onClick={onForce}>
            {action?.kind === 'clear' ? t('editor.clearAnyway') : t('editor.moveAnyway')}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-2 text-sm text-fg">
        <p>
          <UserSentence text={([d]) => t('editor.busyBody', { device: d })} values={[device]} />
        </p>
        <p className="text-muted">{t('editor.busyLost')}</p>
      </div>
    </Dialog>
  );
}

/** The gym's editor device: who it is, whether it is connected, and claiming or stopping it. */
export function EditorCard() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const stored = editor_status.use((s) => s[gymId]);
  const [claiming, setClaiming] = useState(false);
  const [refused, setRefused] = useState<Action | null>(null);

  const query = useQuery({
    queryKey: ['editor', gymId],
    queryFn: async () => {
      const status = await editor_api.status(gymId);
      store_editor_status(gymId, status);
      return status;
    },
    refetchInterval: STATUS_REFRESH_MS,
  });

  const change = useMutation({
    mutationFn: ({ action, force }: { action: Action; force: boolean }) =>
      action.kind === 'claim' ? editor_api.claim(gymId, action.name, force) : editor_api.clear(gymId, force),
    onSuccess: (status, { action }) => {
      store_editor_status(gymId, status);
      setClaiming(false);
      setRefused(null);
      void client.invalidateQueries({ queryKey: ['editor', gymId] });
      toast.success(action.kind === 'claim' ? t('editor.claimed') : t('editor.cleared'));
    },
    onError: (error, { action }) => {
      if (error instanceof ApiError && error.code === 'editor_busy') setRefused(action);
      else toast.error(<UserText>{error_text(error)}</UserText>);
    },
  });

  const status = stored ?? query.data;
  return (
    <Card data-testid="editor-card" aria-label={t('editor.title')} role="region">
      <div className="border-b border-line px-5 py-4">
        <h2 className="text-base font-semibold text-fg">{t('editor.title')}</h2>
        <p className="mt-0.5 text-sm text-muted">{t('editor.hint')}</p>
      </div>
      <CardBody className="flex flex-col gap-4">
        {!status ? (
          query.isError ? (
            <p className="text-sm text-danger" role="alert">
              <UserText>{error_text(query.error)}</UserText>
            </p>
          ) : (
            <Spinner />
          )
        ) : (
          <>
            {status.configured ? <StateLine status={status} /> : <p className="text-sm text-muted">{t('editor.none')}</p>}
            <div className="flex flex-wrap gap-2">
              {!status.this_device && (
                <Button size="sm" onClick={() => setClaiming(true)}>
                  {t('editor.claim')}
                </Button>
              )}
              {status.configured && (
                <Button
                  variant="outline"
                  size="sm"
                  loading={change.isPending && change.variables?.action.kind === 'clear' && refused === null}
                  disabled={change.isPending}
                  onClick={() => change.mutate({ action: { kind: 'clear' }, force: false })}
                >
                  {t('editor.clear')}
                </Button>
              )}
            </div>
          </>
        )}
      </CardBody>
      {claiming && (
        <ClaimDialog
          open
          onOpenChange={setClaiming}
          busy={change.isPending && refused === null}
          onSave={(name) => change.mutate({ action: { kind: 'claim', name }, force: false })}
        />
      )}
      <BusyDialog
        action={refused}
        device={status?.device_name ?? ''}
        busy={change.isPending}
        onWait={() => setRefused(null)}
        onForce={() => refused && change.mutate({ action: refused, force: true })}
      />
    </Card>
  );
}
