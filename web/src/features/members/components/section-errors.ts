/** What the server rejected in one section of the member edit dialog. */
export type SectionErrors = { fields: Record<string, string>; other: string | null };
