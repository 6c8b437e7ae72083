import { DownloadCloud } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from '@/components/ui/button';
import { install_update, report_update_failure } from '@/lib/desktop/updates';
import { update_state } from '@/lib/update-state';

/** While the server refuses this program version, the whole window asks for the update. */
export function UpdateGate({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const required = update_state.use((s) => s.required);
  const installing = update_state.use((s) => s.installing);
  if (!required) return <>{children}</>;

  async function install() {
    try {
      if (!(await install_update())) report_update_failure(t('desktop.noUpdateFound'));
    } catch (error) {
      report_update_failure(error);
    }
  }

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-5 p-8 text-center">
      <div className="flex size-16 items-center justify-center rounded-full bg-primary/20">
        <DownloadCloud className="size-8 text-fg" aria-hidden />
      </div>
      <h1 className="text-2xl font-bold">{t('desktop.updateRequiredTitle')}</h1>
      <p className="max-w-md text-muted">{t('desktop.updateRequiredBody')}</p>
      <Button size="lg" loading={installing} onClick={() => void install()}>
        {t('desktop.installUpdate')}
      </Button>
    </main>
  );
}
