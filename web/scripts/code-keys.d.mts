type Tree = { [key: string]: string | Tree };

export const web_dir: string;

export type BuiltKey = { key: string; where: string };
export type KeyFault = { where: string; code: string; reason: string };

export function built_keys(options: { project_dir?: string; tsconfig?: string; groups: string[] }): { keys: BuiltKey[]; faults: KeyFault[] };
export const STILL_OPEN: { file: string; code: string }[];
export function still_open(fault: KeyFault): boolean;
export function holds_key(dictionary: Tree, key: string): boolean;
export function missing_keys(keys: BuiltKey[], dictionaries: Record<string, Tree>): { language: string; key: string; where: string }[];
export function page_dictionaries(project_dir?: string): Record<'fr' | 'ar' | 'en', Tree>;
