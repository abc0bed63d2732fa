// Pictures put into boxes: a card's old or new skin, a changes row's
// thumbnails, the mapper's overlay. Of the pictures under way into one box
// only the last asked for lands.
import { S } from './state.js';
import { imgOf, paperDoll } from './imgtools.js';

// Several pictures may be under way into one box at once (hovering the
// mapper's rows redraws the old card each time); only the last one asked for
// may land. Returns a test of whether this draw is still the last.
const drawTurns = new WeakMap();
export function claimView(box) {
  const turn = (drawTurns.get(box) || 0) + 1;
  drawTurns.set(box, turn);
  return () => drawTurns.get(box) === turn;
}

// One rectangle of an image ({x, y, w, h}) on a canvas of its own.
function cropOf(img, crop) {
  const c = document.createElement('canvas');
  c.width = crop.w;
  c.height = crop.h;
  c.getContext('2d').drawImage(img, crop.x, crop.y, crop.w, crop.h, 0, 0, crop.w, crop.h);
  return c;
}

// Puts an image into a card's box, as a front paper doll when `figure`, or
// only its rectangle `crop` (the first frame of an animation) when given and
// the image holds it.
export async function fillView(box, url, figure, crop = null) {
  const latest = claimView(box);
  try {
    const img = await imgOf(url, S.imgs);
    if (!latest()) return;
    const fits = crop && crop.x + crop.w <= img.naturalWidth && crop.y + crop.h <= img.naturalHeight;
    const el = fits ? cropOf(img, crop) : figure ? paperDoll(img, 8) : img.cloneNode();
    el.classList.add('px', 'pic');
    for (const old of box.querySelectorAll(':scope > img, :scope > canvas')) old.remove();
    box.appendChild(el);
  } catch {
    // The box stays empty.
  }
}
