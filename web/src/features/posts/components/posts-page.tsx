import { useQuery } from '@tanstack/react-query';
import { Megaphone } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { Card, EmptyState, LoadError, PageHeader, Spinner } from '@/components/ui';
import { useGym } from '@/lib/gym';
import { posts_query } from '../api';
import { PostCard } from './post-card';
import { PostComposer } from './composer';

/** News for the gym's page in the members' app: the composer, then the posts. */
export default function PostsPage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const posts = useQuery(posts_query(gymId));

  return (
    <div className="mx-auto flex max-w-2xl flex-col gap-4">
      <PageHeader title={t('posts.title')} description={t('posts.description')} />
      <PostComposer />
      {posts.isPending ? (
        <div className="flex justify-center py-10">
          <Spinner />
        </div>
      ) : posts.isError ? (
        <LoadError error={posts.error} onRetry={() => void posts.refetch()} />
      ) : posts.data.length === 0 ? (
        <Card>
          <EmptyState icon={Megaphone} title={t('posts.empty')} description={t('posts.emptyBody')} />
        </Card>
      ) : (
        posts.data.map((post) => <PostCard key={post.id} post={post} />)
      )}
    </div>
  );
}
