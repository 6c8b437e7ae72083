import { useMutation, useQueryClient } from '@tanstack/react-query';
import { MoreHorizontal } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Avatar, Badge, Button, Card, CardBody, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger, UserText } from '@/components/ui';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { format_date_time, relative_time } from '@/lib/format';
import { useGym } from '@/lib/gym';
import { delete_post, set_post_active, type Post } from '../api';
import { folded_text, is_long } from '../post-text';

/**
 * A post's text as plain text with its line breaks kept; a long one shows
 * its first lines until "See more".
 */
export function PostText({ text }: { text: string }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const folded = !open && is_long(text);
  return (
    <div>
      <UserText className={folded ? 'line-clamp-6 whitespace-pre-line text-sm text-fg' : 'block whitespace-pre-line text-sm text-fg'}>
        {folded ? folded_text(text) : text}
      </UserText>
      {folded && (
        <button type="button" className="mt-1 text-sm font-semibold text-muted hover:text-fg" onClick={() => setOpen(true)}>
          {t('posts.seeMore')}
        </button>
      )}
    </div>
  );
}

function PostMenu({ post }: { post: Post }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const refresh = () => void client.invalidateQueries({ queryKey: ['posts', gymId] });
  const failed = (error: unknown) => toast.error(<UserText>{error_text(error)}</UserText>);

  const visibility = useMutation({ mutationFn: () => set_post_active(gymId, post.id, !post.is_active), onSuccess: refresh, onError: failed });
  const remove = useMutation({
    mutationFn: () => delete_post(gymId, post.id),
    onSuccess: () => {
      toast.success(t('common.deleted'));
      refresh();
    },
    onError: failed,
  });

  async function confirm_delete() {
    const yes = await ask_confirm({ message: t('posts.deleteConfirm'), confirm_label: t('common.delete'), cancel_label: t('common.cancel'), danger: true });
    if (yes) remove.mutate();
  }

  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="ghost" size="icon" aria-label={t('posts.options')} loading={visibility.isPending || remove.isPending}>
          <MoreHorizontal className="size-4" aria-hidden />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent>
        {!post.is_expired && <DropdownMenuItem onSelect={() => visibility.mutate()}>{t(post.is_active ? 'posts.hide' : 'posts.show')}</DropdownMenuItem>}
        <DropdownMenuItem danger onSelect={() => void confirm_delete()}>
          {t('common.delete')}
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}

/** One published post as members see it, with its state and menu. */
export function PostCard({ post }: { post: Post }) {
  const { t } = useTranslation();
  const { gym } = useGym();
  return (
    <Card>
      <CardBody className="flex flex-col gap-3">
        <div className="flex items-start gap-3">
          <Avatar src={gym.logo} name={gym.name} size={40} />
          <div className="min-w-0 flex-1">
            <UserText truncate className="text-sm font-semibold text-fg">
              {gym.name}
            </UserText>
            <div className="flex flex-wrap items-center gap-1.5 text-xs text-muted">
              <time dateTime={post.created_at} title={format_date_time(post.created_at)}>
                {relative_time(post.created_at)}
              </time>
              {post.type === 'warning' && <Badge tone="warning">{t('posts.types.warning')}</Badge>}
              {post.type === 'promotion' && <Badge tone="success">{t('posts.types.promotion')}</Badge>}
              {post.notified && <Badge tone="info">{t('posts.notified')}</Badge>}
              {post.is_expired ? <Badge>{t('posts.expired')}</Badge> : !post.is_active && <Badge>{t('posts.hidden')}</Badge>}
            </div>
          </div>
          <PostMenu post={post} />
        </div>
        {post.title && (
          <h3 className="text-base font-semibold text-fg">
            <UserText>{post.title}</UserText>
          </h3>
        )}
        {post.body && <PostText text={post.body} />}
        {post.image && (
          <a href={post.image} target="_blank" rel="noopener noreferrer" className="block overflow-hidden rounded-lg border border-line">
            <img src={post.image} alt={post.title ?? ''} className="max-h-96 w-full object-cover" />
          </a>
        )}
        <p className="text-xs text-muted">{t('posts.likes', { count: post.likes_count ?? 0 })}</p>
      </CardBody>
    </Card>
  );
}
