import type { Plugin } from 'vite';

export const EMBEDDING_PACKAGE: string;
export const EMBEDDING_SHA256: string;
export function embedding_model(): string;
export function face_asset_files(): Record<string, string>;
export function copy_face_assets(folder: string): void;
export function face_assets(): Plugin;
