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

// Puts an image into a card's box, as a front paper doll when `figure`.
export async function fillView(box, url, figure) {
  const latest = claimView(box);
  try {
    const img = await imgOf(url, S.imgs);
    if (!latest()) return;
    const el = figure ? paperDoll(img, 8) : img.cloneNode();
    el.classList.add('px', 'pic');
    for (const old of box.querySelectorAll(':scope > img, :scope > canvas')) old.remove();
    box.appendChild(el);
  } catch {
    // The box stays empty.
  }
}
