// Thumbnails of the sidebar list. Each is made once per texture and effective
// edit: the image is fetched and decoded off the main thread
// (createImageBitmap), scaled onto a 40×40 canvas by the 2D context with
// smoothing off, and the full-size image is let go at once. The list lets go
// of those of rows far out of view (keepThumbs), and at most a few hundred
// are kept in any case, so rows scrolled far away are drawn again when they
// come back. At most a few images load at a time, newest rows
// first; a load whose rows have left the view before it started is skipped.
import { thumbKey, LruCache, LoadQueue } from './listrules.js';

export const THUMB_SIZE = 40;
const KEEP = 600;
const IN_FLIGHT = 6;

const cache = new LruCache(KEEP); // key -> 40×40 canvas, or null for an unreadable image
const queue = new LoadQueue(IN_FLIGHT);
const boxes = new Map(); // key -> Set of boxes waiting for it

function newCanvas() {
  const c = document.createElement('canvas');
  c.width = THUMB_SIZE;
  c.height = THUMB_SIZE;
  return c;
}

function context(c) {
  const ctx = c.getContext('2d');
  ctx.imageSmoothingEnabled = false;
  return ctx;
}

// The face of a player skin (with its hat layer), one frame of an animation
// (crop: {x, y, w, h}), or the whole image fitted and centred;
// nearest-neighbour, as the page draws every texture.
export function drawScaled(ctx, img, face, size = THUMB_SIZE, crop = null) {
  if (crop) {
    const k = Math.min(size / crop.w, size / crop.h);
    ctx.drawImage(img, crop.x, crop.y, crop.w, crop.h, (size - crop.w * k) / 2, (size - crop.h * k) / 2, crop.w * k, crop.h * k);
    return;
  }
  const w = img.width, h = img.height;
  if (!w || !h) return;
  if (face && w === h) {
    const s = w / 64;
    ctx.drawImage(img, 8 * s, 8 * s, 8 * s, 8 * s, 0, 0, size, size);
    ctx.drawImage(img, 40 * s, 8 * s, 8 * s, 8 * s, 0, 0, size, size);
    return;
  }
  const k = Math.min(size / w, size / h);
  ctx.drawImage(img, (size - w * k) / 2, (size - h * k) / 2, w * k, h * k);
}

async function decode(src) {
  const res = await fetch(src);
  if (!res.ok) throw new Error(res.statusText);
  return createImageBitmap(await res.blob());
}

async function make(key, src, face, crop) {
  let thumb = null;
  try {
    const img = await decode(src);
    thumb = newCanvas();
    // A replacement of another size than the strip's is drawn whole.
    const fits = crop && crop.x + crop.w <= img.width && crop.y + crop.h <= img.height;
    drawScaled(context(thumb), img, face, THUMB_SIZE, fits ? crop : null);
    img.close?.();
  } catch {
    // An unreadable image leaves its boxes empty.
  }
  cache.set(key, thumb);
  const waiting = boxes.get(key);
  boxes.delete(key);
  for (const box of waiting || []) if (box.isConnected) show(box, thumb);
}

function show(box, thumb) {
  if (!thumb) return;
  const c = newCanvas();
  c.classList.add('px');
  context(c).drawImage(thumb, 0, 0);
  box.replaceChildren(c);
}

const stillWanted = (key) => () => {
  const set = boxes.get(key);
  if (set) for (const box of set) if (box.isConnected) return true;
  boxes.delete(key);
  return false;
};

/**
 * Fills box with the thumbnail of src (a face when `face` and the image is
 * square; only the rectangle `crop` of it, the first frame of an animation,
 * when given): at once when it is cached, else when its load is done; loads
 * of lower rank() start first. Resolves when the box has its picture or the
 * load was skipped or failed.
 */
export function thumbInto(box, src, face, rank, crop = null) {
  const key = thumbKey(src, face, crop);
  if (cache.has(key)) {
    show(box, cache.get(key));
    return Promise.resolve();
  }
  let set = boxes.get(key);
  if (!set) boxes.set(key, (set = new Set()));
  set.add(box);
  return queue.add(key, () => make(key, src, face, crop), stillWanted(key), rank);
}

/** Lets go of every kept thumbnail but those of `keys` (thumbKey texts). */
export function keepThumbs(keys) {
  cache.keepOnly(keys);
}

// For tests and the benchmark: how many thumbnails are kept and loading,
// and whether the one of a source is kept.
export const thumbStats = () => ({ cached: cache.size, waiting: queue.pending, running: queue.running });
export const thumbKept = (src, face, crop = null) => cache.has(thumbKey(src, face, crop));
