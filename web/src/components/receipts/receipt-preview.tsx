import { class_join } from '@/lib/class-join';
import type { ReceiptLine, ReceiptSize } from '@/lib/receipts/lines';

const sizes: Record<ReceiptSize, string> = { sm: 'text-xs', md: 'text-sm', lg: 'text-base' };

/** A receipt on screen as it will print: black on a white slip, whatever the theme. */
export function ReceiptPreview({ lines, className }: { lines: ReceiptLine[]; className?: string }) {
  return (
    <div
      data-testid="receipt-preview"
      className={class_join('mx-auto w-full max-w-[320px] rounded-lg border border-line bg-white p-4 font-mono leading-snug text-black shadow-sm', className)}
    >
      {lines.map((line, index) => {
        switch (line.kind) {
          case 'gap':
            return <div key={index} className="h-3" aria-hidden />;
          case 'rule':
            return <hr key={index} className="my-1.5 border-0 border-t border-dashed border-black" />;
          case 'ruler':
            return <div key={index} className="h-3 border-2 border-b-0 border-black" aria-hidden />;
          case 'text':
            return (
              <p key={index} className={class_join('whitespace-pre-wrap break-words', sizes[line.size], line.center && 'text-center', line.bold && 'font-bold')}>
                {line.text}
              </p>
            );
          case 'pair':
            return (
              <div key={index} className={class_join('flex justify-between gap-2', sizes[line.size], line.bold && 'font-bold')}>
                <span className="min-w-0 whitespace-pre-wrap break-words">{line.start}</span>
                <span className="shrink-0 whitespace-nowrap">{line.end}</span>
              </div>
            );
        }
      })}
    </div>
  );
}
