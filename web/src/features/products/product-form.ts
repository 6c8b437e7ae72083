/**
 * The product dialog's form: its starting values, how its texts are read
 * (by the unit rules), when it may be saved and the multipart body it sends.
 */
import { MAX_GRAMS, parse_quantity, quantity_input } from '@/lib/shop/units';
import type { Product, ProductUnit } from '@/lib/shop/types';

export const MAX_PRESETS = 6;

export type ProductFormValues = {
  name: string;
  sku: string;
  category: string;
  unit: ProductUnit;
  presets: string;
  price: string;
  cost: string;
  track: boolean;
  stock: string;
  lowAt: string;
  expiresOn: string;
  description: string;
  visible: boolean;
};

export function initial_form(product: Product | null | undefined, initialCode = ''): ProductFormValues {
  const unit: ProductUnit = product?.unit === 'kg' ? 'kg' : 'piece';
  const weighed = unit === 'kg';
  return {
    name: product?.name ?? '',
    sku: product?.sku ?? initialCode,
    category: product?.category ?? 'supplements',
    unit,
    presets: (product?.weight_presets ?? []).join(', '),
    price: product ? String(product.price) : '',
    cost: product?.cost_price !== null && product?.cost_price !== undefined ? String(product.cost_price) : '',
    track: product ? product.stock !== null && product.stock !== undefined : true,
    stock: quantity_input(product?.stock, weighed),
    lowAt: quantity_input(product?.low_stock_at, weighed),
    expiresOn: product?.expires_on ?? '',
    description: product?.description ?? '',
    visible: product ? product.is_active : true,
  };
}

/** The saved product's stock was counted: a unit change means counting again. */
export function had_stock(product: Product | null | undefined): boolean {
  return Boolean(product) && product!.stock !== null && product!.stock !== undefined;
}

/**
 * The form after the unit changed. For a product whose stock is counted the
 * stock and alert no longer mean the same quantity: they are cleared (and
 * come back as they were when the saved unit is chosen again).
 */
export function change_unit(values: ProductFormValues, unit: ProductUnit, product: Product | null | undefined): ProductFormValues {
  if (unit === values.unit) return values;
  if (!had_stock(product)) return { ...values, unit };
  const saved_unit: ProductUnit = product!.unit === 'kg' ? 'kg' : 'piece';
  if (unit === saved_unit) {
    const back = initial_form(product);
    return { ...values, unit, stock: back.stock, lowAt: back.lowAt };
  }
  return { ...values, unit, stock: '', lowAt: '' };
}

/** The unit changed on a counted product and no new stock was typed yet. */
export function awaits_recount(values: ProductFormValues, product: Product | null | undefined): boolean {
  if (!values.track || !had_stock(product)) return false;
  const saved_unit: ProductUnit = product!.unit === 'kg' ? 'kg' : 'piece';
  return values.unit !== saved_unit && values.stock.trim() === '';
}

/** Quick weights typed as grams: whole, 1..100000, no repeats, ascending, at most 6. */
export function parse_presets(text: string): number[] {
  const seen = new Set<number>();
  for (const part of text.split(/[\s,;]+/)) {
    if (!part) continue;
    const value = Number(part);
    if (Number.isInteger(value) && value >= 1 && value <= MAX_GRAMS) seen.add(value);
  }
  return [...seen].sort((a, b) => a - b).slice(0, MAX_PRESETS);
}

/** A stock or alert text in the unit's quantity; null when it isn't a quantity ≥ 0. */
function read_amount(text: string, weighed: boolean): number | null {
  const value = parse_quantity(text, weighed);
  return value !== null && Number.isFinite(value) && value >= 0 ? value : null;
}

export type FormQuantities = {
  /** null when the stock isn't counted. */
  stock: number | null;
  lowAt: number | null;
  stockInvalid: boolean;
  lowAtInvalid: boolean;
};

