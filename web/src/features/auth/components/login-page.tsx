import { useState, type ReactNode } from 'react';
import { useForm, type Resolver } from 'react-hook-form';
import { useTranslation } from 'react-i18next';
import { Link, useLocation, useNavigate } from 'react-router';
import { Button } from '@/components/ui/button';
import { FormError } from '@/components/ui/form-error';
import { FormField } from '@/components/ui/form-field';
import { Input } from '@/components/ui/input';
import { field_errors } from '@/lib/api/error';
import { auth_api } from '@/lib/auth/auth-api';
import { useAuth } from '@/lib/auth/auth-provider';
import { is_desktop } from '@/lib/desktop/shell';
import { error_text } from '@/lib/errors';
import { AuthLayout } from './auth-layout';
import type { LoginValues } from './login-rules';
import { PasswordInput } from './password-input';

// The form's rules, with the validation library, load for the first check
// (the first submit): the sign-in page draws without them.
const resolver: Resolver<LoginValues> = async (values, context, options) => {
  try {
    return (await import('./login-rules')).login_resolver(values, context, options);
  } catch (error) {
    return { values: {}, errors: { login: { type: 'load', message: error_text(error) } } };
  }
};

/** What other pages hand to the sign-in page through the navigation state. */
export type LoginState = { from?: string; login?: string; registered?: boolean } | null;

/** `serverLine`: the line under the form that tells and changes the gym server this program signs in to. */
export default function LoginPage({ serverLine }: { serverLine?: ReactNode }) {
  const { t } = useTranslation();
  const { refresh } = useAuth();
  const navigate = useNavigate();
  const state = useLocation().state as LoginState;
  const [failure, setFailure] = useState<string | null>(null);
  const form = useForm<LoginValues>({
    resolver,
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
      {serverLine}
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
