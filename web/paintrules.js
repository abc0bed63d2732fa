// Rules of the Paint panel, the pixel editor of a slot: its tools and keys,
// brush sizes and footprints, zoom steps and the mapping between the
// editor's screen and the texture's pixels, colours (hex with alpha, the
// recent list), and where a point of the 3D model lands in the texture
// (its UV, the mirrored side). No page elements; the panel itself is
// paint.js, the pixel maths it shares with Recolour pixels.js.
import { linePoints } from './pixels.js';

// ---------------------------------------------------------------------------
// Tools and keys

export const TOOLS = Object.freeze([
  { key: 'pencil', label: 'Pencil', letter: 'b', title: 'Pencil (B): paint pixels' },
  { key: 'eraser', label: 'Eraser', letter: 'e', title: 'Eraser (E): make pixels fully transparent' },
  { key: 'fill', label: 'Fill', letter: 'g', title: 'Fill (G): fill an area of one colour' },
  { key: 'eyedropper', label: 'Pick', letter: 'i', title: 'Eyedropper (I): take a colour from the texture' },
  { key: 'line', label: 'Line', letter: 'l', title: 'Line (L): drag a straight line' },
]);

// The tools that also work on the 3D model: a line has no straight path
// across a model's faces.
export const MODEL_TOOLS = Object.freeze(['pencil', 'eraser', 'fill', 'eyedropper']);

export const usesModel = (tool) => MODEL_TOOLS.includes(tool);

/**
 * The editor's key table: `key` is the event's key, `mods` its modifier
 * flags. Returns { tool }, { swap: true }, { size: ±1 } or null. Keys with
 * Ctrl, Alt or Meta belong to the studio (undo, redo, saving…).
 */
export function paintKey(key, { ctrl = false, meta = false, alt = false } = {}) {
  if (ctrl || meta || alt) return null;
  const k = String(key ?? '').toLowerCase();
  const tool = TOOLS.find((t) => t.letter === k);
  if (tool) return { tool: tool.key };
  if (k === 'x') return { swap: true };
  if (k === '[') return { size: -1 };
  if (k === ']') return { size: 1 };
  return null;
}

// ---------------------------------------------------------------------------
// Brush

export const SIZE_MIN = 1;
export const SIZE_MAX = 8;

/** A brush size made a whole number within 1…8. */
export function clampSize(size) {
  const n = Math.round(Number(size));
  if (!Number.isFinite(n)) return SIZE_MIN;
  return Math.max(SIZE_MIN, Math.min(SIZE_MAX, n));
}

/**
 * The pixels a brush of this size covers, as [dx, dy] offsets from the pixel
 * under the pointer: a disc of that diameter (sizes up to 3 are squares),
 * centred on the pixel for odd sizes and reaching one pixel further right
 * and down for even ones.
 */
export function brushFootprint(size) {
  const s = clampSize(size);
  const start = -Math.floor((s - 1) / 2);
  const r = s / 2;
  const out = [];
  for (let j = 0; j < s; j++) {
    for (let i = 0; i < s; i++) {
      const cx = i + 0.5 - r, cy = j + 0.5 - r;
      if (cx * cx + cy * cy <= r * r + 1e-9) out.push([start + i, start + j]);
    }
  }
  return out;
}

/**
 * Stamps the footprint at every pixel of the line from (x0, y0) to (x1, y1)
 * into `raster`, IN PLACE (a stroke's working copy), in rgba ([r, g, b, a]).
 * Pixels outside the raster are left out; a pixel already of that exact
 * colour is not counted, nor is one already fully transparent when rgba is
 * (erasing keeps the colour hidden under it, which the game may still read).
 * Returns the number of pixels changed.
 */
