/** Half the preview box around the gym: about 700 m wide and 550 m high in Algeria. */
const HALF_WIDTH = 0.004;
const HALF_HEIGHT = 0.0025;

export const MAP_ORIGIN = 'https://www.openstreetmap.org';

/** A degree with a dot and at most 7 decimals, whatever the page's language; never in exponent form. */
export function degree_text(value: number): string {
  const fixed = value.toFixed(7).replace(/0+$/, '').replace(/\.$/, '');
  return fixed === '-0' ? '0' : fixed;
}

/**
 * The OpenStreetMap embed page showing a box of longitude ± 0.004 and
 * latitude ± 0.0025 around the point, with a marker on it.
 */
export function map_embed_url(latitude: number, longitude: number): string {
  const bbox = [longitude - HALF_WIDTH, latitude - HALF_HEIGHT, longitude + HALF_WIDTH, latitude + HALF_HEIGHT].map(degree_text).join(',');
  const marker = `${degree_text(latitude)},${degree_text(longitude)}`;
  return `${MAP_ORIGIN}/export/embed.html?bbox=${bbox}&layer=mapnik&marker=${marker}`;
}
