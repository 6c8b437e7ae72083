import { useState } from 'react';
import { use_debounced } from '@/lib/use-debounced';

/** How long the search box waits after the last keystroke before the list follows it. */
export const SEARCH_WAIT_MS = 300;

/** A list's search box and page: the text applies after the wait, and a new search starts at page 1. */
export function use_admin_search() {
  const [text, setText] = useState('');
  const search = use_debounced(text.trim(), SEARCH_WAIT_MS);
  const [paged, setPaged] = useState({ search: '', page: 1 });
  const page = paged.search === search ? paged.page : 1;
  return { text, setText, search, page, setPage: (next: number) => setPaged({ search, page: next }) };
}
