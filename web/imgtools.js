// Raster kit of the studio page: nearest-neighbour scaling, old-skin conversion,
// slim-arm test, the petrify filter, thumbnails, the paper doll and the page's
// procedural art.
//
// The pixel work is done by the functions ending in "Px", over plain rasters
// { width, height, data } with RGBA bytes, rows from the top (the shape of a
// canvas ImageData). They touch no DOM, so they run the same in Node and in the
// page. The canvas functions without the suffix only move pixels in and out of
// canvases around them.

// ---------------------------------------------------------------------------
// Rasters

export function newRaster(width, height) {
  width = Math.max(0, Math.floor(width));
  height = Math.max(0, Math.floor(height));
  return { width, height, data: new Uint8ClampedArray(width * height * 4) };
}

// "#rrggbb" → [r, g, b, 255]
export function hexRGBA(hex) {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255, 255];
}

export function fillRect(r, x, y, w, h, rgba) {
  const x0 = Math.max(0, x), y0 = Math.max(0, y);
  const x1 = Math.min(r.width, x + w), y1 = Math.min(r.height, y + h);
  for (let yy = y0; yy < y1; yy++) {
    for (let xx = x0; xx < x1; xx++) {
      const o = (yy * r.width + xx) * 4;
      r.data[o] = rgba[0];
      r.data[o + 1] = rgba[1];
      r.data[o + 2] = rgba[2];
      r.data[o + 3] = rgba[3];
    }
  }
}

// Source index of every destination pixel centre along one axis, or -1 where
// the sample falls outside the source image. A destination pixel belongs to the
// target span when its centre lies in [d, d + dl).
function axisMap(sStart, sLen, sLimit, dStart, dLen, dLimit, flip) {
  const lo = Math.max(0, Math.ceil(dStart - 0.5));
  const hi = Math.min(dLimit, Math.ceil(dStart + dLen - 0.5));
  const map = [];
  if (!(dLen > 0) || !(sLen > 0)) return { lo, hi: lo, map };
  // Rounding must not carry a sample out of the source rectangle.
  const first = Math.floor(sStart);
  const last = Math.ceil(sStart + sLen) - 1;
  for (let d = lo; d < hi; d++) {
    const t = ((d + 0.5 - dStart) * sLen) / dLen;
    let s = Math.floor(flip ? sStart + sLen - t : sStart + t);
    if (s < first) s = first;
    if (s > last) s = last;
    map.push(s >= 0 && s < sLimit ? s : -1);
  }
  return { lo, hi, map };
}

// Draws the source rectangle of src stretched over the target rectangle of dst,
// nearest-neighbour, composited source-over as a 2D canvas does. Rectangles may
// be fractional; `flip` mirrors the piece left to right.
export function blit(dst, src, opts = {}) {
  const {
    sx = 0, sy = 0, sw = src.width, sh = src.height,
    dx = 0, dy = 0, dw = sw, dh = sh, flip = false,
  } = opts;
  const cols = axisMap(sx, sw, src.width, dx, dw, dst.width, flip);
  const rows = axisMap(sy, sh, src.height, dy, dh, dst.height, false);
  const s = src.data, d = dst.data;
  for (let yi = rows.lo; yi < rows.hi; yi++) {
    const syi = rows.map[yi - rows.lo];
    if (syi < 0) continue;
    const srow = syi * src.width, drow = yi * dst.width;
    for (let xi = cols.lo; xi < cols.hi; xi++) {
      const sxi = cols.map[xi - cols.lo];
      if (sxi < 0) continue;
      const so = (srow + sxi) * 4, o = (drow + xi) * 4;
      const sa = s[so + 3];
      if (sa === 0) continue;
      const da = d[o + 3];
      if (sa === 255 || da === 0) {
        d[o] = s[so];
        d[o + 1] = s[so + 1];
        d[o + 2] = s[so + 2];
        d[o + 3] = sa;
        continue;
      }
      // Source-over on straight (non-premultiplied) colour.
      const a = sa / 255, b = (da / 255) * (1 - a), out = a + b;
      d[o] = Math.round((s[so] * a + d[o] * b) / out);
      d[o + 1] = Math.round((s[so + 1] * a + d[o + 1] * b) / out);
      d[o + 2] = Math.round((s[so + 2] * a + d[o + 2] * b) / out);
      d[o + 3] = Math.round(out * 255);
    }
  }
  return dst;
}

