import { ApiError } from '../api/error';
import i18n from '../i18n';
import { is_disk_full } from './db';

/** The error of a check-in or change this PC's store refused to keep: nothing was saved. */
export function not_saved(error: unknown): ApiError {
  if (is_disk_full(error)) return new ApiError(i18n.t('offline.diskFull'), 0, 'disk_full');
  const detail = error instanceof Error ? error.message : String(error);
  return new ApiError(i18n.t('offline.notSaved', { error: detail }), 0, 'not_saved');
}
