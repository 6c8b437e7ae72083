export { CameraScanner } from './components/camera-scanner'
export type { CameraScannerProps } from './components/camera-scanner'
export { default as ScannerPage } from './components/scanner-page';
