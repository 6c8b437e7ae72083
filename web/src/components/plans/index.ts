export { PlanTabs } from './plan-tabs';
export { SectionsLine, SectionsPicker } from './sections-picker';