export function stampLine(raster, x0, y0, x1, y1, footprint, rgba) {
  const { width: w, height: h, data: d } = raster;
  let count = 0;
  if (![x0, y0, x1, y1].every(Number.isInteger)) return 0;
  const [r, g, b] = rgba;
  const a = rgba[3] ?? 255;
  for (const [px, py] of linePoints(x0, y0, x1, y1)) {
    for (const [dx, dy] of footprint) {
      const x = px + dx, y = py + dy;
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      const i = (y * w + x) * 4;
      if (d[i] === r && d[i + 1] === g && d[i + 2] === b && d[i + 3] === a) continue;
      if (a === 0 && d[i + 3] === 0) continue;
      d[i] = r;
      d[i + 1] = g;
      d[i + 2] = b;
      d[i + 3] = a;
      count++;
    }
  }
  return count;
}

// The eraser's colour: fully transparent.
export const CLEAR = Object.freeze([0, 0, 0, 0]);

// ---------------------------------------------------------------------------
// Zoom and the editor's screen

// Zoom factors (screen pixels per texture pixel) the editor steps through.
export const ZOOMS = Object.freeze([0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64]);

// From this zoom on, a grid line runs between the pixels.
export const GRID_FROM = 8;

/** The next zoom step in (dir > 0) or out (dir < 0) from `zoom`, kept within the steps. */
export function zoomStep(zoom, dir) {
  if (dir > 0) return ZOOMS.find((z) => z > zoom + 1e-9) ?? ZOOMS[ZOOMS.length - 1];
  return [...ZOOMS].reverse().find((z) => z < zoom - 1e-9) ?? ZOOMS[0];
}

/**
 * The view that shows a width×height texture whole and centred in a box of
 * boxW×boxH screen pixels, at the largest zoom step that fits (the smallest
 * step when none does). A view is { zoom, panX, panY }: the texture's pixel
 * (x, y) starts at screen (panX + x·zoom, panY + y·zoom).
 */
export function fitView(width, height, boxW, boxH) {
  const fits = [...ZOOMS].reverse().find((z) => width * z <= boxW && height * z <= boxH) ?? ZOOMS[0];
  return centred(width, height, boxW, boxH, fits);
}

const centred = (width, height, boxW, boxH, zoom) => ({
  zoom, panX: Math.round((boxW - width * zoom) / 2), panY: Math.round((boxH - height * zoom) / 2),
});

/** The view at `zoom` that keeps the texture's point under screen (sx, sy) where it is. */
export function zoomAbout(view, zoom, sx, sy) {
  const ix = (sx - view.panX) / view.zoom, iy = (sy - view.panY) / view.zoom;
  return { zoom, panX: sx - ix * zoom, panY: sy - iy * zoom };
}

/** The texture pixel [x, y] under screen point (sx, sy); it may lie outside the texture. */
export const screenToPixel = (view, sx, sy) =>
  [Math.floor((sx - view.panX) / view.zoom), Math.floor((sy - view.panY) / view.zoom)];

/** The screen point where texture pixel (x, y) starts (its top-left corner). */
export const pixelToScreen = (view, x, y) => [view.panX + x * view.zoom, view.panY + y * view.zoom];

export const insideRaster = (raster, x, y) => x >= 0 && y >= 0 && x < raster.width && y < raster.height;

// ---------------------------------------------------------------------------
// Colours

/**
 * "#rrggbb", "#rrggbbaa", "#rgb" or "#rgba" (the "#" optional) → [r, g, b, a]
 * (a is 255 when not given); null for anything else.
 */
export function parseColour(text) {
  const m = /^#?([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(String(text ?? '').trim());
  if (!m) return null;
  const hex = m[1].length <= 4 ? [...m[1]].map((c) => c + c).join('') : m[1];
  const out = [0, 2, 4, 6].filter((i) => i < hex.length).map((i) => parseInt(hex.slice(i, i + 2), 16));
  if (out.length === 3) out.push(255);
  return out;
}

const two = (v) => Math.max(0, Math.min(255, Math.round(Number(v) || 0))).toString(16).padStart(2, '0');

