export { FacePanel, type FacePanelProps } from './components/face-panel';
export { FaceOptions, type FaceOptionsProps } from './components/face-options';
export { EnrollDialog, type EnrollDialogProps, type EnrollMember } from './components/enroll-dialog';
export { MemberFaceCard, type MemberFace, type MemberFaceCardProps } from './components/member-face-card';
export { NoLivenessHint } from './components/no-liveness-hint';
export { use_face_live, type FaceLive } from './components/face-live';
export { face_checkin_available, face_settings, reload_face_settings, set_face_settings, type FaceSettings } from './components/face-settings';
export { FacePipelineProvider, page_face_pipeline, type FacePipeline } from './components/pipeline';
export { preload_face_models } from './models';
