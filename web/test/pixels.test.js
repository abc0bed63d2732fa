import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  rgbToHsl, hslToRgb, parseHex, toHex, recolourPx, NEUTRAL, paletteOf, swapPx, floodFillPx, linePoints, linePx,
} from '../pixels.js';

// A raster from rows of [r, g, b, a] pixels.
const raster = (rows) => ({
  width: rows[0].length, height: rows.length, data: new Uint8ClampedArray(rows.flat(2)),
});
const px = (r, x, y) => Array.from(r.data.subarray((y * r.width + x) * 4, (y * r.width + x) * 4 + 4));
const rows = (r) => Array.from({ length: r.height }, (_, y) => Array.from({ length: r.width }, (_, x) => px(r, x, y)));

// Every colour channel value and a spread of alphas, hidden colours under alpha 0 included.
function busy(w = 16, h = 16) {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let i = 0; i < w * h; i++) data.set([(i * 37) & 255, (i * 91 + 17) & 255, (i * 53 + 5) & 255, [0, 255, 128, 1][i % 4]], i * 4);
  return { width: w, height: h, data };
}

const RED = [200, 40, 40, 255];
const HIDDEN = [12, 34, 56, 0];

test('colour spaces: HSL and hex convert there and back', () => {
  for (const c of [[0, 0, 0], [255, 255, 255], [255, 0, 0], [12, 200, 99], [128, 128, 128], [1, 2, 3], [250, 128, 7]]) {
    assert.deepEqual(hslToRgb(...rgbToHsl(...c)), c, `round trip of ${c}`);
  }
  assert.deepEqual(rgbToHsl(0, 0, 255).map((v) => Math.round(v * 100) / 100), [240, 1, 0.5]);
  assert.deepEqual(hslToRgb(480, 1, 0.5), [0, 255, 0], 'hue wraps round');
  const hexes = [['#ff8000', [255, 128, 0]], ['0a0B0c', [10, 11, 12]], ['#abc', [170, 187, 204]], ['#12345', null], ['red', null], [null, null]];
  for (const [text, want] of hexes) assert.deepEqual(parseHex(text), want, String(text));
  assert.equal(toHex([255, 128, 0]), '#ff8000');
});

test('recolour: neutral settings change no byte and the input is never written', () => {
  const src = busy();
  const before = new Uint8ClampedArray(src.data);
  const out = recolourPx(src, { ...NEUTRAL });
  assert.deepEqual(out.data, before);
  assert.notEqual(out.data, src.data);
  recolourPx(src, { hue: 90, contrast: 50, strength: 80, tint: '#00ff00' });
  assert.deepEqual(src.data, before, 'the source raster is left as it was');
});

test('recolour: each setting moves colours as it says, alpha and hidden colours kept', () => {
  const cases = [
    // [settings, input pixel, expected output pixel]
    [{ hue: 120 }, [255, 0, 0, 255], [0, 255, 0, 255]],
    [{ hue: -120 }, [255, 0, 0, 200], [0, 0, 255, 200]],
    [{ hue: 180 }, [255, 0, 0, 1], [0, 255, 255, 1]],
    [{ saturation: -100 }, [255, 0, 0, 255], [128, 128, 128, 255]],
    [{ saturation: 100 }, [191, 64, 64, 255], [255, 0, 0, 255]],
    [{ lightness: 100 }, [10, 200, 30, 255], [255, 255, 255, 255]],
    [{ lightness: -100 }, [10, 200, 30, 255], [0, 0, 0, 255]],
    [{ contrast: -100 }, [10, 200, 30, 77], [128, 128, 128, 77]],
    [{ contrast: 50 }, [100, 150, 128, 255], [73, 173, 129, 255]],
    [{ tint: '#0000ff', strength: 100 }, [127, 127, 127, 255], [0, 0, 254, 255]],
    [{ tint: '#0000ff', strength: 50 }, [128, 128, 128, 255], [65, 65, 192, 255]],
    [{ tint: '#0000ff', strength: 0 }, [128, 128, 128, 255], [128, 128, 128, 255]],
  ];
  for (const [opts, input, want] of cases) {
    const out = recolourPx(raster([[input, HIDDEN]]), opts);
    assert.deepEqual(px(out, 0, 0), want, JSON.stringify(opts));
    assert.deepEqual(px(out, 1, 0), HIDDEN, `${JSON.stringify(opts)}: a fully transparent pixel keeps its colour values`);
  }
});

test('recolour: only pixels the mask allows change', () => {
  const src = raster([[RED, RED], [RED, HIDDEN]]);
  const out = recolourPx(src, { hue: 120, lightness: 20 }, Uint8Array.from([1, 0, 0, 1]));
  assert.notDeepEqual(px(out, 0, 0), RED);
  assert.deepEqual([px(out, 1, 0), px(out, 0, 1), px(out, 1, 1)], [RED, RED, HIDDEN]);
});

test('palette: colours grouped by similarity with their counts, transparent pixels and masked pixels left out', () => {
  const A = [200, 40, 40, 255], A2 = [210, 45, 40, 128], B = [20, 20, 220, 255];
  const src = raster([[A, A, A2, B], [B, HIDDEN, A, [200, 40, 40, 0]]]);
  const exact = paletteOf(src);
  assert.deepEqual(exact.map((g) => [g.colour, g.count]), [[[200, 40, 40], 3], [[20, 20, 220], 2], [[210, 45, 40], 1]]);
  const grouped = paletteOf(src, { tolerance: 20 });
  assert.deepEqual(grouped.map((g) => [g.colour, g.count, g.members.length]), [[[200, 40, 40], 4, 2], [[20, 20, 220], 2, 1]]);
  const masked = paletteOf(src, { mask: Uint8Array.from([0, 0, 0, 1, 1, 1, 1, 1]) });
  assert.deepEqual(masked.map((g) => [g.colour, g.count]), [[[20, 20, 220], 2], [[200, 40, 40], 1]]);
});

