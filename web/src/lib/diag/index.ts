export * from './diag';
