import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm } from 'react-hook-form';
import { useTranslation } from 'react-i18next';
import { Link, useLocation, useNavigate } from 'react-router';
import { z } from 'zod';
import { Button, FormError, FormField, Input } from '@/components/ui';
import { ServerConnectLine } from '@/features/gym_server';
import { field_errors } from '@/lib/api/error';
import { auth_api } from '@/lib/auth/auth-api';
import { useAuth } from '@/lib/auth/auth-provider';
import { is_desktop } from '@/lib/desktop/shell';
import { AuthLayout } from './auth-layout';
import { PasswordInput } from './password-input';

const schema = z.object({
  login: z.string().trim().min(3, 'validation.required'),
  password: z.string().min(1, 'validation.required'),
  remember: z.boolean(),
});
type LoginValues = z.infer<typeof schema>;

/** What other pages hand to the sign-in page through the navigation state. */
export type LoginState = { from?: string; login?: string; registered?: boolean } | null;

export default function LoginPage() {
  const { t } = useTranslation();
  const { refresh } = useAuth();
  const navigate = useNavigate();
  const state = useLocation().state as LoginState;
  const [failure, setFailure] = useState<string | null>(null);
  const form = useForm<LoginValues>({
    resolver: zodResolver(schema),
    defaultValues: { login: state?.login ?? '', password: '', remember: true },
  });
  const { errors, isSubmitting } = form.formState;

  const submit = form.handleSubmit(async (values) => {
    setFailure(null);
    try {
      await auth_api.login(values.login.trim(), values.password, values.remember);
      await refresh();
      navigate(state?.from || '/', { replace: true });
    } catch (error) {
      setFailure(field_errors(error).login || (error instanceof Error && error.message) || t('common.error'));
    }
  });

  return (
    <AuthLayout title={t('auth.welcomeBack')} subtitle={t('auth.loginHint')}>
      {state?.registered && !failure && (
        <div role="status" className="mb-4 rounded-lg border border-success/40 bg-success/10 px-3 py-2 text-sm text-success">
          {t('auth.loginSubtitle')}
        </div>
      )}
      <FormError message={failure} />
      <form onSubmit={submit} noValidate className="flex flex-col gap-4">
        <FormField label={t('auth.phoneOrEmail')} error={errors.login?.message && t(errors.login.message)}>
          <Input autoComplete="username" placeholder="0555 12 34 56" dir="ltr" {...form.register('login')} />
        </FormField>
        <FormField label={t('auth.password')} error={errors.password?.message && t(errors.password.message)}>
          <PasswordInput autoComplete="current-password" {...form.register('password')} />
        </FormField>
        {!is_desktop && (
          <label className="flex items-center gap-2 text-sm text-fg">
            <input type="checkbox" className="size-4 accent-primary" {...form.register('remember')} />
            {t('auth.remember')}
          </label>
        )}
        <Button type="submit" size="lg" loading={isSubmitting}>
          {t('auth.login')}
        </Button>
      </form>
      <p className="mt-6 text-center text-sm text-muted">
        {t('auth.noAccount')}{' '}
        <Link to="/register" className="font-semibold text-fg underline-offset-4 hover:underline">
          {t('auth.registerGym')}
        </Link>
      </p>
      <ServerConnectLine />
      {is_desktop && (
        <p className="mt-3 text-center text-sm">
          <Link to="/troubleshoot" className="text-muted underline-offset-4 hover:text-fg hover:underline">
            {t('troubleshoot.open')}
          </Link>
        </p>
      )}
    </AuthLayout>
  );
}
