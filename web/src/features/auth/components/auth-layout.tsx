import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { LanguageSwitch } from '@/components/ui/language-switch';
import { ThemeSwitch } from '@/components/ui/theme-switch';
import logo from '@/assets/logo.svg';

/** The frame of the sign-in and registration pages: the product panel beside the form. */
export function AuthLayout({ title, subtitle, children }: { title: string; subtitle?: string; children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="flex min-h-screen bg-bg">
      <aside className="hidden w-[44%] flex-col justify-between bg-[#0b0b0b] p-10 text-white lg:flex">
        <img src={logo} alt="Tarvo" className="size-11" />
        <div>
          <h2 className="text-4xl font-extrabold leading-tight">
            {t('auth.heroTop')} <span className="text-primary">{t('auth.heroAccent')}</span> {t('auth.heroBottom')}
          </h2>
          <p className="mt-5 max-w-md text-base text-white/70">{t('auth.heroBody')}</p>
          <p className="mt-6 max-w-md text-sm text-white/60">{t('auth.heroPoints')}</p>
        </div>
        <p className="text-xs text-white/60">{t('auth.madeFor')}</p>
      </aside>
      <main className="flex flex-1 flex-col">
        <div className="flex justify-end gap-1 p-4">
          <LanguageSwitch persist={false} />
          <ThemeSwitch />
        </div>
        <div className="flex flex-1 items-start justify-center px-6 pb-12 pt-4 sm:items-center">
          <div className="w-full max-w-md">
            <h1 className="text-2xl font-bold text-fg">{title}</h1>
            {subtitle && <p className="mt-1 text-sm text-muted">{subtitle}</p>}
            <div className="mt-6">{children}</div>
          </div>
        </div>
      </main>
    </div>
  );
}
