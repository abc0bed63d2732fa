import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  newRaster, blit, scaleNearestPx, padCropPx, legacyTo64Px, looksSlimPx, stoneifyPx, petrifyNoise,
  faceThumbPx, fitThumbPx, paperDollPx, lcg, checkerPx, grassStripPx, bgTilePx, logoPx, hexRGBA,
  GRASS_STRIP_COLORS, BG_TILE_COLORS, LOGO_TOP_COLORS, LOGO_SIDE_GRASS, LOGO_DIRT, loadImg, imgOf,
} from '../imgtools.js';
import { readPNG } from './png.js';

const CORPUS = process.env.PELTERRA_CORPUS || fileURLToPath(new URL('../../../shared/corpus', import.meta.url));
const corpus = (rel) => join(CORPUS, rel);
const needCorpus = (rel) => (existsSync(corpus(rel)) ? false : `corpus file ${rel} not found`);

const px = (r, x, y) => Array.from(r.data.subarray((y * r.width + x) * 4, (y * r.width + x) * 4 + 4));
const put = (r, x, y, c) => r.data.set(c, (y * r.width + x) * 4);
const colours = (r) => {
  const all = new Set();
  for (let y = 0; y < r.height; y++) for (let x = 0; x < r.width; x++) all.add(px(r, x, y).join(','));
  return all;
};

// Every pixel a colour of its own, so any misplaced copy shows.
function uniqueSkin(w, h, alpha = 255) {
  const r = newRaster(w, h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) put(r, x, y, [x * 3 + 1, y * 3 + 2, (x * 7 + y * 5) & 255, alpha]);
  }
  return r;
}

test('generator draws the fixed sequence in [0, 1)', () => {
  const draw = lcg(7);
  assert.equal(draw(), 1025555898 / 4294967296);
  assert.equal(draw(), 3923423697 / 4294967296);
  const d42 = lcg(42);
  for (let i = 0; i < 10000; i++) {
    const v = d42();
    assert.ok(v >= 0 && v < 1);
  }
});

test('petrify filter gives the exact stone values', () => {
  // [input pixel, expected output], pixel number = index.
  const cases = [
    [[0, 0, 0, 255], [65, 67, 69, 255]],
    [[0, 0, 0, 255], [65, 67, 69, 255]],
    [[0, 0, 0, 255], [65, 67, 69, 255]],
    [[255, 255, 255, 255], [208, 210, 212, 255]],
    [[200, 30, 40, 255], [112, 114, 116, 255]],
    [[10, 200, 90, 255], [145, 147, 149, 255]],
    [[255, 0, 0, 128], [110, 112, 114, 128]],
    [[0, 0, 0, 1], [66, 68, 70, 1]],
    [[12, 34, 56, 0], [12, 34, 56, 0]],
  ];
  const src = newRaster(cases.length, 1);
  cases.forEach(([c], i) => put(src, i, 0, c));
  const out = stoneifyPx(src);
  cases.forEach(([, want], i) => assert.deepEqual(px(out, i, 0), want, `pixel ${i}`));
  assert.equal(petrifyNoise(0), -4.5);
  // The filter makes a new image and leaves its input alone.
  assert.deepEqual(px(src, 3, 0), [255, 255, 255, 255]);
});

test('petrified black is a grey of about 70, 72, 74 within the noise, the same every time', () => {
  const src = newRaster(64, 64);
  for (let i = 0; i < 64 * 64; i++) put(src, i % 64, i >> 6, [0, 0, 0, 255]);
  const a = stoneifyPx(src), b = stoneifyPx(src);
  assert.deepEqual(a.data, b.data);
  let lo = 255, hi = 0;
  for (let i = 0; i < 64 * 64; i++) {
    const [r, g, bl, al] = px(a, i % 64, i >> 6);
    assert.equal(g - r, 2);
    assert.equal(bl - r, 4);
    assert.equal(al, 255);
    lo = Math.min(lo, r);
    hi = Math.max(hi, r);
  }
  assert.ok(lo >= 65 && hi <= 74, `${lo}..${hi}`);
  assert.ok(hi - lo >= 7, 'noise spreads the greys');
  for (let p = 0; p < 5000; p++) assert.ok(Math.abs(petrifyNoise(p)) <= 4.5);
});

