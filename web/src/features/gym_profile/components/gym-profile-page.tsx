import { useQuery } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { LoadError, PageHeader, PageLoader } from '@/components/ui';
import { useGym } from '@/lib/gym';
import { gym_query } from '../api';
import { EquipmentCard } from './equipment-card';
import { GymCodeCard, PhotosCard } from './photos-card';
import { ProfileEditor } from './profile-editor';

/** What members see of the gym in their app: its profile, photos, code and equipment. */
export default function GymProfilePage() {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const gym = useQuery(gym_query(gymId));

  return (
    <div>
      <PageHeader title={t('gymProfile.title')} description={t('gymProfile.description')} />
      {gym.isPending ? (
        <PageLoader />
      ) : gym.isError ? (
        <LoadError error={gym.error} onRetry={() => void gym.refetch()} />
      ) : (
        <div className="grid gap-6 lg:grid-cols-[minmax(0,3fr)_minmax(0,2fr)]">
          <ProfileEditor key={gym.data.id} gym={gym.data} />
          <div className="flex flex-col gap-6">
            <PhotosCard gym={gym.data} />
            <GymCodeCard code={gym.data.code} />
            <EquipmentCard />
          </div>
        </div>
      )}
    </div>
  );
}
