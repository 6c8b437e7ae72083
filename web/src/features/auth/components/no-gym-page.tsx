import { Building2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { EmptyState, SignOutButton } from '@/components/ui';

export default function NoGymPage() {
  const { t } = useTranslation();
  return (
    <main className="min-h-screen bg-bg">
      <EmptyState
        className="min-h-screen"
        heading="h1"
        icon={Building2}
        title={t('auth.noGymTitle')}
        description={t('auth.noGymBody')}
        action={<SignOutButton size="md" />}
      />
    </main>
  );
}
