import 'fake-indexeddb/auto';
import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { load_dropdown_menus } from '@/components/ui/dropdown-menu';
import i18n from '@/lib/i18n';
import ar from '@/lib/i18n/locales/ar.json';
import en from '@/lib/i18n/locales/en.json';
import fr from '@/lib/i18n/locales/fr.json';
import { server } from './server';

// The page loads one language's texts before its first render and the others
// when the user switches; components under test find all three already there.
for (const [code, dictionary] of Object.entries({ fr, ar, en })) i18n.addResourceBundle(code, 'translation', dictionary, true, true);
// Likewise the menus' code, which the page loads right after its first screen.
await load_dropdown_menus();

// Lazy pages are transformed on first import; on a busy machine running the
// files in parallel that can take longer than the default 1 s wait.
configure({ asyncUtilTimeout: 5000 });

beforeAll(() => server.listen({ onUnhandledRequest: 'error' }));
afterEach(() => {
  cleanup();
  server.resetHandlers();
  localStorage.clear();
  sessionStorage.clear();
});
afterAll(() => server.close());
