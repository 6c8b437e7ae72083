import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/ui';
import { EditorCard } from '@/features/editor';

export default function SettingsPage() {
  const { t } = useTranslation();
  return (
    <div className="flex max-w-3xl flex-col gap-6">
      <PageHeader title={t('nav.settings')} />
      <EditorCard />
    </div>
  );
}
