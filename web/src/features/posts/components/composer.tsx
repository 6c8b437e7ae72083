import { useMutation, useQueryClient } from '@tanstack/react-query';
import { ImagePlus, X } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Avatar, Button, Card, CardBody, Input, Switch, TextArea, UserText } from '@/components/ui';
import { class_join } from '@/lib/class-join';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { shrink_image } from '@/lib/images';
import { take_picked_file, use_object_url } from '@/lib/picked-file';
import { POST_TYPES, publish_post, type PostType } from '../api';
import { can_publish } from '../post-text';

const POST_PHOTO_SIDE = 1600;
const TITLE_MAX = 255;
const BODY_MAX = 5000;

/** Writes a new post: title, text, photo, type and whether members get a notification. */
export function PostComposer() {
  const { t } = useTranslation();
  const { gymId, gym } = useGym();
  const client = useQueryClient();
  const [title, setTitle] = useState('');
  const [body, setBody] = useState('');
  const [type, setType] = useState<PostType>('info');
  const [notify, setNotify] = useState(false);
  const [image, setImage] = useState<File | null>(null);
  const preview = use_object_url(image);

  const publish = useMutation({
    mutationFn: () => publish_post(gymId, { title, body, type, notify, image }),
    onSuccess: () => {
      toast.success(t(notify ? 'posts.publishedNotified' : 'posts.published'));
      setTitle('');
      setBody('');
      setType('info');
      setNotify(false);
      setImage(null);
      void client.invalidateQueries({ queryKey: ['posts', gymId] });
    },
    onError: (error) => toast.error(<UserText>{error_text(error)}</UserText>),
  });

  async function pick(input: HTMLInputElement) {
    const file = take_picked_file(input);
    if (file) setImage(await shrink_image(file, POST_PHOTO_SIDE));
  }

  return (
    <Card>
      <CardBody className="flex flex-col gap-3">
        <div className="flex items-start gap-3">
          <Avatar src={gym.logo} name={gym.name} size={40} />
          <div className="flex min-w-0 flex-1 flex-col gap-2">
            <Input
              aria-label={t('posts.titlePlaceholder')}
              placeholder={t('posts.titlePlaceholder')}
              maxLength={TITLE_MAX}
              value={title}
              onChange={(event) => setTitle(event.target.value)}
            />
            <TextArea
              aria-label={t('posts.newPost')}
              placeholder={t('posts.whatsNew', { gym: gym.name })}
              maxLength={BODY_MAX}
              rows={body ? 5 : 3}
              value={body}
              onChange={(event) => setBody(event.target.value)}
            />
          </div>
        </div>

        {preview && (
          <div className="relative self-start">
            <img src={preview} alt="" className="max-h-60 rounded-lg border border-line object-cover" />
            <Button variant="secondary" size="icon" className="absolute end-2 top-2 rounded-full" aria-label={t('posts.removePhoto')} onClick={() => setImage(null)}>
              <X className="size-4" aria-hidden />
            </Button>
          </div>
        )}

        <div className="flex flex-wrap items-center gap-2">
          <label className="inline-flex h-8 cursor-pointer items-center gap-1.5 rounded-lg border border-line px-3 text-sm font-semibold text-fg hover:bg-subtle">
            <ImagePlus className="size-4" aria-hidden />
            {t('posts.photo')}
            <input type="file" accept="image/*" className="sr-only" onChange={(event) => void pick(event.currentTarget)} />
          </label>
          <div className="flex flex-wrap gap-1" role="group">
            {POST_TYPES.map((value) => (
              <button
                key={value}
                type="button"
                aria-pressed={type === value}
                onClick={() => setType(value)}
                className={class_join(
                  'h-8 rounded-full border px-3 text-sm font-medium transition-colors',
                  type === value ? 'border-primary bg-primary/20 text-fg' : 'border-line text-muted hover:bg-subtle',
                )}
              >
                {t(`posts.types.${value}`)}
              </button>
            ))}
          </div>
        </div>

        <div className="flex flex-wrap items-end justify-between gap-4 border-t border-line pt-3">
          <Switch
            className="min-w-0 flex-1"
            checked={notify}
            onCheckedChange={setNotify}
            label={t('posts.notify')}
            description={t(notify ? 'posts.notifyOn' : 'posts.notifyOff')}
          />
          <Button disabled={!can_publish(body, image)} loading={publish.isPending} onClick={() => publish.mutate()}>
            {t(notify ? 'posts.publishAndNotify' : 'posts.publish')}
          </Button>
        </div>
      </CardBody>
    </Card>
  );
}
