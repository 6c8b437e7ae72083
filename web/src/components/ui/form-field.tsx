import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from 'react';
import { class_join } from '@/lib/class-join';
import { UserText } from './user-text';

type FormFieldProps = {
  label: ReactNode;
  error?: string | null;
  hint?: ReactNode;
  className?: string;
  /** One control; it receives the field's id and its described-by link. */
  children: ReactElement<{ id?: string; 'aria-describedby'?: string; invalid?: boolean }>;
};

/** A label, the control, then the error in danger colour or else the hint. */
export function FormField({ label, error, hint, className, children }: FormFieldProps) {
  const id = useId();
  const note_id = `${id}-note`;
  const note = error || hint;
  const control = isValidElement(children)
    ? cloneElement(children, {
        id: children.props.id ?? id,
        'aria-describedby': note ? note_id : undefined,
        invalid: children.props.invalid ?? Boolean(error),
      })
    : children;
  return (
    <div className={class_join('flex flex-col gap-1.5', className)}>
      <label htmlFor={children.props.id ?? id} className="text-sm font-medium text-fg">
        {label}
      </label>
      {control}
      {note && (
        <p id={note_id} className={class_join('text-xs', error ? 'text-danger' : 'text-muted')} role={error ? 'alert' : undefined}>
          {error ? <UserText>{error}</UserText> : note}
        </p>
      )}
    </div>
  );
}
