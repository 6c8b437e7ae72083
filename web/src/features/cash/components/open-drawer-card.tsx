import { useMutation, useQueryClient } from '@tanstack/react-query';
import { LockKeyhole } from 'lucide-react';
import { useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, CardBody, FormField, Input, UserText } from '@/components/ui';
import { new_uuid } from '@/lib/device-id';
import { error_text } from '@/lib/errors';
import { currency_sign } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { cash_query, open_cash } from '../api';
import { DrawerState } from './drawer-state';

/** The closed drawer: the float typed in the morning opens it (an empty float is 0). */
export function OpenDrawerCard() {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const [float, setFloat] = useState('');
  // One key until the drawer is open: trying again after a time-out never opens it twice.
  const key = useRef(new_uuid());

  const open = useMutation({
    mutationFn: (opening_float: number) => open_cash(gymId, opening_float, key.current),
    onSuccess: (session) => {
      key.current = new_uuid();
      client.setQueryData(cash_query(gymId).queryKey, session);
      toast.success(t('cash.opened'));
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  function submit(event: FormEvent) {
    event.preventDefault();
    open.mutate(Number(float.trim() || 0) || 0);
  }

  return (
    <Card>
      <CardBody>
        <form className="flex flex-col gap-4" onSubmit={submit}>
          <DrawerState icon={LockKeyhole} open={false} title={t('cash.isClosed')}>
            {t('cash.openHint')}
          </DrawerState>
          <FormField label={t('cash.float', { currency: currency_sign(currency) })} hint={t('cash.floatHint')} className="max-w-xs">
            <Input type="number" inputMode="decimal" min={0} step="any" placeholder="0" value={float} onChange={(e) => setFloat(e.target.value)} />
          </FormField>
          <div>
            <Button type="submit" loading={open.isPending}>
              {t('cash.open')}
            </Button>
          </div>
        </form>
      </CardBody>
    </Card>
  );
}
