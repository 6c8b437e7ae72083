import { UserText } from '@/components/ui';

const MARK = '\u0000';

/**
 * A translated sentence holding one server or user text (an address, a gym's
 * name, an error): the text is set in its own direction inside the sentence.
 */
export function Interpolated({ text, value, dir }: { text: (marker: string) => string; value: string; dir?: 'auto' | 'ltr' }) {
  const [before, after = ''] = text(MARK).split(MARK);
  return (
    <>
      {before}
      <UserText dir={dir}>{value}</UserText>
      {after}
    </>
  );
}