// Limb pieces: source (x, y, w, h) in the right limb's block, target (x, y) in
// the left limb's block, copied mirrored.
const LIMB = [
  [4, 0, 4, 4, 4, 0], [8, 0, 4, 4, 8, 0], [8, 4, 4, 12, 0, 4],
  [4, 4, 4, 12, 4, 4], [0, 4, 4, 12, 8, 4], [12, 4, 4, 12, 12, 4],
];

const inHat = (x, y) => x >= 32 && y < 16;
const hatIsSolid = (src, k = 1) => {
  for (let y = 0; y < 16 * k; y++) for (let x = 32 * k; x < 64 * k; x++) if (px(src, x, y)[3] < 128) return false;
  return true;
};

// The upper half is kept, except a hat layer without a transparent pixel,
// which the game shows empty; k is the skin's pixels per layout pixel.
function checkLegacy(src, out, k = 1) {
  assert.equal(out.width, 64 * k);
  assert.equal(out.height, 64 * k);
  const cleared = hatIsSolid(src, k);
  for (let y = 0; y < 32 * k; y++) {
    for (let x = 0; x < 64 * k; x++) {
      const want = cleared && inHat(Math.floor(x / k), Math.floor(y / k)) ? [0, 0, 0, 0] : px(src, x, y);
      assert.deepEqual(px(out, x, y), want, `upper ${x},${y}`);
    }
  }
  const covered = new Set();
  for (const [su, sv, du, dv] of [[0, 16, 16, 48], [40, 16, 32, 48]]) {
    for (const [x, y, w, h, tx, ty] of LIMB) {
      for (let j = 0; j < h * k; j++) {
        for (let i = 0; i < w * k; i++) {
          const want = px(src, (su + x) * k + (w * k - 1 - i), (sv + y) * k + j);
          const ox = (du + tx) * k + i, oy = (dv + ty) * k + j;
          assert.deepEqual(px(out, ox, oy), want, `limb ${ox},${oy}`);
          covered.add(`${ox},${oy}`);
        }
      }
    }
  }
  for (let y = 32 * k; y < 64 * k; y++) {
    for (let x = 0; x < 64 * k; x++) {
      if (!covered.has(`${x},${y}`)) assert.equal(px(out, x, y)[3], 0, `lower ${x},${y} stays transparent`);
    }
  }
}

test('a 64×32 skin converts to 64×64 with mirrored left limbs', () => {
  const src = uniqueSkin(64, 32);
  const out = legacyTo64Px(src);
  checkLegacy(src, out);
  // Spot check against the layout by hand: the left leg's outer side (x 16–19)
  // comes from the right leg's outer side (x 8–11), flipped.
  assert.deepEqual(px(out, 16, 52), px(src, 11, 20));
  assert.deepEqual(px(out, 19, 52), px(src, 8, 20));
  // The left arm's front (x 36–39) is the right arm's front (x 44–47) flipped.
  assert.deepEqual(px(out, 36, 60), px(src, 47, 28));
});

test('a legacy hat layer without a transparent pixel is cleared, one with any is kept', () => {
  const cases = [
    // [what, alpha of one hat pixel (the rest opaque), hat cleared]
    ['solid black hat', 255, true],
    ['one pixel only half covered', 128, true],
    ['one pixel mostly transparent', 127, false],
    ['one pixel fully transparent', 0, false],
  ];
  for (const [what, alpha, cleared] of cases) {
    const src = uniqueSkin(64, 32);
    for (let y = 0; y < 16; y++) for (let x = 32; x < 64; x++) put(src, x, y, [0, 0, 0, 255]);
    const odd = alpha ? [9, 9, 9, alpha] : [0, 0, 0, 0];
    put(src, 50, 9, odd);
    const out = legacyTo64Px(src);
    checkLegacy(src, out);
    assert.deepEqual(px(out, 40, 8), cleared ? [0, 0, 0, 0] : [0, 0, 0, 255], what);
    assert.deepEqual(px(out, 50, 9), cleared ? [0, 0, 0, 0] : odd, what);
    // The face under the hat and the rest of the upper half stay.
    assert.deepEqual(px(out, 10, 10), px(src, 10, 10), what);
    assert.deepEqual(px(out, 31, 15), px(src, 31, 15), what);
    assert.deepEqual(px(out, 32, 16), px(src, 32, 16), what);
  }
  // Only legacy sources are touched: a 64×64 skin's hat stays solid.
  const modern = uniqueSkin(64, 64);
  assert.deepEqual(px(modern, 40, 8)[3], 255);
});

