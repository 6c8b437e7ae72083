import { useQueryClient } from '@tanstack/react-query';
import { ScanFace } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { Badge, Button, Card, CardBody, CardHeader, Dialog, FormError } from '@/components/ui';
import { api } from '@/lib/api/client';
import { error_text } from '@/lib/errors';
import { format_date } from '@/lib/format';
import { face_status, refresh_faces, remove_face } from '@/lib/offline/faces';
import { EnrollDialog, type EnrollMember } from './enroll-dialog';
import { face_checkin_available } from './face-settings';
import { NoLivenessHint } from './no-liveness-hint';

export type MemberFace = { enrolled: boolean; enrolled_at: string | null } | null | undefined;

export type MemberFaceCardProps = {
  gymId: string;
  member: EnrollMember;
  /** The `face` of the member's page answer. */
  face: MemberFace;
};

/** The member page's face card: whether a face is saved, and saving, retaking or removing it. */
export function MemberFaceCard({ gymId, member, face }: MemberFaceCardProps) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const available = face_checkin_available(face_status.use((s) => s[gymId]));
  const [enrolling, set_enrolling] = useState(false);
  const [confirming, set_confirming] = useState(false);
  const [removing, set_removing] = useState(false);
  const [remove_error, set_remove_error] = useState<string | null>(null);
  const enrolled = face?.enrolled === true;

  // The gym's face setting comes with its templates. The face models are not
  // loaded for the card: their start holds the page's main thread for
  // seconds, so they load only when an enrolment opens (the dialog says so
  // meanwhile), never while the desk is reading the member's page.
  useEffect(() => {
    refresh_faces(gymId).catch(() => undefined);
  }, [gymId]);

  const remove = async () => {
    if (removing) return;
    set_removing(true);
    set_remove_error(null);
    try {
      await api.delete(`/gyms/${gymId}/members/${member.id}/face`);
      await remove_face(gymId, member.id);
      void client.invalidateQueries({ queryKey: ['member', gymId, member.id] });
      toast.success(t('face.card.removed'));
      set_confirming(false);
    } catch (error) {
      set_remove_error(error_text(error));
    } finally {
      set_removing(false);
    }
  };

  const text = !available
    ? t('face.card.disabled')
    : enrolled
      ? face?.enrolled_at
        ? t('face.card.enrolledOn', { date: format_date(face.enrolled_at) })
        : t('face.card.enrolled')
      : t('face.card.notEnrolled');

  return (
    <Card>
      <CardHeader title={t('face.card.title')} action={enrolled ? <Badge tone="success">{t('face.card.on')}</Badge> : undefined} />
      <CardBody className="flex flex-col gap-3">
        <p className="flex items-start gap-2 text-sm text-fg">
          <ScanFace className="mt-0.5 size-4 shrink-0 text-muted" aria-hidden />
          <span>{text}</span>
        </p>
        {available && <NoLivenessHint />}
        <div className="flex flex-wrap gap-2">
          {available && (
            <Button size="sm" variant={enrolled ? 'outline' : 'primary'} onClick={() => set_enrolling(true)}>
              {enrolled ? t('face.card.retake') : t('face.card.enroll')}
            </Button>
          )}
          {enrolled && (
            <Button
              size="sm"
              variant="outline"
              onClick={() => {
                set_remove_error(null);
                set_confirming(true);
              }}
            >
              {t('face.card.remove')}
            </Button>
          )}
        </div>
      </CardBody>
      <EnrollDialog open={enrolling} onOpenChange={set_enrolling} gymId={gymId} member={member} />
      <Dialog
        open={confirming}
        onOpenChange={(open) => !removing && set_confirming(open)}
        title={t('face.card.removeTitle')}
        size="sm"
        footer={
          <>
            <Button variant="outline" onClick={() => set_confirming(false)} disabled={removing}>
              {t('common.cancel')}
            </Button>
            <Button variant="danger" onClick={() => void remove()} loading={removing}>
              {t('face.card.remove')}
            </Button>
          </>
        }
      >
        <p className="text-sm text-fg">{t('face.card.removeText')}</p>
        <FormError message={remove_error} />
      </Dialog>
    </Card>
  );
}
