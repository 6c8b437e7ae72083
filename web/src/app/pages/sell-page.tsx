import { ProductDialog } from '@/features/products';
import { SellPage } from '@/features/sell';

/** The shop's sale, offering managers the new-product dialog for a code nobody has. */
export default function SellRoute() {
  return <SellPage productDialog={(props) => <ProductDialog product={null} {...props} />} />;
}
