import { Fragment } from 'react';
import { UserText } from './user-text';

// NUL and SOH around a value's index cannot occur in a translated text.
// eslint-disable-next-line no-control-regex
const MARK = /\u0000(\d+)\u0001/;

/**
 * A translated sentence holding texts that came from users or the server (a
 * device's or a person's name, an address, an error): each is set in its own
 * writing direction, so that a Latin name keeps its place in an Arabic
 * sentence. `text` receives one marker per value and returns the translated
 * sentence around them; `dir` "ltr" is for values that always read left to
 * right (addresses).
 */
export function UserSentence({ text, values, dir }: { text: (markers: string[]) => string; values: string[]; dir?: 'auto' | 'ltr' }) {
  const parts = text(values.map((_, i) => `\u0000${i}\u0001`)).split(MARK);
  return (
    <>
      {parts.map((part, i) =>
        i % 2 === 1 ? (
          <UserText key={i} dir={dir}>
            {values[Number(part)]}
          </UserText>
        ) : (
          <Fragment key={i}>{part}</Fragment>
        ),
      )}
    </>
  );
}
