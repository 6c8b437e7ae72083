export { CameraScanner } from './components/camera-scanner';
export type { CameraScannerProps } from './components/camera-scanner';
