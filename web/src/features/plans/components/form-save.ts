import { useMutation } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { save_failure } from './failure';

type FormSave<Body> = {
  save(body: Body): Promise<unknown>;
  /** What shows the saved thing is asked again. */
  refresh(): void;
  onClose(): void;
  /** The form's fields: a refusal's errors on them go to `onErrors`, any other shows as a toast. */
  fields: readonly string[];
  onErrors(errors: Record<string, string>): void;
};

/**
 * The save of a plan, group or section form: "saved", a refresh and the
 * dialog closed when the server takes it; its refusal on the form otherwise.
 */
export function use_form_save<Body>({ save, refresh, onClose, fields, onErrors }: FormSave<Body>) {
  const { t } = useTranslation();
  return useMutation({
    mutationFn: save,
    onSuccess: () => {
      toast.success(t('common.saved'));
      refresh();
      onClose();
    },
    onError: (error) => onErrors(save_failure(error, fields)),
  });
}
