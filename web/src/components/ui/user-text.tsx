import type { HTMLAttributes } from 'react';
import { class_join } from '@/lib/class-join';

type UserTextProps = HTMLAttributes<HTMLElement> & {
  /** One line cut with an ellipsis at the text's own end, so that its beginning stays in view. */
  truncate?: boolean;
  /** Texts with no letters of their own (phone numbers) are written left to right. */
  dir?: 'auto' | 'ltr';
};

/**
 * A text that came from the server or from a user (gym, member and staff
 * names, server messages): it is set in its own writing direction, isolated
 * from the page's, so that a Latin name in the Arabic page (or an Arabic one
 * in the French page) keeps its letters and full stop in place. It stays
 * aligned with the surrounding text.
 */
export function UserText({ truncate, dir = 'auto', className, ...rest }: UserTextProps) {
  return <bdi dir={dir} className={class_join('page-align', truncate && 'block truncate', className)} {...rest} />;
}
