import { useEffect, useState } from 'react';

/**
 * The file picked in a file input, emptying the input so that picking the
 * same file again fires a new change.
 */
export function take_picked_file(input: HTMLInputElement): File | undefined {
  const file = input.files?.[0];
  input.value = '';
  return file;
}

/** An object URL of the picked file for as long as it is shown (null without one). */
export function use_object_url(file: File | null): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (!file) {
      setUrl(null);
      return;
    }
    const next = URL.createObjectURL(file);
    setUrl(next);
    return () => URL.revokeObjectURL(next);
  }, [file]);
  return url;
}
