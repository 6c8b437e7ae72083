import { wilaya_label, wilayas } from '@/lib/wilayas';

/** The options of a wilaya select: none ("—"), then the 58 wilayas by number. */
export function WilayaOptions() {
  return (
    <>
      <option value="">—</option>
      {wilayas.map((name, index) => (
        <option key={name} value={name}>
          {wilaya_label(index)}
        </option>
      ))}
    </>
  );
}
