import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/ui';

export default function PlansPage() {
  const { t } = useTranslation();
  return <PageHeader title={t('plans.title')} />;
}
