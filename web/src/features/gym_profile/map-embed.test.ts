import { afterEach, describe, expect, it } from 'vitest';
import i18n from '@/lib/i18n';
import { degree_text, map_embed_url } from './map-embed';

afterEach(() => void i18n.changeLanguage('en'));

describe('map embed address', () => {
  it('frames the point in a box of ±0.004 longitude and ±0.0025 latitude with a marker on it', () => {
    expect(map_embed_url(36.7538, 3.0588)).toBe('https://www.openstreetmap.org/export/embed.html?bbox=3.0548,36.7513,3.0628,36.7563&layer=mapnik&marker=36.7538,3.0588');
  });

  it('keeps the signs of a point west of Greenwich and south of the equator', () => {
    expect(map_embed_url(-0.001, -1.5)).toBe('https://www.openstreetmap.org/export/embed.html?bbox=-1.504,-0.0035,-1.496,0.0015&layer=mapnik&marker=-0.001,-1.5');
  });

  it.each([
    [3.0548000000000002, '3.0548'],
    [0.0000001, '0.0000001'],
    [-0.00000001, '0'],
    [36, '36'],
  ])('writes %s as %s: a dot, no float noise, no exponent', (value, text) => {
    expect(degree_text(value)).toBe(text);
  });

  it('writes the numbers with a dot in the French and Arabic pages too', async () => {
    await i18n.changeLanguage('fr');
    expect(map_embed_url(35.6971, -0.6308)).toContain('bbox=-0.6348,35.6946,-0.6268,35.6996&layer=mapnik&marker=35.6971,-0.6308');
    await i18n.changeLanguage('ar');
    expect(map_embed_url(35.6971, -0.6308)).toContain('marker=35.6971,-0.6308');
  });
});
