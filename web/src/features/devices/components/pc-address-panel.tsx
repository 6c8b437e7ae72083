import { queryOptions, useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, Spinner, UserText } from '@/components/ui';
import { toast_action_error } from '@/components/diag';
import { pc_connections, type PcConnection, type SystemCheck } from '@/lib/diag';
import { ask_confirm } from '@/lib/confirm';
import { shell_invoke } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';

const KEPT_MS = 30_000;
/** Going back to automatic takes the router a moment to hand out an address. */
const AUTO_SETTLE_MS = 4_000;

export const pc_network_query = queryOptions({
  queryKey: ['pc-network'],
  queryFn: () => shell_invoke<SystemCheck>('diag_system'),
  staleTime: KEPT_MS,
  retry: false,
});

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * This PC's addresses on the gym's network. The terminals are told one of
 * them; an address the router hands out can change, so each can be fixed
 * (or set back to automatic) here, with the administrator's consent.
 */
export function PcAddressPanel() {
  const { t } = useTranslation();
  const network = useQuery(pc_network_query);
  const [busy, setBusy] = useState<string | null>(null);
  const connections = pc_connections(network.data);

  async function change(connection: PcConnection, keep: boolean) {
    const values = { adapter: connection.adapter, address: connection.address };
    const yes = await ask_confirm({
      message: t(keep ? 'troubleshoot.pcAddress.keepConfirm' : 'troubleshoot.pcAddress.autoConfirm', values),
      confirm_label: t('troubleshoot.continue'),
    });
    if (!yes) return;
    setBusy(connection.adapter);
    try {
      const fix = keep
        ? { kind: 'keep_address', adapter: connection.adapter, address: connection.address, prefix: connection.prefix }
        : { kind: 'auto_address', adapter: connection.adapter };
      await shell_invoke('diag_fix', { fix });
      if (keep) toast.success(t('troubleshoot.pcAddress.kept'));
      else {
        toast.success(t('troubleshoot.pcAddress.autoDone'));
        await wait(AUTO_SETTLE_MS);
      }
    } catch (error) {
      toast_action_error(error);
    } finally {
      setBusy(null);
      void network.refetch();
    }
  }

  return (
    <section className="flex flex-col gap-2 rounded-lg border border-line p-3" aria-labelledby="pc-address-title">
      <h4 id="pc-address-title" className="text-sm font-semibold text-fg">
        {t('troubleshoot.pcAddress.panelTitle')}
      </h4>
      {network.isPending ? (
        <p className="flex items-center gap-2 text-sm text-muted">
          <Spinner className="size-4" />
          {t('troubleshoot.pcAddress.reading')}
        </p>
      ) : network.isError ? (
        <p className="text-sm text-danger">
          <UserText>{error_text(network.error)}</UserText>
        </p>
      ) : connections.length === 0 ? (
        <p className="text-sm text-muted">{t('troubleshoot.pcAddress.none')}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {connections.map((connection) => (
            <li key={connection.adapter} className="flex flex-wrap items-center justify-between gap-2">
              <div className="min-w-0">
                <p className="font-mono text-sm text-fg" dir="ltr">
                  {connection.address}
                </p>
                <p className="text-xs text-muted">
                  <UserText>{connection.adapter}</UserText>
                </p>
                <Badge tone={connection.automatic ? 'warning' : 'success'} className="mt-1">
                  {t(connection.automatic ? 'troubleshoot.pcAddress.automaticShort' : 'troubleshoot.pcAddress.fixedShort')}
                </Badge>
              </div>
              <Button
                variant="outline"
                size="sm"
                loading={busy === connection.adapter}
                disabled={busy !== null && busy !== connection.adapter}
                onClick={() => void change(connection, connection.automatic)}
              >
                {t(connection.automatic ? 'troubleshoot.pcAddress.keep' : 'troubleshoot.pcAddress.auto')}
              </Button>
            </li>
          ))}
        </ul>
      )}
      <p className="text-xs text-muted">{t('troubleshoot.pcAddress.hintRouter')}</p>
    </section>
  );
}