// ---------------------------------------------------------------------------
// Pixel operations

export function scaleNearestPx(src, width, height) {
  return blit(newRaster(width, height), src, { dw: width, dh: height });
}

export function padCropPx(src, width, height) {
  return blit(newRaster(width, height), src);
}

// The six faces of a 16×16 limb block: source (x, y, w, h) and target (x, y),
// relative to the block corners. Each is copied mirrored left to right.
export const LIMB_MIRROR = [
  [4, 0, 4, 4, 4, 0], // top
  [8, 0, 4, 4, 8, 0], // bottom
  [8, 4, 4, 12, 0, 4], // outer side
  [4, 4, 4, 12, 4, 4], // front
  [0, 4, 4, 12, 8, 4], // inner side
  [12, 4, 4, 12, 12, 4], // back
];

// k: pixels per layout pixel.
function mirrorLimb(dst, src, su, sv, du, dv, k = 1) {
  for (const [x, y, w, h, tx, ty] of LIMB_MIRROR) {
    blit(dst, src, {
      sx: (su + x) * k, sy: (sv + y) * k, sw: w * k, sh: h * k, dx: (du + tx) * k, dy: (dv + ty) * k, dw: w * k, dh: h * k,
      flip: true,
    });
  }
}

// The hat layer of the 64×32 layout (x, y, w, h).
export const LEGACY_HAT = [32, 0, 32, 16];

// Many old skins paint their hat layer solid (often black). The game shows
// such a layer as empty: when no pixel of it is even half transparent
// (alpha below 128), the whole layer is cleared. Works in place on a raster
// of the 64×32 layout at any whole multiple of its size.
export function clearSolidHatPx(img) {
  const k = img.width / 64;
  const [hx, hy, hw, hh] = LEGACY_HAT.map((v) => v * k);
  for (let y = hy; y < hy + hh; y++) {
    for (let x = hx; x < hx + hw; x++) if (img.data[(y * img.width + x) * 4 + 3] < 128) return img;
  }
  for (let y = hy; y < hy + hh; y++) img.data.fill(0, (y * img.width + hx) * 4, (y * img.width + hx + hw) * 4);
  return img;
}

// Old 64×32 layout → 64×64: a solid hat layer is cleared as the game does, and
// the left arm and leg become mirror images of the right ones. An HD skin (a
// whole multiple of 64 wide) is converted at its own detail; any other width
// through the 64-pixel layout, coming back at its own width.
export function legacyTo64Px(src) {
  const k = src.width % 64 === 0 && src.width > 0 ? src.width / 64 : 1;
  const half = clearSolidHatPx(scaleNearestPx(src, 64 * k, 32 * k));
  const full = blit(newRaster(64 * k, 64 * k), half);
  mirrorLimb(full, half, 0, 16, 16, 48, k); // leg
  mirrorLimb(full, half, 40, 16, 32, 48, k); // arm
  return k === 1 && src.width > 64 ? scaleNearestPx(full, src.width, src.width) : full;
}

// A slim arm leaves the outer two columns of the right arm's front and side
// empty (x 54–55, y 20–31 of the 64-pixel layout).
export function looksSlimPx(src) {
  if (src.width !== src.height || src.width === 0) return false;
  const r = src.width === 64 ? src : scaleNearestPx(src, 64, 64);
  for (let y = 20; y < 32; y++) {
    for (let x = 54; x < 56; x++) {
      if (r.data[(y * 64 + x) * 4 + 3] !== 0) return false;
    }
  }
  return true;
}

