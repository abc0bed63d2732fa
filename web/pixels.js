// Pixel maths for making a new look in the studio: recolouring, the palette
// and palette swaps, flood fill and lines. Works on rasters
// ({ width, height, data } with data a Uint8ClampedArray of RGBA) and never
// changes its input: every operation gives a fresh raster. No page elements,
// so Node tests run it.
//
// A mask, where given, is one byte per pixel (row by row): non-zero where a
// pixel may change. Alpha is never changed by a recolour or a swap, and fully
// transparent pixels keep their colour values untouched (the game may still
// read them, and a saved PNG keeps them).

const clamp01 = (v) => (v < 0 ? 0 : v > 1 ? 1 : v);
const byte = (v) => (v < 0 ? 0 : v > 255 ? 255 : Math.round(v));

export const copyRaster = (src) => ({ width: src.width, height: src.height, data: new Uint8ClampedArray(src.data) });

const mayChange = (mask, i) => !mask || mask[i] !== 0;

// ---------------------------------------------------------------------------
// Colour spaces

/** RGB bytes → [hue 0…360, saturation 0…1, lightness 0…1]. */
export function rgbToHsl(r, g, b) {
  r /= 255;
  g /= 255;
  b /= 255;
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return [h * 60, s, l];
}

function hueChannel(p, q, t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1 / 6) return p + (q - p) * 6 * t;
  if (t < 1 / 2) return q;
  if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
  return p;
}

/** [hue in degrees (any), saturation 0…1, lightness 0…1] → RGB bytes. */
export function hslToRgb(h, s, l) {
  s = clamp01(s);
  l = clamp01(l);
  if (s === 0) {
    const v = byte(l * 255);
    return [v, v, v];
  }
  const t = (((h % 360) + 360) % 360) / 360;
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [byte(hueChannel(p, q, t + 1 / 3) * 255), byte(hueChannel(p, q, t) * 255), byte(hueChannel(p, q, t - 1 / 3) * 255)];
}

