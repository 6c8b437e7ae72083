import { useQueryClient } from '@tanstack/react-query';
import { Camera } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Button, UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { refresh_member } from '../detail';
import { upload_member_photo } from '../photo-api';
import { MemberPhoto } from '@/components/members/member-photo';
import { PhotoDialog } from '@/components/members/photo-dialog';

export type ChangeMemberPhotoProps = {
  memberId: string;
  name: string;
  photo: string | null;
  memberNumber: number;
};

/**
 * The member's photo (112 px, the member number as caption) with "Change
 * photo": a picked photo is uploaded at once.
 */
export function ChangeMemberPhoto({ memberId, name, photo, memberNumber }: ChangeMemberPhotoProps) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const [uploading, setUploading] = useState(false);

  async function upload(file: File) {
    if (uploading) return;
    setUploading(true);
    try {
      await upload_member_photo(gymId, memberId, file);
      toast.success(t('members.photo.saved'));
      setOpen(false);
      refresh_member(client, gymId, memberId);
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setUploading(false);
    }
  }

  return (
    <div className="flex shrink-0 flex-col items-center gap-2">
      <MemberPhoto name={name} photo={photo} size={112} caption={`#${memberNumber}`} />
      <Button variant="outline" size="sm" onClick={() => setOpen(true)}>
        <Camera className="size-4" aria-hidden />
        {t('members.changePhoto')}
      </Button>
      <PhotoDialog open={open} onOpenChange={setOpen} onPicked={(file) => void upload(file)} busy={uploading} />
    </div>
  );
}
