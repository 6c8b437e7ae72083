import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Pencil, Plus, Trash2, Truck } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, Card, EmptyState, FormDialog, FormField, Input, LoadError, Spinner, Table, Td, TextArea, Th, UserText } from '@/components/ui';
import { api } from '@/lib/api/client';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { suppliers_query, type Supplier } from '../api';

type Editing = { supplier: Supplier | null } | null;

/** The gym's suppliers, to add, rename or delete. */
export function SuppliersTab() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const suppliers = useQuery(suppliers_query(gymId));
  const [editing, setEditing] = useState<Editing>(null);

  const remove = useMutation({
    mutationFn: (supplier: Supplier) => api.delete(`/gyms/${gymId}/shop/suppliers/${supplier.id}`),
    onSuccess: () => void client.invalidateQueries({ queryKey: ['shop-suppliers', gymId] }),
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  async function confirm_delete(supplier: Supplier) {
    const yes = await ask_confirm({ message: t('stock.deleteSupplier', { name: supplier.name }), confirm_label: t('common.delete'), danger: true });
    if (yes) remove.mutate(supplier);
  }

  const new_supplier = (
    <Button onClick={() => setEditing({ supplier: null })}>
      <Plus className="size-4" aria-hidden />
      {t('stock.newSupplier')}
    </Button>
  );

  let body;
  if (suppliers.isPending) {
    body = (
      <div className="flex justify-center py-10" role="status">
        <Spinner />
      </div>
    );
  } else if (suppliers.isError) {
    body = <LoadError error={suppliers.error} onRetry={() => void suppliers.refetch()} />;
  } else if (suppliers.data.length === 0) {
    body = <EmptyState icon={Truck} title={t('stock.noSuppliers')} description={t('stock.noSuppliersHint')} />;
  } else {
    body = (
      <Table>
        <thead>
          <tr>
            <Th>{t('stock.supplier')}</Th>
            <Th>{t('stock.phone')}</Th>
            <Th className="text-end">{t('stock.purchasesCount')}</Th>
            <Th>
              <span className="sr-only">{t('common.edit')}</span>
            </Th>
          </tr>
        </thead>
        <tbody>
          {suppliers.data.map((supplier) => (
            <tr key={supplier.id}>
              <Td>
                <div className="flex flex-col gap-0.5">
                  <UserText className="font-semibold">{supplier.name}</UserText>
                  {supplier.note && <UserText className="text-xs text-muted">{supplier.note}</UserText>}
                </div>
              </Td>
              <Td>{supplier.phone ? <bdi dir="ltr">{supplier.phone}</bdi> : '—'}</Td>
              <Td className="text-end tabular-nums">{supplier.purchases_count ?? 0}</Td>
              <Td>
                <div className="flex justify-end gap-1">
                  <Button
                    variant="ghost"
                    size="icon"
                    onClick={() => setEditing({ supplier })}
                    aria-label={`${t('common.edit')} · ${supplier.name}`}
                    title={t('common.edit')}
                  >
                    <Pencil className="size-4" aria-hidden />
                  </Button>
                  <Button
                    variant="ghost"
                    size="icon"
                    onClick={() => void confirm_delete(supplier)}
                    aria-label={`${t('common.delete')} · ${supplier.name}`}
                    title={t('common.delete')}
                  >
                    <Trash2 className="size-4" aria-hidden />
                  </Button>
                </div>
              </Td>
            </tr>
          ))}
        </tbody>
      </Table>
    );
  }

  return (
    <Card className="p-4">
      <div className="mb-4 flex justify-end">{new_supplier}</div>
      {body}
      {editing && <SupplierDialog supplier={editing.supplier} onClose={() => setEditing(null)} />}
    </Card>
  );
}

/** A supplier's name, phone and note; a new one without `supplier`. */
export function SupplierDialog({ supplier, onClose }: { supplier: Supplier | null; onClose(): void }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [name, setName] = useState(supplier?.name ?? '');
  const [phone, setPhone] = useState(supplier?.phone ?? '');
  const [note, setNote] = useState(supplier?.note ?? '');

  const save = useMutation({
    mutationFn: () => {
      const body = { name: name.trim(), phone: phone.trim() || null, note: note.trim() || null };
      return supplier ? api.put(`/gyms/${gymId}/shop/suppliers/${supplier.id}`, body) : api.post(`/gyms/${gymId}/shop/suppliers`, body);
    },
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: ['shop-suppliers', gymId] });
      onClose();
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  const can_save = name.trim() !== '';
  return (
    <FormDialog
      formId="supplier"
      title={supplier ? <UserText>{supplier.name}</UserText> : t('stock.newSupplier')}
      size="sm"
      busy={save.isPending}
      canSave={can_save}
      onClose={onClose}
      onSubmit={() => can_save && !save.isPending && save.mutate()}
    >
      <FormField label={t('stock.supplier')}>
        <Input autoFocus required value={name} maxLength={120} onChange={(event) => setName(event.target.value)} />
      </FormField>
      <FormField label={`${t('stock.phone')} (${t('common.optional')})`}>
        <Input type="tel" dir="ltr" value={phone} maxLength={32} onChange={(event) => setPhone(event.target.value)} />
      </FormField>
      <FormField label={`${t('shop.note')} (${t('common.optional')})`}>
        <TextArea value={note} maxLength={500} onChange={(event) => setNote(event.target.value)} />
      </FormField>
    </FormDialog>
  );
}
