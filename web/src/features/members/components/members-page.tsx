import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/ui';

export default function MembersPage() {
  const { t } = useTranslation();
  return <PageHeader title={t('members.title')} />;
}
