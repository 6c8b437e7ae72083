import { describe, expect, it } from 'vitest';
import { TOAST_ROOM, toast_place } from './toast-place';

describe('where toasts go while a dialog is open', () => {
  it.each([
    { case: 'no dialog: top centre', height: 640, dialog: null, place: { position: 'top-center', offset: null } },
    { case: 'a small dialog leaves room above it', height: 640, dialog: { top: 220, bottom: 420, header_bottom: 280 }, place: { position: 'top-center', offset: null } },
    { case: 'just the room above', height: 640, dialog: { top: TOAST_ROOM, bottom: 600, header_bottom: 200 }, place: { position: 'top-center', offset: null } },
    {
      case: 'a dialog high in the window, room below',
      height: 768,
      dialog: { top: 40, bottom: 500, header_bottom: 100 },
      place: { position: 'bottom-center', offset: null },
    },
    {
      case: 'a dialog as tall as the window: under its header',
      height: 640,
      dialog: { top: 32, bottom: 608, header_bottom: 95.6 },
      place: { position: 'top-center', offset: 104 },
    },
  ] as const)('$case', ({ height, dialog, place }) => {
    expect(toast_place(height, dialog)).toEqual(place);
  });
});
