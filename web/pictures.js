// Pictures put into boxes: a card's old or new skin, a changes row's
// thumbnails, the mapper's overlay. Of the pictures under way into one box
// only the last asked for lands.
import { S } from './state.js';
import { imgOf, paperDoll, rasterCanvas } from './imgtools.js';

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

// A raster being edited, shown live on the new card of its texture's slot
// (Recolour's slider steps, Paint's strokes) until the stored look replaces it.
export function showInCard(path, raster) {
  const section = [...document.querySelectorAll('section.slot')].find((el) => el.dataset.path === path);
  const box = section?.querySelector('.card.new .view');
  if (!box) return;
  const c = rasterCanvas(raster);
  c.classList.add('px', 'pic', 'live');
  for (const old of box.querySelectorAll(':scope > img, :scope > canvas, :scope > .hint')) old.remove();
  box.appendChild(c);
}
