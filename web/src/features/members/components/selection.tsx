import { useEffect, useRef, type InputHTMLAttributes } from 'react';

/** A checkbox that can show the mixed state (some of the rows it covers are selected). */
export function Checkbox({ indeterminate = false, ...rest }: InputHTMLAttributes<HTMLInputElement> & { indeterminate?: boolean }) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = indeterminate;
  }, [indeterminate]);
  return <input ref={box} type="checkbox" className="size-4 cursor-pointer disabled:cursor-not-allowed" {...rest} />;
}

/** The header box's state over the rows shown. */
export function page_state(ids: string[], selected: ReadonlyMap<string, unknown>): { all: boolean; some: boolean } {
  const count = ids.filter((id) => selected.has(id)).length;
  return { all: ids.length > 0 && count === ids.length, some: count > 0 && count < ids.length };
}
