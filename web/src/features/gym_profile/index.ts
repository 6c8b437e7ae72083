export { DAYS, EQUIPMENT_STATUSES, equipment_query, gym_query, type Day, type Equipment, type EquipmentStatus, type GymProfile, type OpeningHours } from './api';
export { AMENITIES } from './profile-form';
export { map_embed_url } from './map-embed';
