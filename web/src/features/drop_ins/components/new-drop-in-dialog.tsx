import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Camera, Plus, Trash2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { Button, Dialog, FormError, FormField, Input, Select, Spinner, UserText } from '@/components/ui';
import { open_drop_in_gates } from '@/lib/gates';
import { PhotoDialog } from '@/components/members';
import { field_errors } from '@/lib/api/error';
import { use_idempotency_key } from '@/lib/api/use-idempotency-key';
import { error_text } from '@/lib/errors';
import { format_money } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { read_data_url, shrink_image } from '@/lib/images';
import { drop_in_types_query, record_drop_in, refresh_drop_in_queries, type DropInBody } from '../api';

/** The longest side of a visitor's photo, in pixels. */
const PHOTO_SIDE = 720;
const NAME_MAX = 255;
const FIELDS = ['gym_drop_in_type_id', 'name', 'phone', 'photo'] as const;
type Field = (typeof FIELDS)[number];

export type NewDropInDialogProps = {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** Runs once the dialog has closed, after the usual focus return, so that it can take the focus. */
  onClosed?(): void;
};

/** The server's refusal: the messages of the dialog's fields, or one message for the whole form. */
function split_failure(error: unknown): { fields: Partial<Record<Field, string>>; form: string | null } {
  const fields: Partial<Record<Field, string>> = {};
  for (const [key, message] of Object.entries(field_errors(error))) {
    const field = FIELDS.find((name) => name === key);
    if (field && fields[field] === undefined) fields[field] = message;
  }
  return Object.keys(fields).length > 0 ? { fields, form: null } : { fields, form: error_text(error) };
}

