import { Building2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { Button, EmptyState } from '@/components/ui';
import { useAuth } from '@/lib/auth/auth-provider';
import { error_text } from '@/lib/errors';

export default function NoGymPage() {
  const { t } = useTranslation();
  const { logout } = useAuth();
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);

  async function sign_out() {
    setBusy(true);
    try {
      if (await logout()) navigate('/login', { replace: true });
    } catch (error) {
      toast.error(t('common.error'), { description: error_text(error) });
    } finally {
      setBusy(false);
    }
  }

  return (
    <EmptyState
      className="min-h-screen"
      icon={Building2}
      title={t('auth.noGymTitle')}
      description={t('auth.noGymBody')}
      action={
        <Button variant="outline" loading={busy} onClick={() => void sign_out()}>
          {t('auth.logout')}
        </Button>
      }
    />
  );
}
