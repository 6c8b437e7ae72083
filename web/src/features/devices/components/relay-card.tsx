import { queryOptions, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, CardBody, CardHeader, FormField, Input, Switch, UserSentence, UserText } from '@/components/ui';
import { DEFAULT_RELAY_PORT, relay_commands, relay_settings, type RelayStatus } from '@/lib/gates';
import { error_text } from '@/lib/errors';
import { relative_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { PcAddressPanel } from './pc-address-panel';

const STATUS_EVERY_MS = 5_000;
const PORT_RANGE = <bdi dir="ltr">1024 – 65535</bdi>;

export const relay_status_query = queryOptions({
  queryKey: ['fingerprint-relay'],
  queryFn: () => relay_commands.status(),
  refetchInterval: STATUS_EVERY_MS,
  retry: false,
});

/** A listening port the terminals can be pointed at (no system port). */
export function valid_relay_port(text: string): number | null {
  if (!/^\d{1,5}$/.test(text.trim())) return null;
  const port = Number(text.trim());
  return port >= 1024 && port <= 65535 ? port : null;
}

/**
 * "Connect to this PC": the terminals talk to this PC, which answers them
 * even without internet and passes their records on to the gym server. The
 * relay serves one gym; turning it on here moves it to this gym.
 */
export function RelayCard() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [settings, setSettings] = useState(() => relay_settings.get());
  const on = settings !== null && String(settings.gymId) === gymId;
  const [port, setPort] = useState(() => String(settings?.port ?? DEFAULT_RELAY_PORT));
  const [busy, setBusy] = useState(false);
  const status = useQuery({ ...relay_status_query, enabled: on });
  const chosen = valid_relay_port(port);

  async function allow_firewall(at: number) {
    try {
      await relay_commands.allowFirewall(at);
      toast.success(t('devices.relay.firewallDone'));
    } catch {
      toast.error(t('devices.relay.firewallRefused'));
    }
  }

  async function start(at: number) {
    setBusy(true);
    try {
      const before = relay_settings.get();
      const answer = await relay_commands.start(at);
      const next = { gymId, port: at };
      relay_settings.set(next);
      setSettings(next);
      client.setQueryData<RelayStatus>(relay_status_query.queryKey, answer);
      // A rule is needed for each port; moving the relay from another gym asks again as well.
      if (!before || String(before.gymId) !== gymId || before.port !== at) await allow_firewall(at);
    } catch (error) {
      toast.error(<UserSentence text={(m) => t('devices.relay.startFailed', { error: m[0] })} values={[error_text(error)]} />);
    } finally {
      setBusy(false);
    }
  }

  async function stop() {
    setBusy(true);
    try {
      const answer = await relay_commands.stop();
      client.setQueryData<RelayStatus>(relay_status_query.queryKey, answer);
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      relay_settings.set(null);
      setSettings(null);
      setBusy(false);
    }
  }

  const relay = status.data;
  const other_gym = settings !== null && !on;

  return (
    <Card>
      <CardHeader title={t('devices.relay.title')} />
      <CardBody className="flex flex-col gap-4">
        <Switch
          checked={on}
          disabled={busy || (!on && chosen === null)}
          label={t('devices.relay.switch')}
          description={t('devices.relay.switchHint')}
          onCheckedChange={(next) => void (next ? chosen !== null && start(chosen) : stop())}
        />
        {other_gym && <p className="rounded-lg border border-warning/40 bg-warning/10 px-3 py-2 text-sm text-fg">{t('devices.relay.otherGym')}</p>}
        {!on && (
          <FormField label={t('devices.relay.port')} hint={PORT_RANGE}>
            <Input type="number" inputMode="numeric" dir="ltr" min={1024} max={65535} invalid={chosen === null} value={port} onChange={(e) => setPort(e.target.value)} />
          </FormField>
        )}
        {on && (
          <>
            <form
              className="flex items-end gap-2"
              onSubmit={(event) => {
                event.preventDefault();
                if (chosen !== null && chosen !== settings?.port) void start(chosen);
              }}
            >
              <FormField label={t('devices.relay.port')} className="flex-1" hint={PORT_RANGE}>
                <Input
                  type="number"
                  inputMode="numeric"
                  dir="ltr"
                  min={1024}
                  max={65535}
                  invalid={chosen === null}
                  value={port}
                  onChange={(e) => setPort(e.target.value)}
                />
              </FormField>
              <Button type="submit" variant="outline" loading={busy} disabled={chosen === null || chosen === settings?.port}>
                {t('common.save')}
              </Button>
            </form>

            <div className="rounded-lg bg-subtle px-3 py-2 text-sm text-fg">
              <p className="mb-1 font-medium">{t('devices.relay.enterOnTerminal')}</p>
              <p>
                <UserSentence text={(m) => t('devices.setupStep2', { host: m[0] })} values={[relay?.addresses?.length ? relay.addresses.join(' / ') : '—']} dir="ltr" />
              </p>
              <p>
                <UserSentence text={(m) => t('devices.setupStep3', { port: m[0] })} values={[String(relay?.port ?? settings?.port ?? '—')]} dir="ltr" />
              </p>
            </div>

            <PcAddressPanel />

            {relay && !relay.running && <p className="text-sm text-danger">{t('devices.relay.notRunning')}</p>}

            {relay &&
              (relay.terminals.length === 0 ? (
                <p className="text-sm text-muted">{t('devices.relay.noTerminal')}</p>
              ) : (
                <ul className="flex flex-col gap-1 text-sm">
                  {relay.terminals.map((terminal) => (
                    <li key={terminal.serial_number} className="flex flex-wrap justify-between gap-2">
                      <UserText dir="ltr" className="font-mono">
                        {[terminal.serial_number, terminal.ip].filter(Boolean).join(' · ')}
                      </UserText>
                      <span className="text-muted">{terminal.last_seen ? relative_time(terminal.last_seen) : '—'}</span>
                    </li>
                  ))}
                </ul>
              ))}

            {relay && relay.waiting > 0 && (
              <p
                role="status"
                className={
                  relay.server_reachable
                    ? 'rounded-lg border border-info/40 bg-info/10 px-3 py-2 text-sm text-fg'
                    : 'rounded-lg border border-warning/40 bg-warning/10 px-3 py-2 text-sm text-fg'
                }
              >
                {t('devices.relay.waiting', { count: relay.waiting })}
              </p>
            )}

            <div>
              <Button variant="outline" size="sm" disabled={busy || settings === null} onClick={() => settings && void allow_firewall(settings.port)}>
                {t('devices.relay.firewall')}
              </Button>
            </div>
          </>
        )}
      </CardBody>
    </Card>
  );
}