test('an HD legacy skin converts at its own detail', () => {
  for (const k of [2, 8]) {
    const src = newRaster(64 * k, 32 * k);
    const draw = lcg(99);
    // Any colour, never fully transparent, so every pixel shows where it went.
    for (let i = 0; i < src.data.length; i++) src.data[i] = i % 4 === 3 ? 1 + Math.floor(draw() * 255) : Math.floor(draw() * 256);
    checkLegacy(src, legacyTo64Px(src), k);
  }
});

const LEGACY_SKIN = 'skins/skinview3d/hacksore_64x32.png';
test('real legacy skins convert with the upper half kept', { skip: needCorpus(LEGACY_SKIN) }, () => {
  for (const name of ['hacksore_64x32.png', 'deadmau5_64x32.png']) {
    const src = readPNG(corpus(`skins/skinview3d/${name}`));
    checkLegacy(src, legacyTo64Px(src));
  }
});

test('slim arms', () => {
  const classic = uniqueSkin(64, 64);
  const slim = uniqueSkin(64, 64);
  for (let y = 20; y < 32; y++) for (const x of [54, 55]) put(slim, x, y, [0, 0, 0, 0]);
  assert.equal(looksSlimPx(classic), false);
  assert.equal(looksSlimPx(slim), true);
  assert.equal(looksSlimPx(scaleNearestPx(slim, 128, 128)), true, '128×128 slim');
  // Any opaque pixel in the block makes the skin classic.
  for (const [x, y] of [[54, 20], [55, 31], [55, 25]]) {
    const s = scaleNearestPx(slim, 64, 64);
    put(s, x, y, [9, 9, 9, 255]);
    assert.equal(looksSlimPx(s), false, `opaque at ${x},${y}`);
  }
  // A non-square image is never slim, even with the block empty.
  assert.equal(looksSlimPx(newRaster(64, 32)), false);
  assert.equal(looksSlimPx(newRaster(0, 0)), false);
});

test('slim arms on real skins', { skip: needCorpus('skins/skinview3d/skin-1.8-slim-no_hd.png') }, () => {
  const cases = [
    ['skins/skinview3d/skin-1.8-slim-no_hd.png', true],
    ['skins/skinview3d/skin-1.8-default-no_hd.png', false],
    ['skins/skinview3d/haka_64x64_indexed.png', false],
    ['geo/bedrock-samples/textures/entity/alex.png', true],
    ['geo/bedrock-samples/textures/entity/steve.png', false],
    ['skins/skinview3d/hacksore_64x32.png', false],
  ];
  for (const [rel, want] of cases) {
    if (!existsSync(corpus(rel))) continue;
    const img = readPNG(corpus(rel));
    assert.equal(looksSlimPx(img), want, rel);
    if (img.width === img.height) assert.equal(looksSlimPx(scaleNearestPx(img, 256, 256)), want, `${rel} at 256`);
  }
});

test('scaling never blends colours', () => {
  const a = [255, 0, 0, 128], b = [0, 0, 255, 255];
  const src = newRaster(7, 5);
  const draw = lcg(5);
  for (let i = 0; i < 35; i++) put(src, i % 7, Math.floor(i / 7), draw() < 0.5 ? a : b);
  for (const [w, h] of [[23, 11], [3, 2], [64, 64], [1, 1], [14, 10]]) {
    const out = scaleNearestPx(src, w, h);
    assert.equal(out.width, w);
    for (const c of colours(out)) assert.ok(c === a.join(',') || c === b.join(','), `${w}×${h}: ${c}`);
  }
  // Up by a whole factor and back gives the original bytes.
  assert.deepEqual(scaleNearestPx(scaleNearestPx(src, 21, 15), 7, 5).data, src.data);
});

test('padCrop pads with transparency and cuts off', () => {
  const src = uniqueSkin(4, 3);
  const big = padCropPx(src, 6, 5);
  assert.deepEqual(px(big, 3, 2), px(src, 3, 2));
  assert.equal(px(big, 4, 0)[3], 0);
  assert.equal(px(big, 0, 3)[3], 0);
  const small = padCropPx(src, 2, 2);
  assert.equal(small.width, 2);
  assert.deepEqual(px(small, 1, 1), px(src, 1, 1));
});

