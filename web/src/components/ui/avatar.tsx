import { useState } from 'react';
import { class_join } from '@/lib/class-join';
import { initials } from '@/lib/format';

/** The picture, or on a missing or broken picture the initials in a circle. */
export function Avatar({ src, name, size = 40, className }: { src?: string | null; name?: string | null; size?: number; className?: string }) {
  const [broken, setBroken] = useState<string | null>(null);
  const box = { width: size, height: size };
  if (src && broken !== src) {
    return <img src={src} alt={name ?? ''} style={box} className={class_join('shrink-0 rounded-full object-cover', className)} onError={() => setBroken(src)} />;
  }
  return (
    <span
      aria-hidden
      style={{ ...box, fontSize: size * 0.38 }}
      className={class_join('inline-flex shrink-0 items-center justify-center rounded-full bg-primary/25 font-bold text-fg', className)}
    >
      {initials(name)}
    </span>
  );
}
