/** A text longer than this, or of more lines, is folded. */
export const FOLD_CHARACTERS = 400;
export const FOLD_LINES = 8;
/** What a folded text shows until "See more". */
export const FOLDED_LINES = 6;

function lines_of(text: string): string[] {
  return text.split(/\r\n|\r|\n/);
}

export function is_long(text: string): boolean {
  return text.length > FOLD_CHARACTERS || lines_of(text).length > FOLD_LINES;
}

/** The first lines of a text, as shown while it is folded. */
export function folded_text(text: string): string {
  return lines_of(text).slice(0, FOLDED_LINES).join('\n');
}

/** A post can be published with a text or a photo (a title alone is not enough). */
export function can_publish(body: string, image: File | null): boolean {
  return body.trim() !== '' || image !== null;
}
