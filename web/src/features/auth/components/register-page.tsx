import { zodResolver } from '@hookform/resolvers/zod';
import { useState } from 'react';
import { useForm, type Path } from 'react-hook-form';
import { useTranslation } from 'react-i18next';
import { Link, useNavigate } from 'react-router';
import { z } from 'zod';
import { Button, FormError, FormField, Input, Select, WilayaOptions } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { auth_api, RegisteredNotSignedInError } from '@/lib/auth/auth-api';
import { useAuth } from '@/lib/auth/auth-provider';
import type { RegisterForm } from '@/lib/auth/types';
import { current_language } from '@/lib/i18n';
import { AuthLayout } from './auth-layout';
import type { LoginState } from './login-page';
import { PasswordInput } from './password-input';

const schema = z
  .object({
    name: z.string().trim().min(2, 'validation.required'),
    phone: z.string().trim().min(9, 'validation.phone'),
    email: z.union([z.literal(''), z.email('validation.email')]),
    password: z.string().min(8, 'validation.passwordMin'),
    password_confirmation: z.string(),
    gym_name: z.string().trim().min(2, 'validation.required'),
    wilaya: z.string().min(1, 'validation.required'),
    city: z.string(),
    address: z.string(),
  })
  .refine((v) => v.password === v.password_confirmation, { path: ['password_confirmation'], message: 'validation.passwordMatch' });
type RegisterValues = z.infer<typeof schema>;

const FIELDS: Path<RegisterValues>[] = ['name', 'phone', 'email', 'password', 'password_confirmation', 'gym_name', 'wilaya', 'city', 'address'];

/** The form field a server field error belongs to: "gym.name" is the gym's name, "gym.<field>" that field. */
export function form_field_of(server_field: string): string {
  if (server_field === 'gym.name') return 'gym_name';
  if (server_field.startsWith('gym.')) return server_field.slice(4);
  return server_field;
}

export default function RegisterPage() {
  const { t } = useTranslation();
  const { refresh } = useAuth();
  const navigate = useNavigate();
  const [failure, setFailure] = useState<string | null>(null);
  const form = useForm<RegisterValues>({
    resolver: zodResolver(schema),
    defaultValues: { name: '', phone: '', email: '', password: '', password_confirmation: '', gym_name: '', wilaya: '', city: '', address: '' },
  });
  const { errors, isSubmitting } = form.formState;
  const message = (key?: string) => (key ? t(key) : undefined);

  const submit = form.handleSubmit(async (v) => {
    setFailure(null);
    const body: RegisterForm = {
      name: v.name.trim(),
      phone: v.phone.trim(),
      ...(v.email ? { email: v.email } : {}),
      password: v.password,
      password_confirmation: v.password_confirmation,
      locale: current_language(),
      gym: { name: v.gym_name.trim(), wilaya: v.wilaya, city: v.city.trim(), address: v.address.trim(), phone: v.phone.trim() },
    };
    try {
      const registration = await auth_api.registerGym(body);
      await refresh();
      navigate(`/g/${registration.gym.id}`, { replace: true });
    } catch (error) {
      if (error instanceof RegisteredNotSignedInError) {
        const state: LoginState = { login: body.phone, registered: true };
        navigate('/login', { replace: true, state });
        return;
      }
      let placed = false;
      for (const [field, text] of Object.entries(field_errors(error))) {
        const name = form_field_of(field);
        if (FIELDS.includes(name as Path<RegisterValues>)) {
          form.setError(name as Path<RegisterValues>, { type: 'server', message: text });
          placed = true;
        }
      }
      if (!placed) setFailure((error instanceof Error && error.message) || t('common.error'));
    }
  });

  // Server messages arrive translated; the form's own messages are keys.
  const text = (error?: { message?: string; type?: string }) => (error?.type === 'server' ? error.message : message(error?.message));

  return (
    <AuthLayout title={t('auth.registerTitle')} subtitle={t('auth.registerSubtitle')}>
      <FormError message={failure} />
      <form onSubmit={submit} noValidate className="flex flex-col gap-4">
        <h2 className="text-sm font-semibold uppercase tracking-wide text-muted">{t('auth.yourAccount')}</h2>
        <FormField label={t('auth.fullName')} error={text(errors.name)}>
          <Input autoComplete="name" dir="auto" {...form.register('name')} />
        </FormField>
        <FormField label={t('auth.phone')} error={text(errors.phone)}>
          <Input type="tel" autoComplete="tel" placeholder="0555 12 34 56" dir="ltr" {...form.register('phone')} />
        </FormField>
        <FormField label={`${t('auth.email')} (${t('common.optional')})`} error={text(errors.email)}>
          <Input type="email" autoComplete="email" dir="ltr" {...form.register('email')} />
        </FormField>
        <div className="grid gap-4 sm:grid-cols-2">
          <FormField label={t('auth.password')} error={text(errors.password)}>
            <PasswordInput autoComplete="new-password" {...form.register('password')} />
          </FormField>
          <FormField label={t('auth.confirmPassword')} error={text(errors.password_confirmation)}>
            <PasswordInput autoComplete="new-password" {...form.register('password_confirmation')} />
          </FormField>
        </div>
        <h2 className="mt-2 text-sm font-semibold uppercase tracking-wide text-muted">{t('auth.yourGym')}</h2>
        <FormField label={t('gym.name')} error={text(errors.gym_name)}>
          <Input autoComplete="organization" dir="auto" {...form.register('gym_name')} />
        </FormField>
        <FormField label={t('gym.wilaya')} error={text(errors.wilaya)}>
          <Select {...form.register('wilaya')}>
            <WilayaOptions />
          </Select>
        </FormField>
        <div className="grid gap-4 sm:grid-cols-2">
          <FormField label={t('gym.city')} error={text(errors.city)}>
            <Input autoComplete="address-level2" dir="auto" {...form.register('city')} />
          </FormField>
          <FormField label={t('gym.address')} error={text(errors.address)}>
            <Input autoComplete="street-address" dir="auto" {...form.register('address')} />
          </FormField>
        </div>
        <Button type="submit" size="lg" loading={isSubmitting}>
          {t('auth.createGym')}
        </Button>
      </form>
      <p className="mt-6 text-center text-sm">
        <Link to="/login" className="font-semibold text-fg underline-offset-4 hover:underline">
          {t('auth.haveAccount')}
        </Link>
      </p>
    </AuthLayout>
  );
}
