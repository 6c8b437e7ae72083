import { toast } from 'sonner';
import { UserText } from '@/components/ui';
import { error_text } from '@/lib/errors';

/** A refused or unanswered action of the administration, as an error toast. */
export function failure_toast(error: unknown): void {
  toast.error(<UserText>{error_text(error)}</UserText>);
}
