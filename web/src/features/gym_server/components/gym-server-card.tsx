import { Copy } from 'lucide-react';
import { QRCodeSVG } from 'qrcode.react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, FormField, Input, Switch, type BadgeTone, UserSentence, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { is_hosted_server, is_local_server } from '@/lib/server-origin';
import { hosted_domain, join_link } from '../address';
import { host_error_text, host_state_store, start_host, stop_host, type HostPhase } from '@/lib/gym-server/host';
import { health_probe } from '@/lib/gym-server/server';
import { gym_pc_settings, save_tunnel } from '@/lib/gym-server/settings';
import { MoveCard } from './move-card';

const PHASE_TONES: Record<HostPhase, BadgeTone> = {
  off: 'neutral',
  preparing: 'warning',
  starting: 'warning',
  online: 'success',
  error: 'danger',
};

function PublicAddress({ public_url, mode }: { public_url: string; mode: string | null }) {
  const { t } = useTranslation();
  const phase = host_state_store.use((s) => s.status.phase);
  const [test, setTest] = useState<{ kind: 'testing' } | { kind: 'ok'; ms: number } | { kind: 'failed'; error: string } | null>(null);
  const address = is_local_server ? join_link(public_url) : public_url;
  const qr_value = is_local_server ? join_link(public_url) : `${public_url.replace(/\/+$/, '')}/api/health`;

  async function copy() {
    try {
      await navigator.clipboard.writeText(address);
      toast.success(t('gymServer.copied'));
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    }
  }

  async function run_test() {
    setTest({ kind: 'testing' });
    try {
      setTest({ kind: 'ok', ms: await health_probe(public_url) });
    } catch (error) {
      setTest({ kind: 'failed', error: error_text(error) });
    }
  }

  return (
    <div className="flex flex-col gap-3 rounded-lg border border-line p-3 sm:flex-row">
      <div className="shrink-0 self-start rounded-md bg-white p-2">
        <QRCodeSVG value={qr_value} size={112} level="M" title={address} />
      </div>
      <div className="flex min-w-0 flex-col gap-2">
        {is_local_server && <h4 className="text-sm font-semibold text-fg">{t('gymServer.phonesTitle')}</h4>}
        <p className="text-xs text-muted">{mode === 'quick' ? t('gymServer.quickAddress') : t('gymServer.namedAddress')}</p>
        <div className="flex items-center gap-2">
          <UserText dir="ltr" truncate className="min-w-0 font-mono text-sm" data-testid="public-address">
            {address}
          </UserText>
          <Button variant="ghost" size="icon" aria-label={t('gymServer.copy')} title={t('gymServer.copy')} onClick={() => void copy()}>
            <Copy className="size-4" aria-hidden />
          </Button>
        </div>
        <p className="text-xs text-muted">{is_local_server ? t('gymServer.phonesHint') : t('gymServer.scanToTest')}</p>
        <div className="flex flex-wrap items-center gap-2">
          <Button variant="outline" size="sm" disabled={phase !== 'online'} loading={test?.kind === 'testing'} onClick={() => void run_test()}>
            {t('gymServer.test')}
          </Button>
          <span className="text-xs" aria-live="polite">
            {test?.kind === 'testing' && <span className="text-muted">{t('gymServer.testing')}</span>}
            {test?.kind === 'ok' && <span className="text-success">{t('gymServer.testOk', { ms: test.ms })}</span>}
            {test?.kind === 'failed' && (
              <span className="text-danger">
                <UserSentence text={([mark]) => t('gymServer.testFailed', { error: mark })} values={[test.error]} />
              </span>
            )}
          </span>
        </div>
      </div>
    </div>
  );
}

