import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Camera, Plus, Trash2 } from 'lucide-react';
import { useId, useMemo, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, Card, CardBody, CardHeader, Input, Select, Spinner, UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { shrink_image } from '@/lib/images';
import { take_picked_file, use_object_url } from '@/lib/picked-file';
import {
  EQUIPMENT_STATUSES,
  add_equipment,
  delete_equipment,
  equipment_query,
  replace_equipment_photo,
  set_equipment_status,
  type Equipment,
  type EquipmentStatus,
} from '../api';
import { DEFAULT_CATEGORY, equipment_quantity } from '../profile-form';

const EQUIPMENT_PHOTO_SIDE = 1600;

function AddLine({ categories }: { categories: string[] }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const list_id = useId();
  const [photo, setPhoto] = useState<File | null>(null);
  const [name, setName] = useState('');
  const [category, setCategory] = useState('');
  const [quantity, setQuantity] = useState('1');
  const preview = use_object_url(photo);

  const add = useMutation({
    mutationFn: (image: File) =>
      add_equipment(gymId, { name: name.trim(), category: category.trim() || DEFAULT_CATEGORY, quantity: equipment_quantity(quantity), image }),
    onSuccess: () => {
      setPhoto(null);
      setName('');
      setQuantity('1');
      void client.invalidateQueries({ queryKey: ['equipment', gymId] });
    },
    onError: (error) => toast.error(<UserText>{field_errors(error).image ?? error_text(error)}</UserText>),
  });

  function submit(event: FormEvent) {
    event.preventDefault();
    if (add.isPending || !name.trim()) return;
    if (!photo) {
      toast.error(t('gymProfile.photoRequired'));
      return;
    }
    add.mutate(photo);
  }

  async function pick(input: HTMLInputElement) {
    const file = take_picked_file(input);
    if (file) setPhoto(await shrink_image(file, EQUIPMENT_PHOTO_SIDE));
  }

  return (
    <form noValidate onSubmit={submit} className="flex flex-wrap items-center gap-2">
      <label
        title={t('gymProfile.photoRequired')}
        className="flex size-10 shrink-0 cursor-pointer items-center justify-center overflow-hidden rounded-lg border border-dashed border-line bg-subtle text-muted"
      >
        {preview ? <img src={preview} alt="" className="size-full object-cover" /> : <Camera className="size-4" aria-hidden />}
        <input type="file" accept="image/*" className="sr-only" aria-label={t('gymProfile.equipmentPhoto')} onChange={(event) => void pick(event.currentTarget)} />
      </label>
      <Input
        className="min-w-40 flex-1"
        aria-label={t('gymProfile.equipmentName')}
        placeholder={t('gymProfile.equipmentName')}
        value={name}
        onChange={(event) => setName(event.target.value)}
      />
      <Input
        className="w-36"
        list={list_id}
        aria-label={t('gymProfile.category')}
        placeholder={t('gymProfile.category')}
        value={category}
        onChange={(event) => setCategory(event.target.value)}
      />
      <datalist id={list_id}>
        {categories.map((item) => (
          <option key={item} value={item} />
        ))}
      </datalist>
      <Input type="number" min={1} className="w-20" aria-label={t('stock.quantity')} value={quantity} onChange={(event) => setQuantity(event.target.value)} />
      <Button type="submit" loading={add.isPending}>
        <Plus className="size-4" aria-hidden />
        {t('weight.add')}
      </Button>
    </form>
  );
}

function ItemRow({ item }: { item: Equipment }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const done = {
    onSuccess: () => void client.invalidateQueries({ queryKey: ['equipment', gymId] }),
    onError: (error: unknown) => toast.error(<UserText>{error_text(error)}</UserText>),
  };
  const photo = useMutation({ mutationFn: (image: File) => replace_equipment_photo(gymId, item.id, image), ...done });
  const status = useMutation({ mutationFn: (next: EquipmentStatus) => set_equipment_status(gymId, item.id, next), ...done });
  const remove = useMutation({ mutationFn: () => delete_equipment(gymId, item.id), ...done });
  const photo_title = item.image ? t('gymProfile.changePhoto') : t('gymProfile.missingPhoto');

  async function pick(input: HTMLInputElement) {
    const file = take_picked_file(input);
    if (file) photo.mutate(await shrink_image(file, EQUIPMENT_PHOTO_SIDE));
  }

  return (
    <li className="flex flex-wrap items-center gap-3 py-2">
      <label
        title={photo_title}
        className="flex size-12 shrink-0 cursor-pointer items-center justify-center overflow-hidden rounded-lg border border-line bg-subtle text-muted"
      >
        {photo.isPending ? <Spinner /> : item.image ? <img src={item.image} alt="" className="size-full object-cover" /> : <Camera className="size-4" aria-hidden />}
        <input type="file" accept="image/*" className="sr-only" aria-label={photo_title} onChange={(event) => void pick(event.currentTarget)} />
      </label>
      <div className="min-w-32 flex-1">
        <p className="flex items-center gap-2 text-sm font-semibold text-fg">
          <UserText truncate>{item.name}</UserText>
          <span className="shrink-0 text-muted" dir="ltr">
            × {item.quantity}
          </span>
          {item.status !== 'available' && <Badge tone={item.status === 'maintenance' ? 'warning' : 'danger'}>!</Badge>}
        </p>
        <p className="truncate text-xs text-muted">{item.image ? <UserText>{item.category}</UserText> : t('gymProfile.missingPhoto')}</p>
      </div>
      <Select
        className="w-36 shrink-0"
        aria-label={item.name}
        value={item.status}
        disabled={status.isPending}
        onChange={(event) => status.mutate(event.target.value as EquipmentStatus)}
      >
        {EQUIPMENT_STATUSES.map((value) => (
          <option key={value} value={value}>
            {t(`equipmentStatus.${value}`)}
          </option>
        ))}
      </Select>
      <Button variant="ghost" size="icon" aria-label={t('common.delete')} loading={remove.isPending} onClick={() => remove.mutate()}>
        <Trash2 className="size-4 text-danger" aria-hidden />
      </Button>
    </li>
  );
}

/** The equipment listed on the gym's page in the app: the add line and the items. */
export function EquipmentCard() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const equipment = useQuery(equipment_query(gymId));
  const items = useMemo(() => equipment.data ?? [], [equipment.data]);
  const categories = useMemo(() => [...new Set(items.map((item) => item.category).filter(Boolean))].sort(), [items]);

  return (
    <Card>
      <CardHeader title={t('gymProfile.equipment')} description={t('gymProfile.equipmentHint')} />
      <CardBody className="flex flex-col gap-3">
        <AddLine categories={categories} />
        {equipment.isPending ? (
          <Spinner />
        ) : items.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted">{t('gymProfile.noEquipment')}</p>
        ) : (
          <ul className="divide-y divide-line">
            {items.map((item) => (
              <ItemRow key={item.id} item={item} />
            ))}
          </ul>
        )}
      </CardBody>
    </Card>
  );
}
