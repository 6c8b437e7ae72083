import { queryOptions } from '@tanstack/react-query';
import { api, form_data_of } from '@/lib/api/client';

export const POST_TYPES = ['info', 'warning', 'promotion'] as const;
export type PostType = (typeof POST_TYPES)[number];

export type Post = {
  id: number | string;
  title: string | null;
  body: string | null;
  type: PostType;
  image: string | null;
  created_at: string;
  is_active: boolean;
  is_expired: boolean;
  notified: boolean;
  likes_count: number;
};

/** The gym's posts, newest first as the server orders them. */
export const posts_query = (gymId: string) =>
  queryOptions({ queryKey: ['posts', gymId], queryFn: async () => (await api.get<Post[] | null>(`/gyms/${gymId}/announcements`)) ?? [] });

export type NewPost = { title: string; body: string; type: PostType; notify: boolean; image: File | null };

/** The composer's post as a multipart body: the title and text only when written. */
export function post_form_data(post: NewPost): FormData {
  const title = post.title.trim();
  const body = post.body.trim();
  return form_data_of({
    title: title || null,
    body: body || null,
    type: post.type,
    send_notification: post.notify ? '1' : '0',
    image: post.image,
  });
}

export function publish_post(gymId: string, post: NewPost): Promise<unknown> {
  return api.post(`/gyms/${gymId}/announcements`, post_form_data(post));
}

export function set_post_active(gymId: string, id: Post['id'], is_active: boolean): Promise<unknown> {
  return api.put(`/gyms/${gymId}/announcements/${id}`, { is_active });
}

export function delete_post(gymId: string, id: Post['id']): Promise<unknown> {
  return api.delete(`/gyms/${gymId}/announcements/${id}`);
}
