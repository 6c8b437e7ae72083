import { MemberFingerprintCard } from '@/features/devices';
import { MemberFaceCard } from '@/features/face';
import { MemberPage } from '@/features/members';

/** A member's page with the fingerprint and face cards. */
export default function MemberRoute() {
  return (
    <MemberPage
      fingerprintCard={({ memberId, memberName }) => <MemberFingerprintCard memberId={memberId} memberName={memberName} />}
      faceCard={(props) => <MemberFaceCard {...props} />}
    />
  );
}
