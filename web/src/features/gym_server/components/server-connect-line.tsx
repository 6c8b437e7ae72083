import { UserSentence } from '@/components/ui/user-sentence';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { is_desktop } from '@/lib/desktop/shell';
import { is_hosted_server, is_local_server, server_origin } from '@/lib/server-origin';
import { origin_without_scheme } from '../address';
import { ServerConnectDialog } from './lazy';

/** Under the sign-in form in the shell: which server this PC uses, and a way to change it. */
export function ServerConnectLine() {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  if (!is_desktop) return null;
  // The page's own names for the hosted service and this PC are in the page's
  // language; a typed address is a text of its own, written left to right.
  const own_name = is_hosted_server ? t('gymServer.connect.hosted') : is_local_server ? t('gymServer.connect.thisPc') : null;
  return (
    <p className="mt-3 text-center text-sm text-muted" data-testid="server-connect-line">
      {own_name !== null ? (
        t('gymServer.connect.current', { server: own_name })
      ) : (
        <UserSentence text={([mark]) => t('gymServer.connect.current', { server: mark })} values={[origin_without_scheme(server_origin)]} dir="ltr" />
      )}{' '}
      <button type="button" className="font-semibold text-fg underline-offset-4 hover:underline" onClick={() => setOpen(true)}>
        {t('gymServer.connect.change')}
      </button>
      {open && <ServerConnectDialog open={open} onOpenChange={setOpen} />}
    </p>
  );
}
