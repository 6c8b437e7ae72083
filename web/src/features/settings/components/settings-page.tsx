import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/ui';

export default function SettingsPage() {
  const { t } = useTranslation();
  return <PageHeader title={t('nav.settings')} />;
}
