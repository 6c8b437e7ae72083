const KEEP_BELOW_BYTES = 1_500_000;

/** The size a picture is drawn at, or null when it is kept as it is. */
export function shrink_plan(width: number, height: number, bytes: number, longest = 1600): { width: number; height: number } | null {
  const scale = Math.min(1, longest / Math.max(width, height));
  if (scale === 1 && bytes < KEEP_BELOW_BYTES) return null;
  return { width: Math.round(width * scale), height: Math.round(height * scale) };
}

function jpeg_name(name: string): string {
  const dot = name.lastIndexOf('.');
  return `${dot > 0 ? name.slice(0, dot) : name}.jpg`;
}

/**
 * Scales a picture down so that its longer side is at most `longest` and
 * re-encodes it as JPEG; a small picture, or one that can't be decoded or
 * encoded, comes back unchanged.
 */
export async function shrink_image(file: File, longest = 1600, quality = 0.85): Promise<File> {
  try {
    const bitmap = await createImageBitmap(file);
    const plan = shrink_plan(bitmap.width, bitmap.height, file.size, longest);
    if (!plan) {
      bitmap.close();
      return file;
    }
    const canvas = document.createElement('canvas');
    canvas.width = plan.width;
    canvas.height = plan.height;
    const context = canvas.getContext('2d');
    if (!context) return file;
    context.drawImage(bitmap, 0, 0, plan.width, plan.height);
    bitmap.close();
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/jpeg', quality));
    if (!blob) return file;
    return new File([blob], jpeg_name(file.name), { type: 'image/jpeg', lastModified: Date.now() });
  } catch {
    return file;
  }
}

export function read_data_url(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}
