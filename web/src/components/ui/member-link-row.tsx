import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { class_join } from '@/lib/class-join';
import { useGym } from '@/lib/gym';
import { Avatar } from './avatar';
import { UserText } from './user-text';

type MemberLinkRowProps = {
  member: { id: string | number; full_name: string; photo?: string | null; phone?: string | null };
  /** The row's padding and corners, which differ between a card and a dialog. */
  className?: string;
  /** The name's weight and colour. */
  nameClassName?: string;
  /** Shown under the name when the member has no phone; nothing by default. */
  noPhone?: ReactNode;
  /** What stands at the row's end (an amount, the membership). */
  children?: ReactNode;
};

/** One member in a list, linked to their page: photo, name, phone and what the list adds at the end. */
export function MemberLinkRow({ member, className, nameClassName = 'font-medium', noPhone, children }: MemberLinkRowProps) {
  const { gymId } = useGym();
  return (
    <Link to={`/g/${gymId}/members/${member.id}`} className={class_join('flex items-center gap-3 hover:bg-subtle', className)}>
      <Avatar src={member.photo} name={member.full_name} size={34} />
      <div className="min-w-0 flex-1">
        <UserText truncate className={nameClassName}>
          {member.full_name}
        </UserText>
        {member.phone ? (
          <UserText dir="ltr" className="text-xs text-muted">
            {member.phone}
          </UserText>
        ) : (
          noPhone
        )}
      </div>
      {children}
    </Link>
  );
}