test('blit composites source-over and mirrors', () => {
  const dst = newRaster(2, 1);
  put(dst, 0, 0, [0, 0, 0, 255]);
  put(dst, 1, 0, [10, 20, 30, 255]);
  const src = newRaster(2, 1);
  put(src, 0, 0, [255, 255, 255, 128]);
  put(src, 1, 0, [0, 0, 0, 0]);
  blit(dst, src);
  assert.deepEqual(px(dst, 0, 0), [128, 128, 128, 255]);
  assert.deepEqual(px(dst, 1, 0), [10, 20, 30, 255], 'a transparent source pixel changes nothing');
  const row = uniqueSkin(4, 1);
  const flipped = blit(newRaster(4, 1), row, { flip: true });
  for (let x = 0; x < 4; x++) assert.deepEqual(px(flipped, x, 0), px(row, 3 - x, 0));
});

function faceSkin(w, h, hat) {
  const r = newRaster(w, h);
  const s = w / 64;
  for (let y = 8 * s; y < 16 * s; y++) {
    for (let x = 8 * s; x < 16 * s; x++) put(r, x, y, [200, 0, 0, 255]);
    for (let x = 40 * s; x < 48 * s; x++) put(r, x, y, hat);
  }
  return r;
}

test('face thumbnail shows the hat layer only on modern skins', () => {
  const red = '200,0,0,255', blue = '0,0,200,255';
  assert.deepEqual([...colours(faceThumbPx(faceSkin(64, 32, [0, 0, 200, 255])))], [red]);
  assert.deepEqual([...colours(faceThumbPx(faceSkin(64, 64, [0, 0, 200, 255])))], [blue]);
  assert.deepEqual([...colours(faceThumbPx(faceSkin(64, 64, [0, 0, 0, 0])))], [red]);
  const hd = faceThumbPx(faceSkin(128, 128, [0, 0, 0, 0]), 24);
  assert.equal(hd.width, 24);
  assert.deepEqual([...colours(hd)], [red]);
});

test('fitted thumbnail keeps the aspect ratio, centred', () => {
  const src = newRaster(64, 32);
  src.data.fill(255);
  const out = fitThumbPx(src);
  assert.equal(out.width, 40);
  for (let y = 0; y < 40; y++) assert.equal(px(out, 20, y)[3], y >= 10 && y < 30 ? 255 : 0, `row ${y}`);
  const tall = newRaster(10, 40);
  tall.data.fill(255);
  const t = fitThumbPx(tall, 20);
  for (let x = 0; x < 20; x++) assert.equal(px(t, x, 10)[3], x >= 7 && x < 12 ? 255 : 0, `column ${x}`);
});

// A skin whose base layer has a colour per pixel and whose overlay regions
// (hat, jacket, sleeves, trouser legs) are empty.
function layeredSkin(w, h) {
  const r = uniqueSkin(w, h);
  const clear = (x, y, cw, ch) => {
    for (let j = y; j < y + ch; j++) for (let i = x; i < x + cw; i++) put(r, i, j, [0, 0, 0, 0]);
  };
  clear(32, 0, 32, 16);
  if (h >= w) {
    clear(0, 32, 64, 16);
    clear(0, 48, 16, 16);
    clear(48, 48, 16, 16);
  }
  return r;
}

test('paper doll places every piece of a modern skin', () => {
  const skin = layeredSkin(64, 64);
  const doll = paperDollPx(skin, 1);
  assert.equal(doll.width, 16);
  assert.equal(doll.height, 32);
  const at = [
    [4, 0, 8, 8], [11, 7, 15, 15], // head
    [4, 8, 20, 20], [11, 19, 27, 31], // body
    [0, 8, 44, 20], [3, 19, 47, 31], // right arm
    [12, 8, 36, 52], [15, 19, 39, 63], // left arm
    [4, 20, 4, 20], [7, 31, 7, 31], // right leg
    [8, 20, 20, 52], [11, 31, 23, 63], // left leg
  ];
  for (const [x, y, sx, sy] of at) assert.deepEqual(px(doll, x, y), px(skin, sx, sy), `${x},${y}`);
  // Overlays go on top.
  put(skin, 40, 8, [1, 2, 3, 255]);
  put(skin, 52, 52, [4, 5, 6, 255]);
  const again = paperDollPx(skin, 1);
  assert.deepEqual(px(again, 4, 0), [1, 2, 3, 255]);
  assert.deepEqual(px(again, 12, 8), [4, 5, 6, 255]);
  assert.equal(paperDollPx(skin).width, 128);
  assert.equal(paperDollPx(skin).height, 256);
});

