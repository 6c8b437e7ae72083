type Tree = { [key: string]: string | Tree };

export function listed_keys(list_text: string, language: 'en' | 'fr' | 'ar'): string[];
export function ordered(dictionary: Tree, expected: string[], options?: { drop?: boolean }): { tree: Tree; unlisted: string[]; missing: string[] };
