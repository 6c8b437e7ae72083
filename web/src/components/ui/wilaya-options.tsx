import { useTranslation } from 'react-i18next';
import { wilaya_label, wilayas } from '@/lib/wilayas';

/** The options of a wilaya select: none ("—"), then the 58 wilayas by number, named in the page's language; the value stays the stored name. */
export function WilayaOptions() {
  const { i18n } = useTranslation();
  return (
    <>
      <option value="">—</option>
      {wilayas.map((name, index) => (
        <option key={name} value={name}>
          {wilaya_label(index, i18n.language)}
        </option>
      ))}
    </>
  );
}