test('paper doll of a slim skin leaves the outer columns empty', () => {
  const skin = layeredSkin(64, 64);
  const doll = paperDollPx(skin, 2, true);
  for (let y = 16; y < 40; y++) {
    for (const x of [0, 1, 30, 31]) assert.equal(px(doll, x, y)[3], 0, `${x},${y}`);
  }
  assert.deepEqual(px(doll, 2, 16), px(skin, 44, 20));
  assert.deepEqual(px(doll, 29, 16), px(skin, 38, 52));
});

test('paper doll of a legacy skin mirrors the right limbs', () => {
  const skin = layeredSkin(64, 32);
  const doll = paperDollPx(skin, 1);
  assert.deepEqual(px(doll, 12, 8), px(skin, 47, 20));
  assert.deepEqual(px(doll, 15, 8), px(skin, 44, 20));
  assert.deepEqual(px(doll, 8, 20), px(skin, 7, 20));
  assert.deepEqual(px(doll, 0, 8), px(skin, 44, 20));
  // An HD legacy skin gives the same figure.
  assert.deepEqual(paperDollPx(scaleNearestPx(skin, 256, 128), 1).data, doll.data);
});

test('checker, grass strip and background tile', () => {
  const c = checkerPx();
  assert.deepEqual(px(c, 0, 0), hexRGBA('#262626'));
  assert.deepEqual(px(c, 15, 15), hexRGBA('#262626'));
  assert.deepEqual(px(c, 8, 0), hexRGBA('#1b1b1b'));
  assert.deepEqual(px(c, 7, 8), hexRGBA('#1b1b1b'));

  const g = grassStripPx();
  assert.equal(g.width, 32);
  assert.equal(g.height, 8);
  const grass = new Set(GRASS_STRIP_COLORS.map((h) => hexRGBA(h).join(',')));
  const heights = [];
  for (let x = 0; x < 32; x++) {
    let hgt = 0;
    while (hgt < 8 && px(g, x, hgt)[3]) hgt++;
    for (let y = 0; y < 8; y++) {
      if (y < hgt) assert.ok(grass.has(px(g, x, y).join(',')));
      else assert.equal(px(g, x, y)[3], 0, `below the grass at ${x},${y}`);
    }
    assert.ok(hgt >= 3 && hgt <= 6);
    heights.push(hgt);
  }
  assert.equal(heights[0], 3); // first draw of seed 7 is 0.238…
  assert.ok(new Set(heights).size > 2);

  const bg = bgTilePx();
  const allowed = new Set(BG_TILE_COLORS.map((h) => hexRGBA(h).join(',')));
  for (const col of colours(bg)) assert.ok(allowed.has(col), col);
  assert.ok(colours(bg).size >= 3);
  assert.deepEqual(grassStripPx().data, g.data, 'the art is the same every time');
});

test('logo: an isometric block that fills its place without gaps', () => {
  const shade = (h) => hexRGBA(h).map((v, i) => (i < 3 ? Math.round(v * 0.82) : v));
  const top = new Set(LOGO_TOP_COLORS.map((h) => hexRGBA(h).join(',')));
  const side = [...LOGO_SIDE_GRASS, ...LOGO_DIRT];
  const left = new Set(side.map((h) => hexRGBA(h).join(',')));
  const right = new Set(side.map((h) => shade(h).join(',')));
  for (const S of [40, 120]) {
    const r = logoPx(S);
    const p = S / 40;
    let opaque = 0, minX = S, maxX = -1, minY = S, maxY = -1;
    for (let y = 0; y < S; y++) {
      for (let x = 0; x < S; x++) {
        const c = px(r, x, y);
        if (!c[3]) continue;
        opaque++;
        minX = Math.min(minX, x); maxX = Math.max(maxX, x);
        minY = Math.min(minY, y); maxY = Math.max(maxY, y);
        const key = c.join(',');
        assert.ok(top.has(key) || left.has(key) || right.has(key), `${S}: ${key} at ${x},${y}`);
      }
    }
    // Three faces of 256 cells, each cell p² pixels.
    assert.equal(opaque, 768 * p * p, `${S}: area`);
    assert.deepEqual([minX, maxX + 1, minY, maxY + 1], [S / 2 - 16 * p, S / 2 + 16 * p, 0.2 * S, 0.2 * S + 32 * p]);
    // One pixel inside each face.
    const ox = S / 2, oy = 0.2 * S;
    assert.ok(top.has(px(r, ox, oy + 8 * p).join(',')), 'top face');
    assert.ok(left.has(px(r, ox - 8 * p, oy + 20 * p).join(',')), 'left face');
    assert.ok(right.has(px(r, ox + 8 * p, oy + 20 * p).join(',')), 'right face, shaded');
    // A grass rim along the top of the side faces, dirt lower down.
    const dirt = new Set(LOGO_DIRT.map((h) => hexRGBA(h).join(',')));
    assert.ok(!dirt.has(px(r, ox - 8 * p, oy + 12 * p + 1).join(',')), 'grass rim');
    assert.ok(dirt.has(px(r, ox - 8 * p, oy + 26 * p).join(',')), 'dirt below');
    assert.deepEqual(logoPx(S).data, r.data);
  }
});

