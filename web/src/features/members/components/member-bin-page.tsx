import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/ui';

export default function MemberBinPage() {
  const { t } = useTranslation();
  return <PageHeader title={t('bin.title')} />;
}
