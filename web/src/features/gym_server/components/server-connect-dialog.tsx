import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, FormField, Input, UserSentence, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { hosted_origin, is_hosted_server, is_local_server, LOCAL_ORIGIN } from '@/lib/server-origin';
import { hosted_domain, normalise_server_address, origin_without_scheme } from '../address';
import { host_state_store } from '@/lib/gym-server/host';
import { accepts_server, confirm_switch, probe_server, switch_server } from '@/lib/gym-server/server';
import { gym_pc_settings } from '@/lib/gym-server/settings';

type Check = { kind: 'invalid' } | { kind: 'found'; origin: string; name: string | null } | { kind: 'not_gym_pc' } | { kind: 'unreachable'; error: string };

/** Switches after asking about unsent work; the page reloads on success. */
async function use_server(origin: string | null, before?: () => void): Promise<void> {
  if (!(await confirm_switch())) return;
  before?.();
  await switch_server(origin);
}

/** Chooses the gym server this PC talks to: a typed address, the hosted service or this PC. */
export function ServerConnectDialog({ open, onOpenChange }: { open: boolean; onOpenChange(open: boolean): void }) {
  const { t } = useTranslation();
  const available = host_state_store.use((s) => s.available);
  const [address, setAddress] = useState('');
  const [checking, setChecking] = useState(false);
  const [check, setCheck] = useState<Check | null>(null);
  const [switching, setSwitching] = useState(false);

  async function run_check() {
    const origin = normalise_server_address(address);
    if (!origin) {
      setCheck({ kind: 'invalid' });
      return;
    }
    setChecking(true);
    setCheck(null);
    try {
      const info = await probe_server(origin);
      if (accepts_server(origin, info)) {
        setCheck({ kind: 'found', origin, name: info?.gym?.name || null });
      } else {
        setCheck({ kind: 'not_gym_pc' });
      }
    } catch (error) {
      setCheck({ kind: 'unreachable', error: error_text(error) });
    } finally {
      setChecking(false);
    }
  }

  async function switch_to(origin: string | null, before?: () => void) {
    setSwitching(true);
    try {
      await use_server(origin, before);
    } finally {
      setSwitching(false);
    }
  }

  return (
    <Dialog open={open} onOpenChange={onOpenChange} title={t('gymServer.connect.title')} description={t('gymServer.connect.hint')}>
      <div className="flex flex-col gap-4">
        <form
          className="flex items-end gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            void run_check();
          }}
        >
          <FormField label={t('gymServer.connect.address')} className="min-w-0 flex-1">
            <Input
              dir="ltr"
              value={address}
              placeholder={`ironclub.${hosted_domain}`}
              autoComplete="off"
              spellCheck={false}
              onChange={(event) => {
                setAddress(event.target.value);
                setCheck(null);
              }}
            />
          </FormField>
          <Button type="submit" disabled={!address.trim()} loading={checking}>
            {t('gymServer.connect.check')}
          </Button>
        </form>

        <div aria-live="polite">
          {check?.kind === 'invalid' && (
            <p role="alert" className="text-sm text-danger">
              {t('gymServer.connect.invalid')}
            </p>
          )}
          {check?.kind === 'not_gym_pc' && (
            <p role="alert" className="text-sm text-danger">
              {t('gymServer.connect.notGymPc')}
            </p>
          )}
          {check?.kind === 'unreachable' && (
            <p role="alert" className="text-sm text-danger">
              <UserSentence text={([mark]) => t('gymServer.connect.unreachable', { error: mark })} values={[check.error]} />
            </p>
          )}
          {check?.kind === 'found' && (
            <div className="flex flex-wrap items-center justify-between gap-3 rounded-lg border border-line bg-subtle px-3 py-2" data-testid="server-found">
              <div className="min-w-0">
                {check.name ? (
                  <UserText className="block font-semibold">{check.name}</UserText>
                ) : (
                  <span className="block font-semibold">{t('gymServer.connect.hosted')}</span>
                )}
                <UserText dir="ltr" className="block text-xs text-muted">
                  {origin_without_scheme(check.origin)}
                </UserText>
              </div>
              <Button loading={switching} onClick={() => void switch_to(check.origin === hosted_origin ? null : check.origin)}>
                {t('gymServer.connect.use')}
              </Button>
            </div>
          )}
        </div>

        {(!is_hosted_server || (available && !is_local_server)) && (
          <div className="flex flex-col gap-3 border-t border-line pt-4">
            {!is_hosted_server && (
              <Button variant="outline" disabled={switching} onClick={() => void switch_to(null)}>
                {t('gymServer.connect.useHosted')}
              </Button>
            )}
            {available && !is_local_server && (
              <div className="flex flex-col gap-1">
                <Button variant="outline" disabled={switching} onClick={() => void switch_to(LOCAL_ORIGIN, () => gym_pc_settings.set({ on: true }))}>
                  {t('gymServer.connect.useThisPc')}
                </Button>
                <p className="text-xs text-muted">{t('gymServer.connect.useThisPcHint', { url: LOCAL_ORIGIN })}</p>
              </div>
            )}
          </div>
        )}
      </div>
    </Dialog>
  );
}
