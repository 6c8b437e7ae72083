import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { change_language } from '@/lib/i18n';
import { use_chart_style } from './chart-frame';

afterEach(async () => {
  await act(() => change_language('en'));
});

describe('use_chart_style', () => {
  it.each([
    { language: 'ar', reversed: true, values: 'right', tooltip: 'rtl' },
    { language: 'fr', reversed: false, values: 'left', tooltip: 'ltr' },
  ] as const)('in $language the time axis is reversed: $reversed, the values stand $values', async ({ language, reversed, values, tooltip }) => {
    await act(() => change_language(language));
    const { result } = renderHook(() => use_chart_style());
    expect({
      reversed: result.current.x_axis.reversed,
      values: result.current.y_axis.orientation,
      tooltip: result.current.tooltip_box.direction,
    }).toEqual({ reversed, values, tooltip });
  });
});