// Position noise of the petrify filter, in [-4.5, 4.5]. Depends only on the
// pixel number, so a texture always petrifies to the same bytes.
export function petrifyNoise(p) {
  let h = Math.imul(p, 2654435761) >>> 0;
  h = (h ^ (h >>> 15)) >>> 0;
  h = Math.imul(h, 2246822519) >>> 0;
  h = (h ^ (h >>> 13)) >>> 0;
  return ((h & 1023) / 1023 - 0.5) * 9;
}

function clampRound(v) {
  return Math.round(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Grey stone look fitted to the mod's own petrified textures. Transparent
// pixels stay as they are; alpha is kept.
export function stoneifyPx(src) {
  const out = newRaster(src.width, src.height);
  const s = src.data, d = out.data;
  const n = src.width * src.height;
  for (let p = 0; p < n; p++) {
    const o = p * 4;
    const a = s[o + 3];
    if (a === 0) {
      d[o] = s[o];
      d[o + 1] = s[o + 1];
      d[o + 2] = s[o + 2];
      continue;
    }
    const luma = 0.299 * s[o] + 0.587 * s[o + 1] + 0.114 * s[o + 2];
    const v = 0.547 * luma + 69.6 + petrifyNoise(p);
    d[o] = clampRound(v);
    d[o + 1] = clampRound(v + 2);
    d[o + 2] = clampRound(v + 4);
    d[o + 3] = a;
  }
  return out;
}

export function faceThumbPx(src, size = 40) {
  const s = src.width / 64;
  const out = newRaster(size, size);
  blit(out, src, { sx: 8 * s, sy: 8 * s, sw: 8 * s, sh: 8 * s, dw: size, dh: size });
  // Old 64×32 skins often fill the hat area with an opaque colour, so only a
  // modern skin gets its hat layer drawn.
  if (src.height >= src.width) blit(out, src, { sx: 40 * s, sy: 8 * s, sw: 8 * s, sh: 8 * s, dw: size, dh: size });
  return out;
}

export function fitThumbPx(src, size = 40) {
  const out = newRaster(size, size);
  if (!src.width || !src.height) return out;
  const k = Math.min(size / src.width, size / src.height);
  const w = src.width * k, h = src.height * k;
  return blit(out, src, { dx: (size - w) / 2, dy: (size - h) / 2, dw: w, dh: h });
}

// Front view of the figure, 16×32 units: [source x, y, w, h, target x, y,
// which skins ("all", "modern", "legacy"), mirrored]. "aw" is the arm width.
function dollPieces(aw) {
  return [
    [8, 8, 8, 8, 4, 0, 'all', false], // head
    [20, 20, 8, 12, 4, 8, 'all', false], // body
    [44, 20, aw, 12, 4 - aw, 8, 'all', false], // right arm
    [36, 52, aw, 12, 12, 8, 'modern', false], // left arm
    [44, 20, aw, 12, 12, 8, 'legacy', true], // left arm, mirrored from the right
    [4, 20, 4, 12, 4, 20, 'all', false], // right leg
    [20, 52, 4, 12, 8, 20, 'modern', false], // left leg
    [4, 20, 4, 12, 8, 20, 'legacy', true], // left leg, mirrored from the right
    [40, 8, 8, 8, 4, 0, 'all', false], // hat
    [20, 36, 8, 12, 4, 8, 'modern', false], // jacket
    [44, 36, aw, 12, 4 - aw, 8, 'modern', false], // right sleeve
    [52, 52, aw, 12, 12, 8, 'modern', false], // left sleeve
    [4, 36, 4, 12, 4, 20, 'modern', false], // right trouser leg
    [4, 52, 4, 12, 8, 20, 'modern', false], // left trouser leg
  ];
}

export function paperDollPx(src, scale = 8, slim = false) {
  const out = newRaster(16 * scale, 32 * scale);
  const s = src.width / 64;
  const modern = src.height >= src.width;
  for (const [x, y, w, h, tx, ty, when, flip] of dollPieces(slim ? 3 : 4)) {
    if (when === 'modern' && !modern) continue;
    if (when === 'legacy' && modern) continue;
    blit(out, src, {
      sx: x * s, sy: y * s, sw: w * s, sh: h * s,
      dx: tx * scale, dy: ty * scale, dw: w * scale, dh: h * scale, flip,
    });
  }
  return out;
}

// ---------------------------------------------------------------------------
// Procedural art

// Linear congruential generator: each draw gives a fraction in [0, 1), the
// same sequence on every start.
export function lcg(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

export const CHECKER_DARK = '#1b1b1b';
export const CHECKER_LIGHT = '#262626';
export const GRASS_STRIP_COLORS = ['#5cb83a', '#4fa52f', '#6ccc45', '#3f8f25'];
export const BG_TILE_COLORS = ['#132412', '#0e1a0d', '#0c160b', '#172b15'];
export const LOGO_TOP_COLORS = ['#6ccc45', '#5cb83a', '#7ad94c', '#4fa52f'];
export const LOGO_SIDE_GRASS = ['#5cb83a', '#4fa52f', '#3f8f25'];
export const LOGO_DIRT = ['#8a6141', '#7a5537', '#6b4a2f', '#966b48'];

export function checkerPx() {
  const r = newRaster(16, 16);
  fillRect(r, 0, 0, 16, 16, hexRGBA(CHECKER_DARK));
  fillRect(r, 0, 0, 8, 8, hexRGBA(CHECKER_LIGHT));
  fillRect(r, 8, 8, 8, 8, hexRGBA(CHECKER_LIGHT));
  return r;
}

export function grassStripPx() {
  const r = newRaster(32, 8);
  const draw = lcg(7);
  const colors = GRASS_STRIP_COLORS.map(hexRGBA);
  for (let x = 0; x < 32; x++) {
    const height = 3 + Math.floor(4 * draw());
    for (let y = 0; y < height; y++) fillRect(r, x, y, 1, 1, colors[Math.floor(4 * draw())]);
  }
  return r;
}

export function bgTilePx() {
  const r = newRaster(16, 16);
  const draw = lcg(42);
  const colors = BG_TILE_COLORS.map(hexRGBA);
  for (let x = 0; x < 16; x++) {
    for (let y = 0; y < 16; y++) {
      const v = draw();
      fillRect(r, x, y, 1, 1, colors[v < 0.12 ? 0 : v < 0.5 ? 1 : v < 0.9 ? 2 : 3]);
    }
  }
  return r;
}

// Cell colours of the logo's three faces, 16×16 each, indexed [i * 16 + j]
// (top) or [i * 16 + k] (sides), drawn from the generator in painting order.
export function logoCells() {
  const draw = lcg(3);
  const top = [];
  for (let i = 0; i < 16; i++) for (let j = 0; j < 16; j++) top.push(LOGO_TOP_COLORS[Math.floor(4 * draw())]);
  const side = () => {
    const cells = [];
    for (let i = 0; i < 16; i++) {
      for (let k = 0; k < 16; k++) {
        const grass = k < 3 + Math.floor(2 * draw());
        cells.push(grass ? LOGO_SIDE_GRASS[Math.floor(3 * draw())] : LOGO_DIRT[Math.floor(4 * draw())]);
      }
    }
    return cells;
  };
  const left = side();
  const right = side();
  return { top, left, right };
}

// The isometric grass block of the logo, for a canvas of side S (the width).
// Each pixel centre is mapped back into the face grids, so cells meet without
// seams or blended edges; where faces touch, the later-painted face wins.
export function logoPx(width, height = width) {
  const r = newRaster(width, height);
  const S = width, px = S / 40, ox = S / 2, oy = 0.2 * S;
  if (!(px > 0)) return r;
  const cells = logoCells();
  const toRGBA = (list) => list.map(hexRGBA);
  const top = toRGBA(cells.top), left = toRGBA(cells.left), right = toRGBA(cells.right);
  const shade = 1 - 0.18;
  for (let y = 0; y < r.height; y++) {
    for (let x = 0; x < r.width; x++) {
      const dx = x + 0.5 - ox, dy = y + 0.5 - oy;
      let c = null, dark = false;
      // Right face: from (ox, oy + 16px), i steps (px, -px/2), k steps (0, px).
      let u = dx / px, v = (dy - 16 * px + dx / 2) / px;
      if (u >= 0 && u < 16 && v >= 0 && v < 16) {
        c = right[Math.floor(u) * 16 + Math.floor(v)];
        dark = true;
      } else {
        // Left face: from (ox - 16px, oy + 8px), i steps (px, px/2), k steps (0, px).
        const lx = dx + 16 * px;
        u = lx / px;
        v = (dy - 8 * px - lx / 2) / px;
        if (u >= 0 && u < 16 && v >= 0 && v < 16) {
          c = left[Math.floor(u) * 16 + Math.floor(v)];
        } else {
          // Top face: from (ox, oy), i steps (px, px/2), j steps (-px, px/2).
          const a = (dx + 2 * dy) / (2 * px), b = (2 * dy - dx) / (2 * px);
          if (a >= 0 && a < 16 && b >= 0 && b < 16) c = top[Math.floor(a) * 16 + Math.floor(b)];
        }
      }
      if (!c) continue;
      const o = (y * r.width + x) * 4;
      const k = dark ? shade : 1;
      r.data[o] = Math.round(c[0] * k);
      r.data[o + 1] = Math.round(c[1] * k);
      r.data[o + 2] = Math.round(c[2] * k);
      r.data[o + 3] = 255;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// PNG bytes of a raster

// A canvas premultiplies alpha: it rounds the colour of half-transparent
// pixels and loses the colour of fully transparent ones, which the game may
// still read. So rasters become PNGs here, byte for byte: RGBA at 8 bits, no
// filter, synchronous so the pipeline can call it anywhere.

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes, start, end) {
  let c = 0xffffffff;
  for (let i = start; i < end; i++) c = CRC_TABLE[(c ^ bytes[i]) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function adler32(bytes) {
  let a = 1, b = 0;
  for (let i = 0; i < bytes.length; i += 4096) {
    const end = Math.min(bytes.length, i + 4096);
    for (let j = i; j < end; j++) {
      a += bytes[j];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return ((b << 16) | a) >>> 0;
}

// Deflate with the fixed Huffman codes and greedy LZ77 matching (RFC 1951):
// small and synchronous; textures repeat a lot, so it does well on them.
const LEN_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258];
const LEN_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DIST_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073,
  4097, 6145, 8193, 12289, 16385, 24577];
const DIST_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13];
const WINDOW = 32768, MAX_MATCH = 258, CHAIN = 32;

// The index of the last table entry not above v.
function bucket(table, v) {
  let i = table.length - 1;
  while (table[i] > v) i--;
  return i;
}

function deflateFixed(raw) {
  let out = new Uint8Array(Math.ceil(raw.length * 1.13) + 64);
  let pos = 0, bitBuf = 0, bitCount = 0;
  const bits = (value, count) => {
    bitBuf |= value << bitCount;
    bitCount += count;
    while (bitCount >= 8) {
      out[pos++] = bitBuf & 255;
      bitBuf >>>= 8;
      bitCount -= 8;
    }
  };
  // Huffman codes go most significant bit first.
  const code = (value, count) => {
    let r = 0;
    for (let i = 0; i < count; i++) r |= ((value >>> i) & 1) << (count - 1 - i);
    bits(r, count);
  };
  const literal = (v) => {
    if (v < 144) code(0x30 + v, 8);
    else if (v < 256) code(0x190 + v - 144, 9);
    else if (v < 280) code(v - 256, 7);
    else code(0xc0 + v - 280, 8);
  };
  bits(1, 1); // the last block
  bits(1, 2); // fixed Huffman codes
  const head = new Int32Array(1 << 15).fill(-1);
  const prev = new Int32Array(WINDOW);
  const hash = (i) => ((raw[i] << 10) ^ (raw[i + 1] << 5) ^ raw[i + 2]) & 0x7fff;
  const insert = (i) => {
    if (i + 2 >= raw.length) return;
    const k = hash(i);
    prev[i % WINDOW] = head[k];
    head[k] = i;
  };
  let i = 0;
  while (i < raw.length) {
    let best = 0, dist = 0;
    if (i + 2 < raw.length) {
      const limit = Math.min(MAX_MATCH, raw.length - i);
      let cand = head[hash(i)];
      for (let chain = 0; cand >= 0 && i - cand <= WINDOW && chain < CHAIN; chain++) {
        let n = 0;
        while (n < limit && raw[cand + n] === raw[i + n]) n++;
        if (n > best) {
          best = n;
          dist = i - cand;
          if (n === limit) break;
        }
        const next = prev[cand % WINDOW];
        if (next >= cand) break;
        cand = next;
      }
    }
    if (best >= 3) {
      const l = bucket(LEN_BASE, best);
      literal(257 + l);
      if (LEN_EXTRA[l]) bits(best - LEN_BASE[l], LEN_EXTRA[l]);
      const d = bucket(DIST_BASE, dist);
      code(d, 5);
      if (DIST_EXTRA[d]) bits(dist - DIST_BASE[d], DIST_EXTRA[d]);
      for (let k = 0; k < best; k++) insert(i + k);
      i += best;
    } else {
      literal(raw[i]);
      insert(i);
      i++;
    }
    if (pos + 16 > out.length) {
      const grown = new Uint8Array(out.length * 2);
      grown.set(out.subarray(0, pos));
      out = grown;
    }
  }
  literal(256);
  if (bitCount > 0) out[pos++] = bitBuf & 255;
  return out.subarray(0, pos);
}

// A zlib stream (RFC 1950) of the bytes.
function zlib(raw) {
  const body = deflateFixed(raw);
  const out = new Uint8Array(2 + body.length + 4);
  out[0] = 0x78;
  out[1] = 0x01;
  out.set(body, 2);
  const sum = adler32(raw);
  out.set([sum >>> 24, (sum >>> 16) & 255, (sum >>> 8) & 255, sum & 255], 2 + body.length);
  return out;
}

/** The raster as PNG file bytes (Uint8Array), every RGBA byte kept as it is. */
export function pngBytesPx(r) {
  const w = r.width, h = r.height;
  if (!(w > 0) || !(h > 0)) throw new Error('an image needs at least one pixel');
  const stride = w * 4;
  const raw = new Uint8Array((stride + 1) * h);
  for (let y = 0; y < h; y++) raw.set(r.data.subarray(y * stride, (y + 1) * stride), y * (stride + 1) + 1);
  const ihdr = new Uint8Array(13);
  const view = new DataView(ihdr.buffer);
  view.setUint32(0, w);
  view.setUint32(4, h);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const chunks = [['IHDR', ihdr], ['IDAT', zlib(raw)], ['IEND', new Uint8Array(0)]];
  const size = 8 + chunks.reduce((n, [, body]) => n + 12 + body.length, 0);
  const out = new Uint8Array(size);
  const dv = new DataView(out.buffer);
  out.set([137, 80, 78, 71, 13, 10, 26, 10]);
  let o = 8;
  for (const [type, body] of chunks) {
    dv.setUint32(o, body.length);
    for (let i = 0; i < 4; i++) out[o + 4 + i] = type.charCodeAt(i);
    out.set(body, o + 8);
    dv.setUint32(o + 8 + body.length, crc32(out, o + 4, o + 8 + body.length));
    o += 12 + body.length;
  }
  return out;
}

/** The raster as a PNG data URL, byte for byte (pngBytesPx). */
export function pngDataURLPx(r) {
  const bytes = pngBytesPx(r);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return 'data:image/png;base64,' + btoa(text);
}

// ---------------------------------------------------------------------------
// Canvas side (browser only)

export const NOT_AN_IMAGE = 'That file is not a readable image';

export function loadImg(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => (img.naturalWidth > 0 && img.naturalHeight > 0 ? resolve(img) : reject(new Error(NOT_AN_IMAGE)));
    img.onerror = () => reject(new Error(NOT_AN_IMAGE));
    img.src = src;
  });
}

// The pixels of an image file (a URL or data URL) exactly as it stores them,
// for editing: no colour management (a PNG's gAMA, cHRM or iCCP chunk would
// shift every colour) and no premultiplied alpha (which rounds the colour of
// half-transparent pixels). The browser decodes it with neither
// (createImageBitmap) and the pixels are read back through WebGL, whose upload
// keeps them as they are; a 2D canvas, which premultiplies, only where WebGL
// is missing. Rejects with NOT_AN_IMAGE for what does not decode.
export async function decodePixels(src) {
  if (typeof createImageBitmap !== 'function') return rgba(await loadImg(src)).pixels;
  let bitmap;
  try {
    const res = await fetch(src);
    if (!res.ok) throw new Error(res.statusText || `HTTP ${res.status}`);
    bitmap = await createImageBitmap(await res.blob(), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  } catch {
    throw new Error(NOT_AN_IMAGE);
  }
  try {
    if (!bitmap.width || !bitmap.height) throw new Error(NOT_AN_IMAGE);
    return glPixels(bitmap) ?? rgba(bitmap).pixels;
  } finally {
    bitmap.close?.();
  }
}

// One WebGL context for reading pixels back, made on first use and kept
// (browsers allow a page only a few); false where there is none.
let readGL = null;

function readContext() {
  if (readGL === null) {
    const c = typeof OffscreenCanvas === 'function' ? new OffscreenCanvas(1, 1) : document.createElement('canvas');
    try {
      readGL = c.getContext('webgl', { premultipliedAlpha: false, antialias: false, depth: false, stencil: false }) || false;
    } catch {
      readGL = false;
    }
  }
  return readGL && !readGL.isContextLost() ? readGL : null;
}

// The bitmap's pixels as a raster, top row first, or null when WebGL cannot
// give them.
function glPixels(bitmap) {
  const gl = readContext();
  if (!gl) return null;
  const w = bitmap.width, h = bitmap.height;
  const max = gl.getParameter(gl.MAX_TEXTURE_SIZE);
  if (w > max || h > max) return null;
  const tex = gl.createTexture();
  const fb = gl.createFramebuffer();
  try {
    gl.bindTexture(gl.TEXTURE_2D, tex);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
    gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, tex, 0);
    if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) !== gl.FRAMEBUFFER_COMPLETE) return null;
    const data = new Uint8ClampedArray(w * h * 4);
    // The texture's first row is the image's top row, and reading starts there.
    gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(data.buffer));
    if (gl.getError() !== gl.NO_ERROR) return null;
    return { width: w, height: h, data };
  } finally {
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    gl.deleteFramebuffer(fb);
    gl.deleteTexture(tex);
  }
}

// Per-tab cached loadImg: concurrent users of one URL share one load. A failed
// load is forgotten so that a later attempt tries again.
export function imgOf(url, cache) {
  const get = (k) => (cache instanceof Map ? cache.get(k) : cache[k]);
  const set = (k, v) => (cache instanceof Map ? cache.set(k, v) : (cache[k] = v));
  const drop = (k) => (cache instanceof Map ? cache.delete(k) : delete cache[k]);
  let p = get(url);
  if (!p) {
    p = loadImg(url);
    set(url, p);
    p.catch(() => {
      if (get(url) === p) drop(url);
    });
  }
  return p;
}

export function canvas(width, height) {
  const c = document.createElement('canvas');
  c.width = Math.max(0, Math.floor(width));
  c.height = Math.max(0, Math.floor(height));
  return c;
}

export function ctx2d(c) {
  const ctx = c.getContext('2d', { willReadFrequently: true });
  ctx.imageSmoothingEnabled = false;
  return ctx;
}

function isRaster(img) {
  return img && img.data && typeof img.width === 'number' && typeof img.height === 'number';
}

function sizeOf(img) {
  return { w: img.naturalWidth || img.videoWidth || img.width, h: img.naturalHeight || img.videoHeight || img.height };
}

// Copies an image or canvas onto a new canvas of its own size: the canvas, its
// context and its pixel data (an ImageData).
export function rgba(img) {
  const { w, h } = sizeOf(img);
  const c = canvas(w, h);
  const ctx = ctx2d(c);
  if (isRaster(img)) ctx.putImageData(new ImageData(new Uint8ClampedArray(img.data), img.width, img.height), 0, 0);
  else if (w && h) ctx.drawImage(img, 0, 0);
  const pixels = w && h ? ctx.getImageData(0, 0, w, h) : { width: 0, height: 0, data: new Uint8ClampedArray(0) };
  return { canvas: c, ctx, pixels };
}

// The pixels of an image element, a canvas or a raster.
export function pixelsOf(img) {
  return isRaster(img) ? img : rgba(img).pixels;
}

// A new canvas holding the raster.
export function rasterCanvas(r) {
  const c = canvas(r.width, r.height);
  if (r.width && r.height) ctx2d(c).putImageData(new ImageData(r.data, r.width, r.height), 0, 0);
  return c;
}

export const scaleNearest = (img, width, height) => rasterCanvas(scaleNearestPx(pixelsOf(img), width, height));
export const padCrop = (img, width, height) => rasterCanvas(padCropPx(pixelsOf(img), width, height));
export const legacyTo64 = (img) => rasterCanvas(legacyTo64Px(pixelsOf(img)));
export const looksSlim = (img) => looksSlimPx(pixelsOf(img));
export const stoneify = (img) => rasterCanvas(stoneifyPx(pixelsOf(img)));
export const faceThumb = (img, size = 40) => rasterCanvas(faceThumbPx(pixelsOf(img), size));
export const fitThumb = (img, size = 40) => rasterCanvas(fitThumbPx(pixelsOf(img), size));
export const paperDoll = (img, scale = 8, slim = false) => rasterCanvas(paperDollPx(pixelsOf(img), scale, slim));

// A raster's PNG keeps its bytes exactly (pngDataURLPx); a canvas gives what
// the canvas holds.
export function toPNG(c) {
  if (isRaster(c)) return c.width > 0 && c.height > 0 ? pngDataURLPx(c) : rasterCanvas(c).toDataURL('image/png');
  return c.toDataURL('image/png');
}

// A style-sheet image value for a raster.
export function cssImage(r) {
  return `url("${toPNG(rasterCanvas(r))}")`;
}

export const checkerCSS = () => cssImage(checkerPx());
export const grassStrip = () => cssImage(grassStripPx());
export const bgTile = () => cssImage(bgTilePx());

export function drawLogo(c) {
  const ctx = ctx2d(c);
  ctx.clearRect(0, 0, c.width, c.height);
  if (c.width && c.height) ctx.putImageData(new ImageData(logoPx(c.width, c.height).data, c.width, c.height), 0, 0);
}
