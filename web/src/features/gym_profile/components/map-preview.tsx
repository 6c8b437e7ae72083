import { map_embed_url } from '../map-embed';

/**
 * The map around the gym, from OpenStreetMap's embed page. The frame runs in
 * a sandbox, sends no referrer and loads only when scrolled into view; with
 * no internet it stays empty.
 */
export function MapPreview({ latitude, longitude, title }: { latitude: number; longitude: number; title: string }) {
  return (
    <iframe
      title={title}
      src={map_embed_url(latitude, longitude)}
      sandbox="allow-scripts allow-same-origin"
      referrerPolicy="no-referrer"
      loading="lazy"
      className="h-56 w-full rounded-lg border border-line bg-subtle"
    />
  );
}
