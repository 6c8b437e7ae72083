import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Pencil, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, FormDialog, FormField, Input, Spinner, Switch, UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { currency_sign, format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { delete_drop_in_type, drop_in_types_query, save_drop_in_type, set_drop_in_type_active, type DropInType } from '../api';

const FIELDS = ['name', 'price'] as const;
type Field = (typeof FIELDS)[number];

function failure_toast(error: unknown): void {
  toast.error(<UserText>{error_text(error)}</UserText>);
}

function use_refresh_types() {
  const { gymId } = useGym();
  const client = useQueryClient();
  return () => client.invalidateQueries({ queryKey: ['drop-in-types', gymId] });
}

function TypeDialog({ type, onClose }: { type: DropInType | null; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const refresh = use_refresh_types();
  const [name, setName] = useState(type?.name ?? '');
  const [price, setPrice] = useState(type ? String(type.price) : '');
  const [errors, setErrors] = useState<Partial<Record<Field, string>>>({});
  const save = useMutation({
    mutationFn: () => save_drop_in_type(gymId, type?.id ?? null, { name: name.trim(), price: Number(price) }),
    onSuccess: () => {
      toast.success(t('common.saved'));
      void refresh();
      onClose();
    },
    onError: (error) => {
      const placed: Partial<Record<Field, string>> = {};
      for (const [key, message] of Object.entries(field_errors(error))) {
        const field = FIELDS.find((f) => f === key);
        if (field) placed[field] = message;
      }
      if (Object.keys(placed).length === 0) failure_toast(error);
      setErrors(placed);
    },
  });
  const amount = Number(price);
  const ready = name.trim() !== '' && price.trim() !== '' && Number.isFinite(amount) && amount >= 0;
  return (
    <FormDialog
      formId="drop-in-type"
      title={type ? t('dropIns.types.edit') : t('dropIns.types.add')}
      busy={save.isPending}
      canSave={ready}
      onClose={onClose}
      onSubmit={() => {
        if (ready && !save.isPending) save.mutate();
      }}
    >
      <FormField label={t('dropIns.types.name')} error={errors.name}>
        <Input autoFocus dir="auto" placeholder={t('dropIns.types.namePlaceholder')} value={name} onChange={(e) => setName(e.target.value)} />
      </FormField>
      <FormField label={t('terms.price', { currency: currency_sign(currency) })} error={errors.price}>
        <Input type="number" inputMode="numeric" dir="ltr" min={0} step={50} value={price} onChange={(e) => setPrice(e.target.value)} />
      </FormField>
    </FormDialog>
  );
}

function TypeRow({ type, onEdit }: { type: DropInType; onEdit(): void }) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const refresh = use_refresh_types();
  const toggle = useMutation({
    mutationFn: () => set_drop_in_type_active(gymId, type.id, !type.is_active),
    onSuccess: refresh,
    onError: failure_toast,
  });
  const removal = useMutation({
    mutationFn: () => delete_drop_in_type(gymId, type.id),
    onSuccess: () => {
      toast.success(t('common.deleted'));
      return refresh();
    },
    onError: failure_toast,
  });

  async function remove() {
    if (await ask_confirm({ message: t('dropIns.types.deleteConfirm'), confirm_label: t('common.delete'), danger: true })) removal.mutate();
  }

  return (
    <li className="flex flex-wrap items-center gap-3 px-5 py-3">
      <div className="min-w-0 flex-1">
        <UserText className="font-semibold text-fg">{type.name}</UserText>
        <p className="text-sm text-muted">{format_money(type.price, currency)}</p>
      </div>
      <Switch checked={type.is_active} disabled={toggle.isPending} onCheckedChange={() => toggle.mutate()} label={t('dropIns.types.available')} />
      <Button variant="ghost" size="icon" aria-label={t('common.edit')} title={t('common.edit')} onClick={onEdit}>
        <Pencil className="size-4" aria-hidden />
      </Button>
      <Button variant="ghost" size="icon" aria-label={t('common.delete')} title={t('common.delete')} loading={removal.isPending} onClick={() => void remove()}>
        {!removal.isPending && <Trash2 className="size-4 text-danger" aria-hidden />}
      </Button>
    </li>
  );
}

/** The kinds of session the desk can sell, with their prices. */
export function SessionTypesCard() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const types = useQuery(drop_in_types_query(gymId));
  const [editing, setEditing] = useState<DropInType | 'new' | null>(null);
  const list = types.data ?? [];
  return (
    <Card role="region" className="mt-6" aria-labelledby="drop-in-types-title">
      <div className="flex items-start justify-between gap-3 border-b border-line px-5 py-4">
        <div className="min-w-0">
          <h2 id="drop-in-types-title" className="text-base font-semibold text-fg">
            {t('dropIns.types.title')}
          </h2>
          <p className="mt-0.5 text-sm text-muted">{t('dropIns.types.hint')}</p>
        </div>
        <Button variant="outline" size="sm" onClick={() => setEditing('new')}>
          <Plus className="size-4" aria-hidden />
          {t('dropIns.types.add')}
        </Button>
      </div>
      {types.isPending && (
        <div className="flex justify-center p-4">
          <Spinner />
        </div>
      )}
      {types.isError && (
        <div className="flex items-center gap-3 px-5 py-3 text-sm text-danger">
          <UserText>{error_text(types.error)}</UserText>
          <Button variant="outline" size="sm" onClick={() => void types.refetch()}>
            {t('common.retry')}
          </Button>
        </div>
      )}
      {types.isSuccess && list.length === 0 && (
        <div className="px-5 py-6 text-center">
          <p className="font-semibold text-fg">{t('dropIns.noTypes')}</p>
          <p className="mt-1 text-sm text-muted">{t('dropIns.noTypesManage')}</p>
        </div>
      )}
      {list.length > 0 && (
        <ul className="divide-y divide-line">
          {list.map((type) => (
            <TypeRow key={type.id} type={type} onEdit={() => setEditing(type)} />
          ))}
        </ul>
      )}
      {editing && <TypeDialog type={editing === 'new' ? null : editing} onClose={() => setEditing(null)} />}
    </Card>
  );
}
