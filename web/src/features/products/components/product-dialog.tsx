import { useMutation, useQueryClient } from '@tanstack/react-query';
import { ImagePlus, Trash2, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, FormDialog, FormField, Input, Select, Switch, TextArea, UserText } from '@/components/ui';
import { use_keyboard_burst } from '@/lib/reader';
import { api } from '@/lib/api/client';
import { field_errors } from '@/lib/api/error';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { shrink_image } from '@/lib/images';
import type { Product, ProductUnit } from '@/lib/shop/types';
import { CATEGORIES, category_label } from '@/lib/products/catalog';
import {
  awaits_recount,
  can_save,
  change_unit,
  form_field_errors,
  form_quantities,
  had_stock,
  initial_form,
  margin_percent,
  product_body,
  product_form_data,
  type ProductFormValues,
} from '../product-form';
import { ProductImage } from '@/components/products/shared-b';

export type ProductDialogProps = {
  open: boolean;
  onOpenChange?(open: boolean): void;
  /** The product to edit; none for a new one. */
  product?: Product | null;
  /** The code a new product starts with (a scanned barcode nobody knew). */
  initialCode?: string;
  /** The dialog closed: with the saved product, or null when nothing was saved. */
  onClose(saved: Product | null): void;
};

const FIELDS = [
  'name',
  'sku',
  'category',
  'unit',
  'weight_presets',
  'price',
  'cost_price',
  'stock',
  'low_stock_at',
  'expires_on',
  'description',
  'is_active',
  'image',
] as const;

/** Creates a product or edits one: its photo, prices, stock counting and visibility. */
export function ProductDialog(props: ProductDialogProps) {
  if (!props.open) return null;
  return <ProductForm key={props.product?.id ?? 'new'} {...props} />;
}

