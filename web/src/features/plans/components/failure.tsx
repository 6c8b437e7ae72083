import { toast } from 'sonner';
import { UserText } from '@/components/ui';
import { field_errors } from '@/lib/api/error';
import { error_text } from '@/lib/errors';

/**
 * The field errors of a refused save that belong to the form's fields (an
 * error on "schedule.0.end" belongs to "schedule"); when none does, the
 * failure is shown as an error toast instead, so that it is never silent.
 */
export function save_failure(error: unknown, fields: readonly string[]): Record<string, string> {
  const placed: Record<string, string> = {};
  for (const [key, message] of Object.entries(field_errors(error))) {
    const field = key.split('.')[0];
    if (fields.includes(field) && placed[field] === undefined) placed[field] = message;
  }
  if (Object.keys(placed).length === 0) toast.error(<UserText>{error_text(error)}</UserText>);
  return placed;
}

/** An action's failure (a switch, a delete) as an error toast. */
export function failure_toast(error: unknown): void {
  toast.error(<UserText>{error_text(error)}</UserText>);
}