test('palette swap: the exact colour, its shades within the tolerance, the mask', () => {
  const dark = [150, 30, 30, 255], light = [240, 80, 80, 90], far = [20, 200, 20, 255];
  const src = raster([[RED, dark, light, far, [200, 40, 40, 0]]]);
  const to = [40, 40, 200];

  const exact = swapPx(src, { from: RED.slice(0, 3), to });
  assert.equal(exact.count, 1);
  assert.deepEqual(rows(exact.raster), [[[40, 40, 200, 255], dark, light, far, [200, 40, 40, 0]]]);

  const shades = swapPx(src, { from: RED.slice(0, 3), to, tolerance: 100 });
  assert.equal(shades.count, 3);
  const [, d2, l2, f2, hidden] = rows(shades.raster)[0];
  assert.deepEqual(px(shades.raster, 0, 0), [40, 40, 200, 255], 'the picked colour becomes exactly the new one');
  assert.ok(d2[2] > d2[0] && l2[2] > l2[0], 'the shades turn blue too');
  assert.ok(d2[2] < 200 && l2[2] > 200, 'the darker shade stays darker, the lighter lighter');
  assert.equal(l2[3], 90, 'alpha kept');
  assert.deepEqual([f2, hidden], [far, [200, 40, 40, 0]], 'far colours and transparent pixels untouched');

  const masked = swapPx(src, { from: RED.slice(0, 3), to, tolerance: 100, mask: Uint8Array.from([0, 1, 1, 1, 1]) });
  assert.deepEqual(px(masked.raster, 0, 0), RED);
  assert.equal(masked.count, 2);
});

test('flood fill: contiguous or everywhere, walls and the mask stop it', () => {
  const W = [255, 255, 255, 255], K = [0, 0, 0, 255], F = [9, 8, 7, 255];
  const src = raster([
    [W, W, K, W],
    [W, K, W, W],
    [K, W, W, HIDDEN],
  ]);
  const cases = [
    // [x, y, options, expected rows (W filled with F where the fill reaches)]
    [0, 0, {}, [[F, F, K, W], [F, K, W, W], [K, W, W, HIDDEN]]],
    [3, 0, {}, [[W, W, K, F], [W, K, F, F], [K, F, F, HIDDEN]]],
    [0, 0, { contiguous: false }, [[F, F, K, F], [F, K, F, F], [K, F, F, HIDDEN]]],
    [3, 0, { mask: Uint8Array.from([1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1]) }, [[W, W, K, F], [W, K, W, W], [K, W, W, HIDDEN]]],
    [2, 1, { mask: Uint8Array.from([1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1]) }, [[W, W, K, W], [W, K, F, W], [K, F, F, HIDDEN]]],
    [3, 2, {}, [[W, W, K, W], [W, K, W, W], [K, W, W, F]]],
    [9, 9, {}, rows(src)],
  ];
  for (const [x, y, opts, want] of cases) {
    const { raster: out, count } = floodFillPx(src, x, y, F, opts);
    assert.deepEqual(rows(out), want, `fill at ${x},${y} ${JSON.stringify(Object.keys(opts))}`);
    assert.equal(count, want.flat().filter((c, i) => c === F && rows(src).flat()[i] !== F).length);
  }
  // Transparent pixels are one colour whatever colour values they hide.
  const clear = raster([[HIDDEN, [1, 1, 1, 0], K]]);
  assert.deepEqual(rows(floodFillPx(clear, 0, 0, F).raster), [[F, F, K]]);
});

test('lines: Bresenham points in every direction, clipped to the raster and the mask', () => {
  const cases = [
    [[0, 0, 3, 0], [[0, 0], [1, 0], [2, 0], [3, 0]]],
    [[0, 0, 0, -2], [[0, 0], [0, -1], [0, -2]]],
    [[0, 0, 3, 3], [[0, 0], [1, 1], [2, 2], [3, 3]]],
    [[0, 0, 4, 2], [[0, 0], [1, 1], [2, 1], [3, 2], [4, 2]]],
    [[4, 2, 0, 0], [[4, 2], [3, 1], [2, 1], [1, 0], [0, 0]]],
    [[0, 0, 1, 3], [[0, 0], [0, 1], [1, 2], [1, 3]]],
    [[2, 2, 2, 2], [[2, 2]]],
  ];
  for (const [args, want] of cases) assert.deepEqual(linePoints(...args), want, args.join(','));

  const O = [0, 0, 0, 0], P = [1, 2, 3, 255];
  const blank = raster([[O, O, O], [O, O, O]]);
  const drawn = linePx(blank, -2, 1, 5, 1, P);
  assert.deepEqual(rows(drawn.raster), [[O, O, O], [P, P, P]]);
  assert.equal(drawn.count, 3);
  assert.deepEqual(rows(linePx(blank, 0, 0, 2, 1, P).raster), [[P, O, O], [O, P, P]]);
  const masked = linePx(blank, 0, 0, 2, 0, P, { mask: Uint8Array.from([1, 0, 1, 0, 0, 0]) });
  assert.deepEqual(rows(masked.raster)[0], [P, O, P]);
});