function PermanentAddress({ restart }: { restart(): Promise<void> }) {
  const { t } = useTranslation();
  const [hostname_kept, setHostnameKept] = useState(() => gym_pc_settings.get().hostname);
  const [open, setOpen] = useState(false);
  const [hostname, setHostname] = useState(hostname_kept ?? '');
  const [token, setToken] = useState('');
  const [busy, setBusy] = useState(false);

  async function change(tunnel: { hostname: string; token: string } | null) {
    setBusy(true);
    try {
      await save_tunnel(tunnel);
      setHostnameKept(gym_pc_settings.get().hostname);
      setToken('');
      setOpen(false);
      await restart();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setBusy(false);
    }
  }

  if (!open) {
    return (
      <div className="flex flex-wrap items-center justify-between gap-2">
        <p className="text-sm text-muted">
          {hostname_kept ? (
            <UserSentence text={([mark]) => t('gymServer.permanent', { hostname: mark })} values={[hostname_kept]} dir="ltr" />
          ) : (
            t('gymServer.noPermanent')
          )}
        </p>
        <Button variant="outline" size="sm" onClick={() => setOpen(true)}>
          {t('gymServer.setAddress')}
        </Button>
      </div>
    );
  }
  return (
    <form
      className="flex flex-col gap-3 rounded-lg border border-line p-3"
      onSubmit={(event) => {
        event.preventDefault();
        if (hostname.trim() && token.trim()) void change({ hostname, token });
      }}
    >
      <FormField label={t('gymServer.hostname')} hint={t('gymServer.hostnameHint')}>
        <Input dir="ltr" value={hostname} placeholder={`ironclub.${hosted_domain}`} autoComplete="off" onChange={(e) => setHostname(e.target.value)} />
      </FormField>
      <FormField label={t('gymServer.token')} hint={t('gymServer.tokenHint')}>
        <Input dir="ltr" type="password" value={token} autoComplete="off" onChange={(e) => setToken(e.target.value)} />
      </FormField>
      <div className="flex flex-wrap gap-2">
        <Button type="submit" size="sm" disabled={!hostname.trim() || !token.trim()} loading={busy}>
          {t('common.save')}
        </Button>
        {hostname_kept && (
          <Button variant="outline" size="sm" disabled={busy} onClick={() => void change(null)}>
            {t('gymServer.useQuick')}
          </Button>
        )}
        <Button variant="ghost" size="sm" disabled={busy} onClick={() => setOpen(false)}>
          {t('common.cancel')}
        </Button>
      </div>
    </form>
  );
}

/** This PC as the gym's server: the switch, its status, the address phones use and the move. */
export function GymServerCard() {
  const { t } = useTranslation();
  const available = host_state_store.use((s) => s.available);
  const status = host_state_store.use((s) => s.status);
  const [on, setOn] = useState(() => gym_pc_settings.get().on || is_local_server);
  const [busy, setBusy] = useState(false);

  if (!available || !(is_hosted_server || is_local_server)) return null;

  async function change(value: boolean) {
    setBusy(true);
    try {
      gym_pc_settings.set({ on: value });
      setOn(value);
      if (value) await start_host();
      else await stop_host();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setBusy(false);
    }
  }

  async function restart() {
    if (!(gym_pc_settings.get().on || is_local_server)) return;
    try {
      await stop_host();
      await start_host();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    }
  }

  return (
    <section className="flex flex-col gap-4 border-t border-line pt-4" data-testid="gym-server-card" aria-label={t('gymServer.title')}>
      <Switch
        checked={on || is_local_server}
        disabled={is_local_server || busy}
        onCheckedChange={(value) => void change(value)}
        label={t('gymServer.title')}
        description={is_local_server ? t('gymServer.inUse') : t('gymServer.hint')}
      />
      {status.phase !== 'off' && (
        <div className="flex flex-col gap-1.5">
          <div className="flex flex-wrap items-center gap-2">
            <Badge tone={PHASE_TONES[status.phase] ?? 'neutral'}>{t(`gymServer.phase.${status.phase}`)}</Badge>
            {status.serving && status.localUrl && (
              <span className="text-xs text-muted">
                <UserSentence text={([mark]) => t('gymServer.servingHere', { url: mark })} values={[status.localUrl]} dir="ltr" />
              </span>
            )}
          </div>
          {status.error && (
            <div role="alert" className="text-sm text-danger">
              <p>{host_error_text(status.error)}</p>
              {status.detail && (
                <UserText dir="ltr" className="mt-1 block whitespace-pre-wrap break-words font-mono text-xs text-muted">
                  {status.detail}
                </UserText>
              )}
            </div>
          )}
        </div>
      )}
      {status.publicUrl && <PublicAddress public_url={status.publicUrl} mode={status.mode} />}
      <PermanentAddress restart={restart} />
      {is_local_server && <p className="text-xs text-muted">{t('gymServer.backupNote')}</p>}
      {is_hosted_server && status.serving && <MoveCard />}
    </section>
  );
}