/** The stock (empty reads as 0) and the alert (empty is none), read by the unit rules. */
export function form_quantities(values: ProductFormValues): FormQuantities {
  if (!values.track) return { stock: null, lowAt: null, stockInvalid: false, lowAtInvalid: false };
  const weighed = values.unit === 'kg';
  const stock = read_amount(values.stock.trim() === '' ? '0' : values.stock, weighed);
  const low_empty = values.lowAt.trim() === '';
  const lowAt = low_empty ? null : read_amount(values.lowAt, weighed);
  return { stock, lowAt, stockInvalid: stock === null, lowAtInvalid: !low_empty && lowAt === null };
}

function read_price(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text.trim().replace(',', '.'));
  return Number.isFinite(value) && value >= 0 ? value : null;
}

export function can_save(values: ProductFormValues, product: Product | null | undefined): boolean {
  if (!values.name.trim() || read_price(values.price) === null) return false;
  if (values.cost.trim() !== '' && read_price(values.cost) === null) return false;
  const quantities = form_quantities(values);
  if (quantities.stockInvalid || quantities.lowAtInvalid) return false;
  return !awaits_recount(values, product);
}

/** Margin in whole percent, when a cost is set and the price is above 0. */
export function margin_percent(price: number | null | undefined, cost: number | null | undefined): number | null {
  if (price === null || price === undefined || cost === null || cost === undefined || !(price > 0)) return null;
  return Math.round(((price - cost) / price) * 100);
}

export type ProductBody = {
  name: string;
  sku: string | null;
  category: string;
  unit: ProductUnit;
  weight_presets: number[];
  price: number;
  cost_price: number | null;
  stock: number | null;
  low_stock_at: number | null;
  expires_on: string | null;
  description: string | null;
  is_active: boolean;
};

/** What the form saves; call only when `can_save`. */
export function product_body(values: ProductFormValues): ProductBody {
  const quantities = form_quantities(values);
  return {
    name: values.name.trim(),
    sku: values.sku.trim() || null,
    category: values.category,
    unit: values.unit,
    weight_presets: values.unit === 'kg' ? parse_presets(values.presets) : [],
    price: read_price(values.price) ?? 0,
    cost_price: read_price(values.cost),
    stock: quantities.stock,
    low_stock_at: quantities.lowAt,
    expires_on: values.expiresOn || null,
    description: values.description.trim() || null,
    is_active: values.visible,
  };
}

const text_of = (value: string | number | null) => (value === null ? '' : String(value));

/**
 * The multipart body: empty texts for nulls, one `weight_presets[i]` per quick
 * weight (or one empty `weight_presets`), "1"/"0" for the visibility, the
 * new photo when one was picked and `remove_image` when it was removed.
 */
export function product_form_data(body: ProductBody, options: { image?: File | null; removeImage?: boolean } = {}): FormData {
  const form = new FormData();
  form.append('name', body.name);
  form.append('category', body.category);
  form.append('unit', body.unit);
  if (body.weight_presets.length) body.weight_presets.forEach((grams, index) => form.append(`weight_presets[${index}]`, String(grams)));
  else form.append('weight_presets', '');
  form.append('price', String(body.price));
  form.append('stock', text_of(body.stock));
  form.append('description', text_of(body.description));
  form.append('is_active', body.is_active ? '1' : '0');
  form.append('sku', text_of(body.sku));
  form.append('cost_price', text_of(body.cost_price));
  form.append('low_stock_at', text_of(body.low_stock_at));
  form.append('expires_on', text_of(body.expires_on));
  if (options.image) form.append('image', options.image);
  if (options.removeImage) form.append('remove_image', '1');
  return form;
}

/** Server field names onto the form's fields. */
export function form_field_errors(errors: Record<string, string>): Record<string, string> {
  const result: Record<string, string> = {};
  for (const [field, message] of Object.entries(errors)) {
    const key = field.startsWith('weight_presets') ? 'weight_presets' : field;
    result[key] ??= message;
  }
  return result;
}