function ProductForm({ onOpenChange, product = null, initialCode = '', onClose }: ProductDialogProps) {
  const { t } = useTranslation();
  const { gymId, currency } = useGym();
  const client = useQueryClient();
  const idempotency = use_idempotency_key();
  const [values, setValues] = useState<ProductFormValues>(() => initial_form(product, initialCode));
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [image, setImage] = useState<File | null>(null);
  const [preview, setPreview] = useState<string | null>(null);
  const [removed, setRemoved] = useState(false);

  const weighed = values.unit === 'kg';
  const quantities = form_quantities(values);
  const recount = awaits_recount(values, product);
  const saveable = can_save(values, product);
  const shown_image = preview ?? (removed ? null : (product?.image ?? null));

  // A barcode scanned while the dialog shows becomes the product's code.
  use_keyboard_burst((code) => set('sku', code.trim()), true, { inDialog: true });

  useEffect(() => () => void (preview && URL.revokeObjectURL(preview)), [preview]);

  function set<K extends keyof ProductFormValues>(key: K, value: ProductFormValues[K]) {
    setValues((current) => ({ ...current, [key]: value }));
  }

  function close(saved: Product | null) {
    onOpenChange?.(false);
    onClose(saved);
  }

  async function pick(file: File | undefined) {
    if (!file) return;
    const small = await shrink_image(file, 1200);
    setImage(small);
    setPreview(URL.createObjectURL(small));
    setErrors(({ image: _dropped, ...rest }) => rest);
  }

  function remove_photo() {
    setImage(null);
    setPreview(null);
    setRemoved(true);
  }

  const save = useMutation({
    mutationFn: () => {
      const body = product_form_data(product_body(values), { image, removeImage: Boolean(product) && removed && !image });
      const path = product ? `/gyms/${gymId}/shop/products/${product.id}/update` : `/gyms/${gymId}/shop/products`;
      return api.post<Product>(path, body, { idempotencyKey: idempotency.key() });
    },
    onSuccess: (saved) => {
      idempotency.renew();
      toast.success(t('common.saved'));
      void client.invalidateQueries({ queryKey: ['shop-products', gymId] });
      close(saved);
    },
    onError: (error) => {
      const mapped = form_field_errors(field_errors(error));
      const known = Object.fromEntries(Object.entries(mapped).filter(([key]) => (FIELDS as readonly string[]).includes(key)));
      if (Object.keys(known).length) setErrors(known);
      else toast.error(<UserText>{error_text(error)}</UserText>);
    },
  });

  const remove = useMutation({
    mutationFn: () => api.delete(`/gyms/${gymId}/shop/products/${product!.id}`),
    onSuccess: () => {
      toast.success(t('common.deleted'));
      void client.invalidateQueries({ queryKey: ['shop-products', gymId] });
      close(null);
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  async function ask_delete() {
    if (!product) return;
    const yes = await ask_confirm({ message: t('shop.deleteConfirm', { name: product.name }), confirm_label: t('common.delete'), danger: true });
    if (yes) remove.mutate();
  }

  function submit() {
    if (!saveable || save.isPending) return;
    setErrors({});
    save.mutate();
  }

  const price = values.price.trim() === '' ? null : Number(values.price.replace(',', '.'));
  const cost = values.cost.trim() === '' ? null : Number(values.cost.replace(',', '.'));
  const margin = Number.isFinite(price) && Number.isFinite(cost) ? margin_percent(price, cost) : null;
  const cost_hint =
    margin !== null ? t(weighed ? 'weight.marginHint' : 'shop.marginHint', { margin, profit: format_money(price! - cost!, currency) }) : t('shop.costHint');
  const kg = ` (${t('units.kg')})`;
  const stock_label = (had_stock(product) ? t('shop.stockNow') : t('shop.initialStock')) + (weighed ? kg : '');
  const categories = CATEGORIES.includes(values.category as (typeof CATEGORIES)[number]) ? CATEGORIES : [...CATEGORIES, values.category];

  return (
    <FormDialog
      formId="product-dialog"
      title={product ? t('shop.editProduct') : t('shop.newProduct')}
      size="lg"
      busy={save.isPending}
      canSave={saveable && !remove.isPending}
      onClose={() => close(null)}
      onSubmit={submit}
    >
      <div className="flex flex-col gap-2">
        <div className="flex items-center gap-3">
          {shown_image ? (
            <img src={shown_image} alt="" className="size-20 rounded-xl object-cover" />
          ) : (
            <ProductImage product={{ image: null, category: values.category, name: values.name }} className="size-20 rounded-xl" />
          )}
          <div className="flex flex-wrap gap-2">
            <label className="inline-flex h-8 cursor-pointer items-center gap-1.5 rounded-lg border border-line px-3 text-sm font-semibold hover:bg-subtle">
              <ImagePlus className="size-4" aria-hidden />
              {shown_image ? t('members.changePhoto') : t('shop.addPhoto')}
              <input
                type="file"
                accept="image/*"
                className="sr-only"
                onChange={(event) => {
                  void pick(event.target.files?.[0]);
                  event.target.value = '';
                }}
              />
            </label>
            {shown_image && (
              <Button variant="ghost" size="sm" onClick={remove_photo}>
                <X className="size-4" aria-hidden />
                {t('shop.removePhoto')}
              </Button>
            )}
          </div>
        </div>
        {errors.image && (
          <p className="text-xs text-danger" role="alert">
            <UserText>{errors.image}</UserText>
          </p>
        )}
      </div>

      <FormField label={t('shop.productName')} error={errors.name}>
        <Input value={values.name} maxLength={120} autoFocus placeholder={t('shop.productNamePlaceholder')} onChange={(e) => set('name', e.target.value)} />
      </FormField>

      <div className="grid gap-4 sm:grid-cols-2">
        <FormField label={t('weight.soldBy')} error={errors.unit} hint={weighed ? t('weight.soldByKgHint') : undefined}>
          <Select value={values.unit} onChange={(e) => setValues((current) => change_unit(current, e.target.value as ProductUnit, product))}>
            <option value="piece">{t('weight.units.piece')}</option>
            <option value="kg">{t('weight.units.kg')}</option>
          </Select>
        </FormField>
        <FormField label={t('shop.category')} error={errors.category}>
          <Select value={values.category} onChange={(e) => set('category', e.target.value)}>
            {categories.map((category) => (
              <option key={category} value={category}>
                {category_label(t, category)}
              </option>
            ))}
          </Select>
        </FormField>
      </div>

      <FormField label={t('shop.code')} error={errors.sku} hint={t('shop.codeHint')}>
        <Input value={values.sku} maxLength={64} dir="ltr" onChange={(e) => set('sku', e.target.value)} />
      </FormField>

      <div className="grid gap-4 sm:grid-cols-2">
        <FormField label={weighed ? t('weight.pricePerKg') : t('shop.price')} error={errors.price}>
          <Input type="number" min={0} step="any" inputMode="decimal" value={values.price} onChange={(e) => set('price', e.target.value)} />
        </FormField>
        <FormField label={weighed ? t('weight.costPerKg') : t('shop.costPrice')} error={errors.cost_price} hint={cost_hint}>
          <Input type="number" min={0} step="any" inputMode="decimal" value={values.cost} onChange={(e) => set('cost', e.target.value)} />
        </FormField>
      </div>

      {weighed && (
        <FormField label={t('weight.presets')} error={errors.weight_presets} hint={t('weight.presetsHint')}>
          <Input value={values.presets} placeholder="250, 500, 1000" dir="ltr" onChange={(e) => set('presets', e.target.value)} />
        </FormField>
      )}

      <Switch checked={values.track} onCheckedChange={(on) => set('track', on)} label={t('shop.trackStock')} description={t('shop.trackStockHint')} />

      {values.track && (
        <div className="grid gap-4 sm:grid-cols-3">
          <FormField label={stock_label} error={errors.stock ?? (recount ? t('weight.recount') : null)} hint={had_stock(product) ? t('shop.stockNowHint') : undefined}>
            <Input
              inputMode="decimal"
              placeholder="0"
              value={values.stock}
              invalid={recount || quantities.stockInvalid || Boolean(errors.stock)}
              onChange={(e) => set('stock', e.target.value)}
            />
          </FormField>
          <FormField label={t('shop.lowStockAt') + (weighed ? kg : '')} error={errors.low_stock_at}>
            <Input
              inputMode="decimal"
              placeholder={weighed ? '1' : '3'}
              value={values.lowAt}
              invalid={quantities.lowAtInvalid || Boolean(errors.low_stock_at)}
              onChange={(e) => set('lowAt', e.target.value)}
            />
          </FormField>
          <FormField label={t('shop.expiresOn')} error={errors.expires_on}>
            <Input type="date" value={values.expiresOn} onChange={(e) => set('expiresOn', e.target.value)} />
          </FormField>
        </div>
      )}

      <FormField label={t('shop.descriptionLabel')} error={errors.description}>
        <TextArea value={values.description} maxLength={2000} onChange={(e) => set('description', e.target.value)} />
      </FormField>

      <Switch checked={values.visible} onCheckedChange={(on) => set('visible', on)} label={t('shop.visible')} description={t('shop.visibleHint')} />

      {product && (
        <div className="border-t border-line pt-4">
          <Button variant="ghost" className="text-danger" loading={remove.isPending} onClick={() => void ask_delete()}>
            <Trash2 className="size-4" aria-hidden />
            {t('common.delete')}
          </Button>
        </div>
      )}
    </FormDialog>
  );
}