// loadImg and imgOf with a stand-in for the browser's image element.
test('loadImg and the per-tab image cache', async (t) => {
  let loads = 0;
  class FakeImage {
    set src(url) {
      loads++;
      setTimeout(() => {
        if (url.startsWith('bad')) this.onerror();
        else {
          this.naturalWidth = this.naturalHeight = url.startsWith('empty') ? 0 : 64;
          this.onload();
        }
      }, 0);
    }
  }
  globalThis.Image = FakeImage;
  t.after(() => delete globalThis.Image);

  await assert.rejects(loadImg('bad:1'), { message: 'That file is not a readable image' });
  await assert.rejects(loadImg('empty:1'), { message: 'That file is not a readable image' });
  assert.equal((await loadImg('good:1')).naturalWidth, 64);

  loads = 0;
  const cache = new Map();
  const [a, b] = await Promise.all([imgOf('good:2', cache), imgOf('good:2', cache)]);
  assert.equal(a, b);
  assert.equal(loads, 1, 'one load for concurrent users');
  await assert.rejects(imgOf('bad:2', cache));
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(cache.has('bad:2'), false, 'a failed load is not kept');
  const plain = {};
  await imgOf('good:3', plain);
  assert.ok(plain['good:3'] instanceof Promise);
});

test('a raster becomes a PNG byte for byte: hidden colours under alpha 0 and half-transparent colours kept', async () => {
  const { pngBytesPx, pngDataURLPx } = await import('../imgtools.js');
  const { decodePNG } = await import('./png.js');
  const rand = lcg(7);
  // Patterns for the compressor: short repeats, long runs and far matches,
  // nothing to match at all.
  const fills = {
    pattern: (i) => [(i * 37) & 255, (i * 91 + 17) & 255, (i * 53 + 5) & 255, [0, 255, 1, 128][i % 4]],
    flat: () => [10, 20, 30, 0],
    stripes: (i, w) => (Math.floor(i / w) % 3 ? [200, 40, 40, 255] : [(i % w) & 255, 0, 9, 0]),
    noise: () => [0, 0, 0, 0].map(() => Math.floor(rand() * 256)),
  };
  const cases = [[1, 1, 'pattern'], [3, 2, 'pattern'], [64, 32, 'pattern'], [200, 90, 'pattern'], [300, 300, 'flat'],
    [257, 130, 'stripes'], [96, 64, 'noise']];
  for (const [w, h, fill] of cases) {
    const r = newRaster(w, h);
    for (let i = 0; i < w * h; i++) r.data.set(fills[fill](i, w), i * 4);
    const bytes = pngBytesPx(r);
    // zlib checks the stream's Adler-32 on inflating: a wrong sum throws here.
    const back = decodePNG(bytes);
    assert.deepEqual([back.width, back.height], [w, h]);
    assert.deepEqual(back.data, r.data, `${w}×${h} ${fill}: every byte kept`);
    const url = pngDataURLPx(r);
    assert.ok(url.startsWith('data:image/png;base64,'));
    assert.deepEqual(Buffer.from(url.split(',')[1], 'base64'), Buffer.from(bytes));
  }
  assert.throws(() => pngBytesPx(newRaster(0, 4)));
});

test('PNG chunks carry correct CRC-32s', async () => {
  const { pngBytesPx } = await import('../imgtools.js');
  const { crc32 } = await import('node:zlib');
  const bytes = Buffer.from(pngBytesPx(newRaster(2, 2)));
  let pos = 8;
  const seen = [];
  while (pos < bytes.length) {
    const len = bytes.readUInt32BE(pos);
    const type = bytes.toString('latin1', pos + 4, pos + 8);
    seen.push(type);
    const body = bytes.subarray(pos + 4, pos + 8 + len);
    assert.equal(bytes.readUInt32BE(pos + 8 + len), crc32(body), type);
    pos += 12 + len;
  }
  assert.deepEqual(seen, ['IHDR', 'IDAT', 'IEND']);
});
