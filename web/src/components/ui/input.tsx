import type { InputHTMLAttributes, Ref, SelectHTMLAttributes, TextareaHTMLAttributes } from 'react';
import { class_join } from '@/lib/class-join';

const control =
  'w-full rounded-lg border bg-surface px-3 text-sm text-fg placeholder:text-muted transition-colors ' + 'focus-visible:outline-offset-0 disabled:opacity-60 page-align';

function border(invalid?: boolean): string {
  return invalid ? 'border-danger' : 'border-line';
}

type Invalid = { invalid?: boolean };

/**
 * What is typed sets its own direction, so that a Latin address in the Arabic
 * page (or an Arabic name in the French page) reads in its own order.
 */
const typed = '[unicode-bidi:plaintext]';

export function Input({ invalid, className, ref, ...rest }: InputHTMLAttributes<HTMLInputElement> & Invalid & { ref?: Ref<HTMLInputElement> }) {
  return <input ref={ref} aria-invalid={invalid || undefined} className={class_join(control, typed, 'h-10', border(invalid), className)} {...rest} />;
}

export function TextArea({ invalid, className, ref, ...rest }: TextareaHTMLAttributes<HTMLTextAreaElement> & Invalid & { ref?: Ref<HTMLTextAreaElement> }) {
  return <textarea ref={ref} aria-invalid={invalid || undefined} className={class_join(control, typed, 'min-h-20 py-2', border(invalid), className)} {...rest} />;
}

export function Select({ invalid, className, ref, ...rest }: SelectHTMLAttributes<HTMLSelectElement> & Invalid & { ref?: Ref<HTMLSelectElement> }) {
  return <select ref={ref} aria-invalid={invalid || undefined} className={class_join(control, 'h-10', border(invalid), className)} {...rest} />;
}