/** "#rrggbb" (or "rrggbb", or "#rgb") → [r, g, b]; null for anything else. */
export function parseHex(text) {
  const m = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(String(text ?? '').trim());
  if (!m) return null;
  const hex = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

export const toHex = ([r, g, b]) => '#' + [r, g, b].map((v) => byte(v).toString(16).padStart(2, '0')).join('');

// ---------------------------------------------------------------------------
// Recolour

export const NEUTRAL = Object.freeze({ hue: 0, saturation: 0, lightness: 0, contrast: 0, tint: '#ffffff', strength: 0 });

// Moves v (0…1) towards 1 by a positive amount or towards 0 by a negative one
// (amount −1…1), so ±100 % reach white/black or grey and back stays in range.
const push = (v, amount) => (amount >= 0 ? v + (1 - v) * amount : v * (1 + amount));

/**
 * The raster with its colours changed. opts: hue (−180…180 degrees),
 * saturation, lightness, contrast (each −100…100 percent), tint ("#rrggbb")
 * and strength (0…100 percent: how far each colour goes to the tint's hue and
 * saturation, its own lightness kept so shading stays). Settings left at
 * NEUTRAL change nothing, byte for byte. mask: which pixels may change.
 */
export function recolourPx(src, opts = {}, mask = null) {
  const o = { ...NEUTRAL, ...opts };
  const hue = Number(o.hue) || 0;
  const sat = Math.max(-1, Math.min(1, (Number(o.saturation) || 0) / 100));
  const light = Math.max(-1, Math.min(1, (Number(o.lightness) || 0) / 100));
  const con = Math.max(-1, Math.min(1, (Number(o.contrast) || 0) / 100));
  const strength = clamp01((Number(o.strength) || 0) / 100);
  const tint = parseHex(o.tint) || [255, 255, 255];
  const [tintH, tintS] = rgbToHsl(...tint);
  const hsl = hue !== 0 || sat !== 0 || light !== 0;
  // Contrast stretches round the middle grey: +100 % is a hard step, −100 % flat grey.
  const factor = con >= 0 ? 1 / Math.max(0.01, 1 - con) : 1 + con;
  const out = copyRaster(src);
  const d = out.data;
  if (!hsl && con === 0 && strength === 0) return out;
  for (let i = 0, px = 0; i < d.length; i += 4, px++) {
    if (d[i + 3] === 0 || !mayChange(mask, px)) continue;
    let r = d[i], g = d[i + 1], b = d[i + 2];
    if (hsl) {
      const [h, s, l] = rgbToHsl(r, g, b);
      [r, g, b] = hslToRgb(h + hue, push(s, sat), push(l, light));
    }
    if (con !== 0) {
      r = byte((r - 127.5) * factor + 127.5);
      g = byte((g - 127.5) * factor + 127.5);
      b = byte((b - 127.5) * factor + 127.5);
    }
    if (strength > 0) {
      const [, , l] = rgbToHsl(r, g, b);
      const [tr, tg, tb] = hslToRgb(tintH, tintS, l);
      r = byte(r + (tr - r) * strength);
      g = byte(g + (tg - g) * strength);
      b = byte(b + (tb - b) * strength);
    }
    d[i] = r;
    d[i + 1] = g;
    d[i + 2] = b;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Palette

const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
const rgbKey = (r, g, b) => (r << 16) | (g << 8) | b;
const keyRgb = (k) => [(k >> 16) & 255, (k >> 8) & 255, k & 255];

/**
 * The colours the raster shows (pixels not fully transparent, within the mask),
 * grouped by similarity: a colour joins the group of the first more common
 * colour within `tolerance` (RGB distance), else starts its own. Returns
 * groups [{ colour: [r, g, b] (the group's most common), count, members:
 * [{ colour, count }] }], the most common group first; ties by colour.
 */
export function paletteOf(src, { tolerance = 0, mask = null } = {}) {
  const counts = new Map();
  const d = src.data;
  for (let i = 0, px = 0; i < d.length; i += 4, px++) {
    if (d[i + 3] === 0 || !mayChange(mask, px)) continue;
    const k = rgbKey(d[i], d[i + 1], d[i + 2]);
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  const colours = [...counts].sort((a, b) => b[1] - a[1] || a[0] - b[0]);
  const groups = [];
  for (const [k, count] of colours) {
    const colour = keyRgb(k);
    const home = tolerance > 0 ? groups.find((g) => dist(g.colour, colour) <= tolerance) : null;
    if (home) {
      home.count += count;
      home.members.push({ colour, count });
    } else {
      groups.push({ colour, count, members: [{ colour, count }] });
    }
  }
  return groups.sort((a, b) => b.count - a.count || rgbKey(...a.colour) - rgbKey(...b.colour));
}

/**
 * One colour replaced by another. opts: from, to ([r, g, b]), tolerance (RGB
 * distance; 0 takes only the exact colour), mask. Within the tolerance the
 * shades near `from` move by the same hue, saturation and lightness
 * difference as `from` to `to`, so shading steps come along; `from` itself
 * becomes exactly `to`. Alpha and fully transparent pixels are kept.
 * Returns { raster, count } (count: pixels changed).
 */
export function swapPx(src, { from, to, tolerance = 0, mask = null } = {}) {
  const out = copyRaster(src);
  if (!from || !to) return { raster: out, count: 0 };
  const [fh, fs, fl] = rgbToHsl(...from);
  const [th, ts, tl] = rgbToHsl(...to);
  // A grey has no hue of its own: shades then take the new colour's hue.
  const greyFrom = fs === 0;
  const dh = th - fh, ds = ts - fs, dl = tl - fl;
  const d = out.data;
  let count = 0;
  for (let i = 0, px = 0; i < d.length; i += 4, px++) {
    if (d[i + 3] === 0 || !mayChange(mask, px)) continue;
    const c = [d[i], d[i + 1], d[i + 2]];
    let next;
    if (c[0] === from[0] && c[1] === from[1] && c[2] === from[2]) next = to;
    else if (tolerance > 0 && dist(c, from) <= tolerance) {
      const [h, s, l] = rgbToHsl(...c);
      next = hslToRgb(greyFrom ? th : h + dh, s + ds, l + dl);
    } else continue;
    if (next[0] === c[0] && next[1] === c[1] && next[2] === c[2]) continue;
    d[i] = next[0];
    d[i + 1] = next[1];
    d[i + 2] = next[2];
    count++;
  }
  return { raster: out, count };
}

// ---------------------------------------------------------------------------
// Flood fill and lines

// Two pixels count as one colour when their RGBA bytes match, or when both
// are fully transparent (their hidden colour values do not show).
function sameColour(d, i, j) {
  if (d[i + 3] === 0 && d[j + 3] === 0) return true;
  return d[i] === d[j] && d[i + 1] === d[j + 1] && d[i + 2] === d[j + 2] && d[i + 3] === d[j + 3];
}

function setPixel(d, i, rgba) {
  d[i] = rgba[0];
  d[i + 1] = rgba[1];
  d[i + 2] = rgba[2];
  d[i + 3] = rgba[3] ?? 255;
}

/**
 * Fills the colour under (x, y) with rgba ([r, g, b, a]; a defaults to 255):
 * the area of that colour joined by edges to it when `contiguous` (the
 * default), else that colour everywhere. mask: which pixels may change (a
 * masked-out pixel also stops the spread). Returns { raster, count }.
 */
export function floodFillPx(src, x, y, rgba, { contiguous = true, mask = null } = {}) {
  const out = copyRaster(src);
  const { width: w, height: h } = out;
  const d = out.data;
  if (!Number.isInteger(x) || !Number.isInteger(y) || x < 0 || y < 0 || x >= w || y >= h) return { raster: out, count: 0 };
  const seed = (y * w + x) * 4;
  const chosen = new Uint8Array(w * h);
  const take = (px) => mayChange(mask, px) && sameColour(src.data, px * 4, seed);
  if (contiguous) {
    const stack = [y * w + x];
    if (!take(stack[0])) return { raster: out, count: 0 };
    chosen[stack[0]] = 1;
    while (stack.length) {
      const px = stack.pop();
      const cx = px % w, cy = (px - cx) / w;
      const next = [cx > 0 && px - 1, cx < w - 1 && px + 1, cy > 0 && px - w, cy < h - 1 && px + w];
      for (const n of next) {
        if (n === false || chosen[n] || !take(n)) continue;
        chosen[n] = 1;
        stack.push(n);
      }
    }
  } else {
    for (let px = 0; px < w * h; px++) if (take(px)) chosen[px] = 1;
  }
  let count = 0;
  for (let px = 0; px < w * h; px++) {
    if (!chosen[px]) continue;
    setPixel(d, px * 4, rgba);
    count++;
  }
  return { raster: out, count };
}

/** The pixels of a line from (x0, y0) to (x1, y1), both ends included (Bresenham). */
export function linePoints(x0, y0, x1, y1) {
  const points = [];
  const dx = Math.abs(x1 - x0), dy = -Math.abs(y1 - y0);
  const sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  let err = dx + dy;
  for (;;) {
    points.push([x0, y0]);
    if (x0 === x1 && y0 === y1) break;
    const e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return points;
}

/**
 * A line drawn in rgba ([r, g, b, a]) from (x0, y0) to (x1, y1), integer
 * pixel coordinates; the parts outside the raster or the mask are left out.
 * Returns { raster, count }.
 */
export function linePx(src, x0, y0, x1, y1, rgba, { mask = null } = {}) {
  const out = copyRaster(src);
  const { width: w, height: h } = out;
  let count = 0;
  if (![x0, y0, x1, y1].every(Number.isInteger)) return { raster: out, count };
  for (const [x, y] of linePoints(x0, y0, x1, y1)) {
    if (x < 0 || y < 0 || x >= w || y >= h || !mayChange(mask, y * w + x)) continue;
    setPixel(out.data, (y * w + x) * 4, rgba);
    count++;
  }
  return { raster: out, count };
}
