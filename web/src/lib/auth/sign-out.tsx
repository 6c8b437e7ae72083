import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { UserText } from '@/components/ui/user-text';
import { error_text } from '../errors';
import { load_toast } from '../toast';
import { useAuth } from './auth-provider';

/**
 * Signs out and opens the sign-in page; a failure is shown in a toast and
 * leaves the user where they are. `busy` is true while it runs.
 */
export function useSignOut(): { sign_out(): Promise<void>; busy: boolean } {
  const { t } = useTranslation();
  const { logout } = useAuth();
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);

  async function sign_out() {
    setBusy(true);
    try {
      if (await logout()) navigate('/login', { replace: true });
    } catch (error) {
      void load_toast().then(
        (toast) => toast.error(t('common.error'), { description: <UserText>{error_text(error)}</UserText> }),
        () => undefined,
      );
    } finally {
      setBusy(false);
    }
  }

  return { sign_out, busy };
}
