import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/ui';

export default function GroupsPage() {
  const { t } = useTranslation();
  return <PageHeader title={t('groups.title')} />;
}
