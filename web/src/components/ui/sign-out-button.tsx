import { LogOut } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useSignOut } from '@/lib/auth/sign-out';
import { Button, type ButtonProps } from './button';

/** "Sign out" for pages outside the gym layout, so that none of them is a dead end. */
export function SignOutButton({ variant = 'outline', size = 'sm', ...rest }: Omit<ButtonProps, 'onClick' | 'loading'>) {
  const { t } = useTranslation();
  const { sign_out, busy } = useSignOut();
  return (
    <Button variant={variant} size={size} loading={busy} onClick={() => void sign_out()} {...rest}>
      {!busy && <LogOut className="size-4 rtl:-scale-x-100" aria-hidden />}
      {t('auth.logout')}
    </Button>
  );
}