/** Sells one single session: its type, and who took it when they say. */
export function NewDropInDialog({ open, onOpenChange, onClosed }: NewDropInDialogProps) {
  const { t } = useTranslation();
  const { gymId, currency, can } = useGym();
  const client = useQueryClient();
  const navigate = useNavigate();
  const types = useQuery({ ...drop_in_types_query(gymId), enabled: open });
  const idempotency = use_idempotency_key();

  const [picked, setPicked] = useState('');
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [photo, setPhoto] = useState<string | null>(null);
  const [taking_photo, setTakingPhoto] = useState(false);
  const [reading_photo, setReadingPhoto] = useState(false);
  const [errors, setErrors] = useState<ReturnType<typeof split_failure>>({ fields: {}, form: null });

  // Every opening is a new sale: an empty form and a new key. A retry while
  // the dialog stays open keeps the key, so the server records the sale once.
  const { renew } = idempotency;
  useEffect(() => {
    if (!open) return;
    renew();
    setPicked('');
    setName('');
    setPhone('');
    setPhoto(null);
    setErrors({ fields: {}, form: null });
  }, [open, renew]);

  // The closed callback runs after the dialog's own focus return (scheduled
  // when its content goes away), so the focus ends where the callback puts it.
  const was_open = useRef(open);
  const closed_callback = useRef(onClosed);
  closed_callback.current = onClosed;
  useEffect(() => {
    const closed = was_open.current && !open;
    was_open.current = open;
    if (!closed) return;
    const timer = setTimeout(() => closed_callback.current?.(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  const active = (types.data ?? []).filter((type) => type.is_active);
  const chosen = active.find((type) => String(type.id) === picked) ?? active[0] ?? null;

  const record = useMutation({
    mutationFn: (body: DropInBody) => record_drop_in(gymId, body, idempotency.key()),
    onSuccess: () => {
      idempotency.renew();
      void open_drop_in_gates(gymId);
      refresh_drop_in_queries(client, gymId);
      toast.success(t('dropIns.recorded'));
      onOpenChange(false);
    },
    onError: (error) => setErrors(split_failure(error)),
  });
  const busy = record.isPending;

  function submit() {
    if (!chosen || busy || reading_photo) return;
    setErrors({ fields: {}, form: null });
    const body: DropInBody = { gym_drop_in_type_id: chosen.id };
    if (name.trim()) body.name = name.trim();
    if (phone.trim()) body.phone = phone.trim();
    if (photo) body.photo = photo;
    record.mutate(body);
  }

  async function take_photo(file: File) {
    setTakingPhoto(false);
    setReadingPhoto(true);
    try {
      setPhoto(await read_data_url(await shrink_image(file, PHOTO_SIDE)));
    } catch (error) {
      setErrors((current) => ({ ...current, fields: { ...current.fields, photo: error_text(error) } }));
    } finally {
      setReadingPhoto(false);
    }
  }

  async function manage_types() {
    // The sessions page is not shown over a full-screen live screen.
    if (document.fullscreenElement) await document.exitFullscreen().catch(() => undefined);
    onOpenChange(false);
    void navigate(`/g/${gymId}/drop-ins`);
  }

  const price_label = (price: number) => format_money(price, currency);

  let body;
  if (types.isPending) {
    body = (
      <div className="flex justify-center py-6" role="status">
        <Spinner />
      </div>
    );
  } else if (types.isError) {
    body = <FormError message={error_text(types.error)} />;
  } else if (!chosen) {
    body = (
      <div className="flex flex-col items-center gap-2 py-4 text-center">
        <p className="font-semibold text-fg">{t('dropIns.noTypes')}</p>
        <p className="text-sm text-muted">{can('manage_plans') ? t('dropIns.noTypesManage') : t('dropIns.noTypesAsk')}</p>
        {can('manage_plans') && (
          <Button variant="outline" size="sm" onClick={() => void manage_types()}>
            <Plus className="size-4" aria-hidden />
            {t('dropIns.types.add')}
          </Button>
        )}
      </div>
    );
  } else {
    body = (
      <form
        id="new-drop-in"
        noValidate
        className="flex flex-col gap-4"
        onSubmit={(event) => {
          event.preventDefault();
          submit();
        }}
      >
        <FormError message={errors.form} />
        <FormField label={t('dropIns.type')} error={errors.fields.gym_drop_in_type_id}>
          <Select value={String(chosen.id)} onChange={(e) => setPicked(e.target.value)}>
            {active.map((type) => (
              <option key={type.id} value={String(type.id)}>
                {`${type.name} · ${price_label(type.price)}`}
              </option>
            ))}
          </Select>
        </FormField>
        <FormField label={`${t('dropIns.name')} (${t('common.optional')})`} error={errors.fields.name}>
          <Input autoComplete="off" dir="auto" maxLength={NAME_MAX} value={name} onChange={(e) => setName(e.target.value)} />
        </FormField>
        <FormField label={`${t('dropIns.phone')} (${t('common.optional')})`} error={errors.fields.phone}>
          <Input type="tel" dir="ltr" autoComplete="off" value={phone} onChange={(e) => setPhone(e.target.value)} />
        </FormField>
        <div className="flex flex-col gap-1.5">
          {photo ? (
            <div className="flex items-center gap-3">
              <img src={photo} alt={t('dropIns.photo')} className="size-20 rounded-lg object-cover" />
              <Button variant="outline" size="sm" onClick={() => setTakingPhoto(true)}>
                {t('dropIns.changePhoto')}
              </Button>
              <Button variant="ghost" size="icon" aria-label={t('common.remove')} title={t('common.remove')} onClick={() => setPhoto(null)}>
                <Trash2 className="size-4 text-danger" aria-hidden />
              </Button>
            </div>
          ) : (
            <Button variant="outline" className="self-start" loading={reading_photo} onClick={() => setTakingPhoto(true)}>
              {!reading_photo && <Camera className="size-4" aria-hidden />}
              {t('dropIns.addPhoto')}
            </Button>
          )}
          {errors.fields.photo && (
            <p className="text-xs text-danger" role="alert">
              <UserText>{errors.fields.photo}</UserText>
            </p>
          )}
        </div>
      </form>
    );
  }

  return (
    <>
      <Dialog
        open={open}
        onOpenChange={(next) => !(busy && !next) && onOpenChange(next)}
        title={t('dropIns.new')}
        footer={
          <>
            <Button variant="outline" disabled={busy} onClick={() => onOpenChange(false)}>
              {t('common.cancel')}
            </Button>
            <Button type="submit" form="new-drop-in" variant="success" disabled={!chosen || reading_photo} loading={busy}>
              {t('dropIns.record', { price: chosen ? price_label(chosen.price) : '—' })}
            </Button>
          </>
        }
      >
        {body}
      </Dialog>
      <PhotoDialog
        open={taking_photo}
        onOpenChange={setTakingPhoto}
        onPicked={(file) => void take_photo(file)}
        title={t('dropIns.photo')}
        hint={t('dropIns.photoHint')}
      />
    </>
  );
}