/** [r, g, b, a] → "#rrggbb" (the colour input's form). */
export const rgbHex = (rgba) => '#' + rgba.slice(0, 3).map(two).join('');

/** [r, g, b, a] → "#rrggbbaa", or "#rrggbb" when fully opaque. */
export const colourHex = (rgba) => rgbHex(rgba) + ((rgba[3] ?? 255) === 255 ? '' : two(rgba[3]));

/** An alpha input (0…255) made a whole byte. */
export function clampAlpha(value) {
  const n = Math.round(Number(value));
  if (!Number.isFinite(n)) return 255;
  return Math.max(0, Math.min(255, n));
}

// Colours the recent list keeps.
export const RECENT_MAX = 12;

/** The recent list with rgba first: once each (alpha counts), at most RECENT_MAX. */
export function pushRecent(list, rgba, max = RECENT_MAX) {
  const key = colourHex(rgba);
  return [rgba.slice(0, 4), ...list.filter((c) => colourHex(c) !== key)].slice(0, max);
}

/** The colour of a raster's pixel, [r, g, b, a]. */
export function pixelColour(raster, x, y) {
  const i = (y * raster.width + x) * 4;
  return [raster.data[i], raster.data[i + 1], raster.data[i + 2], raster.data[i + 3]];
}

// ---------------------------------------------------------------------------
// The 3D model

/**
 * The texture pixel [x, y] a point of a model's face shows. uv: the point's
 * texture coordinates (fractions; v runs down the texture as in the quad
 * records, unless flipY). offset: the texture's shift [u, v] (an animated
 * texture's frame). rect: the face's UV bounds [uMin, vMin, uMax, vMax],
 * which keep a point on the face's edge on the face's own pixels rather than
 * its neighbour's. UVs past the edge repeat, as the preview draws them.
 */
export function uvToPixel(uv, width, height, { offset = [0, 0], rect = null, flipY = false } = {}) {
  const along = (t, lo, hi, size) => {
    let p = Math.floor(t * size);
    if (lo != null) {
      const first = Math.floor(lo * size + 1e-6);
      const last = Math.max(first, Math.ceil(hi * size - 1e-6) - 1);
      p = Math.max(first, Math.min(last, p));
    }
    return ((p % size) + size) % size;
  };
  const [ou, ov] = offset;
  const x = along(uv[0] + ou, rect && rect[0] + ou, rect && rect[2] + ou, width);
  const y = along(uv[1] + ov, rect && rect[1] + ov, rect && rect[3] + ov, height);
  return [x, flipY ? height - 1 - y : y];
}

/** The UV bounds [uMin, vMin, uMax, vMax] of a face's corners ([u, v] each). */
export function uvBounds(corners) {
  const us = corners.map((c) => c[0]), vs = corners.map((c) => c[1]);
  return [Math.min(...us), Math.min(...vs), Math.max(...us), Math.max(...vs)];
}

/**
 * A point or direction [x, y, z] of a model mirrored across its left/right
 * middle (the plane x = 0 of the model's own space, where the preview's
 * models are centred).
 */
export const mirrorX = ([x, y, z]) => [-x, y, z];

/**
 * Which of a ray's hits a stroke paints: the first whose texel shows (not
 * fully transparent), so an empty overlay (a hat layer) lets the stroke
 * through to the face under it; when every texel there is empty, the first.
 * hits: in order along the ray; alphaOf(hit) → the texel's alpha.
 */
export function paintedHit(hits, alphaOf) {
  if (!hits.length) return null;
  return hits.find((h) => alphaOf(h) > 0) ?? hits[0];
}

// ---------------------------------------------------------------------------
// Texts

// The name the edit goes under: Recolour's generic word, so no rename is
// offered for it.
export const EDIT_NAME = 'edited.png';

export const sizeText = (size) => `${clampSize(size)} px`;
export const zoomText = (zoom) => (zoom >= 1 ? `${zoom}×` : `1/${Math.round(1 / zoom)}×`);
