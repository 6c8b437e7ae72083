export { CategoryChips, ProductBadges, ProductImage, category_icon, product_badges, type ProductBadge } from './shared-b';
export { MovementsTable } from './movements-table';
