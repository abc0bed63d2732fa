import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  TOOLS, paintKey, usesModel, clampSize, brushFootprint, stampLine, ZOOMS, zoomStep, fitView, zoomAbout, screenToPixel,
  pixelToScreen, parseColour, colourHex, rgbHex, clampAlpha, pushRecent, RECENT_MAX, uvToPixel, uvBounds, mirrorX,
  paintedHit, pixelColour, zoomText,
} from '../paintrules.js';

test('keys: tools, colour swap and brush size; the studio keeps its own', () => {
  const cases = [
    ['b', {}, { tool: 'pencil' }], ['B', {}, { tool: 'pencil' }], ['e', {}, { tool: 'eraser' }], ['g', {}, { tool: 'fill' }],
    ['i', {}, { tool: 'eyedropper' }], ['l', {}, { tool: 'line' }], ['x', {}, { swap: true }], ['[', {}, { size: -1 }],
    [']', {}, { size: 1 }], ['z', {}, null], ['b', { ctrl: true }, null], ['x', { meta: true }, null], ['e', { alt: true }, null],
    ['Enter', {}, null], [undefined, {}, null],
  ];
  for (const [key, mods, want] of cases) assert.deepEqual(paintKey(key, mods), want, `${key} ${JSON.stringify(mods)}`);
  // Every tool has a key of its own.
  assert.equal(new Set(TOOLS.map((t) => t.letter)).size, TOOLS.length);
  assert.deepEqual(TOOLS.filter((t) => usesModel(t.key)).map((t) => t.key), ['pencil', 'eraser', 'fill', 'eyedropper']);
});

test('brush: sizes clamped to 1…8, footprints centred discs', () => {
  for (const [v, want] of [[0, 1], [1, 1], [8, 8], [9, 8], [3.6, 4], ['5', 5], ['x', 1], [-2, 1]]) assert.equal(clampSize(v), want, String(v));
  const draw = (size) => {
    const cells = brushFootprint(size);
    const xs = cells.map((c) => c[0]), ys = cells.map((c) => c[1]);
    const [x0, y0] = [Math.min(...xs), Math.min(...ys)];
    const rows = [];
    for (let y = y0; y <= Math.max(...ys); y++) {
      let row = '';
      for (let x = x0; x <= Math.max(...xs); x++) row += cells.some((c) => c[0] === x && c[1] === y) ? '#' : '.';
      rows.push(row);
    }
    return { rows, x0, y0, n: cells.length };
  };
  assert.deepEqual(draw(1), { rows: ['#'], x0: 0, y0: 0, n: 1 });
  assert.deepEqual(draw(2), { rows: ['##', '##'], x0: 0, y0: 0, n: 4 });
  assert.deepEqual(draw(3), { rows: ['###', '###', '###'], x0: -1, y0: -1, n: 9 });
  assert.deepEqual(draw(4).rows, ['.##.', '####', '####', '.##.']);
  assert.equal(draw(4).x0, -1);
  assert.deepEqual(draw(5).rows, ['.###.', '#####', '#####', '#####', '.###.']);
  for (let s = 1; s <= 8; s++) {
    const d = draw(s);
    // Each footprint spans exactly its size, holds the pixel under the
    // pointer, and is symmetric (a disc, not a lopsided blot).
    assert.equal(d.rows.length, s, `size ${s} rows`);
    assert.ok(d.rows.every((r) => r.length === s), `size ${s} columns`);
    assert.ok(brushFootprint(s).some(([x, y]) => x === 0 && y === 0), `size ${s} covers its pixel`);
    assert.deepEqual(d.rows, [...d.rows].reverse(), `size ${s} symmetric`);
  }
  assert.deepEqual(brushFootprint(20), brushFootprint(8));
});

test('stamping a line changes exactly the pixels under the brush, in place', () => {
  const raster = { width: 6, height: 4, data: new Uint8ClampedArray(6 * 4 * 4) };
  // Hidden colours under fully transparent pixels must survive a stroke that misses them.
  for (let i = 0; i < 24; i++) raster.data.set([i, 2 * i, 3 * i, 0], i * 4);
  const before = new Uint8ClampedArray(raster.data);
  const red = [255, 0, 0, 255];
  const n = stampLine(raster, 0, 0, 3, 0, brushFootprint(2), red);
  const changed = [];
  for (let i = 0; i < 24; i++) if (raster.data.subarray(i * 4, i * 4 + 4).join() !== before.subarray(i * 4, i * 4 + 4).join()) changed.push(i);
  assert.deepEqual(changed, [0, 1, 2, 3, 4, 6, 7, 8, 9, 10]);
  assert.equal(n, 10);
  assert.deepEqual([...raster.data.subarray(4 * 4, 5 * 4)], red);
  // Painting the same again changes nothing; the brush is clipped at the edges.
  assert.equal(stampLine(raster, 0, 0, 3, 0, brushFootprint(2), red), 0);
  assert.equal(stampLine(raster, 5, 3, 5, 3, brushFootprint(3), [1, 2, 3, 4]), 4);
  assert.deepEqual(pixelColour(raster, 5, 3), [1, 2, 3, 4]);
  assert.equal(stampLine(raster, 0.5, 0, 1, 1, brushFootprint(1), red), 0, 'only whole pixels');
  // Erasing clears what shows and leaves the hidden colour of a pixel that
  // was already fully transparent.
  const before2 = new Uint8ClampedArray(raster.data);
  // Row 1 is red at x 0…4 and transparent over a hidden colour at x 5.
  assert.equal(stampLine(raster, 0, 1, 5, 1, brushFootprint(1), [0, 0, 0, 0]), 5);
  for (let x = 0; x < 6; x++) {
    const i = (6 + x) * 4;
    assert.deepEqual([...raster.data.subarray(i, i + 4)], x < 5 ? [0, 0, 0, 0] : [...before2.subarray(i, i + 4)], `erased ${x},1`);
  }
  assert.deepEqual([...raster.data.subarray(44, 48)], [11, 22, 33, 0]);
});

test('zoom: steps, fitting, zooming about a point and the screen↔pixel mapping', () => {
  const steps = [[1, 1, 2], [2, -1, 1], [64, 1, 64], [0.25, -1, 0.25], [5, 1, 6], [5, -1, 4], [7.9, 1, 8]];
  for (const [z, dir, want] of steps) assert.equal(zoomStep(z, dir), want, `${z} ${dir}`);
  assert.ok(ZOOMS.every((z, i) => i === 0 || z > ZOOMS[i - 1]));

  const fits = [
    // [w, h, boxW, boxH, zoom, panX, panY]
    [16, 16, 400, 300, 16, 72, 22],
    [64, 64, 400, 300, 4, 72, 22],
    [64, 32, 640, 300, 8, 64, 22],
    [1024, 1024, 400, 300, 0.25, 72, 22],
    [4096, 16, 400, 300, 0.25, -312, 148],
  ];
  for (const [w, hh, bw, bh, zoom, panX, panY] of fits) assert.deepEqual(fitView(w, hh, bw, bh), { zoom, panX, panY }, `${w}×${hh} in ${bw}×${bh}`);

  const view = { zoom: 4, panX: 10, panY: 20 };
  const table = [[10, 20, [0, 0]], [13.9, 23.9, [0, 0]], [14, 24, [1, 1]], [9, 19, [-1, -1]], [50, 60, [10, 10]]];
  for (const [sx, sy, want] of table) assert.deepEqual(screenToPixel(view, sx, sy), want, `${sx},${sy}`);
  assert.deepEqual(pixelToScreen(view, 10, 10), [50, 60]);
  // Zooming about a point keeps the pixel under it where it is.
  for (const [sx, sy, zoom] of [[50, 60, 16], [13, 21, 1], [200, 5, 0.5]]) {
    const next = zoomAbout(view, zoom, sx, sy);
    assert.equal(next.zoom, zoom);
    const before = [(sx - view.panX) / view.zoom, (sy - view.panY) / view.zoom];
    const after = [(sx - next.panX) / zoom, (sy - next.panY) / zoom];
    assert.ok(Math.abs(before[0] - after[0]) < 1e-9 && Math.abs(before[1] - after[1]) < 1e-9, `${sx},${sy} → ${zoom}`);
  }
  assert.deepEqual([1, 8, 0.5, 0.25].map(zoomText), ['1×', '8×', '1/2×', '1/4×']);
});

test('colours: hex with alpha, texts and the recent list', () => {
  const cases = [
    ['#ff8000', [255, 128, 0, 255]], ['FF8000', [255, 128, 0, 255]], ['#ff800080', [255, 128, 0, 128]], ['#f80', [255, 136, 0, 255]],
    ['#f808', [255, 136, 0, 136]], [' #00000000 ', [0, 0, 0, 0]], ['#ff80', [255, 255, 136, 0]], ['#ff80001', null], ['red', null],
    ['', null], [null, null], ['#gg0000', null],
  ];
  for (const [text, want] of cases) assert.deepEqual(parseColour(text), want, String(text));
  assert.equal(colourHex([255, 128, 0, 255]), '#ff8000');
  assert.equal(colourHex([255, 128, 0, 7]), '#ff800007');
  assert.equal(rgbHex([1, 2, 3, 0]), '#010203');
  for (const [v, want] of [[300, 255], [-1, 0], ['12.4', 12], ['x', 255]]) assert.equal(clampAlpha(v), want, String(v));

  let list = [];
  for (const c of [[1, 0, 0, 255], [2, 0, 0, 255], [1, 0, 0, 255], [1, 0, 0, 128]]) list = pushRecent(list, c);
  assert.deepEqual(list, [[1, 0, 0, 128], [1, 0, 0, 255], [2, 0, 0, 255]], 'newest first, once each, alpha counts');
  for (let i = 0; i < 20; i++) list = pushRecent(list, [i, i, i, 255]);
  assert.equal(list.length, RECENT_MAX);
  assert.deepEqual(list[0], [19, 19, 19, 255]);
});

test('model: a face point\'s UV to its texture pixel, kept on the face, with repeats and frame shifts', () => {
  const cases = [
    // [uv, w, h, opts, pixel]
    [[0, 0], 16, 16, {}, [0, 0]],
    [[0.5, 0.25], 16, 16, {}, [8, 4]],
    [[0.999, 0.999], 16, 16, {}, [15, 15]],
    [[0.3, 0.7], 64, 32, {}, [19, 22]],
    // v runs down the texture (flipY off); flipped, from the bottom.
    [[0.3, 0.7], 64, 32, { flipY: true }, [19, 9]],
    // UVs past the edge repeat.
    [[1.25, -0.25], 16, 16, {}, [4, 12]],
    // A point on the edge between two faces stays on its own face's pixels.
    [[0.5, 0.5], 16, 16, { rect: [0.25, 0.25, 0.5, 0.5] }, [7, 7]],
    [[0.5, 0.5], 16, 16, { rect: [0.5, 0.5, 0.75, 0.75] }, [8, 8]],
    [[0.25, 0.5], 16, 16, { rect: [0.25, 0, 0.5, 0.5] }, [4, 7]],
    // A face narrower than a pixel still has its one pixel.
    [[0.53, 0.5], 16, 16, { rect: [0.52, 0.5, 0.54, 0.55] }, [8, 8]],
    // An animated texture shifted to its third frame of 16 rows in 64.
    [[0.5, 0.1], 16, 64, { offset: [0, 0.5] }, [8, 38]],
    [[0.5, 0.25], 16, 64, { offset: [0, 0.5], rect: [0, 0, 1, 0.25] }, [8, 47]],
  ];
  for (const [uv, w, hh, opts, want] of cases) assert.deepEqual(uvToPixel(uv, w, hh, opts), want, `${uv} ${w}×${hh} ${JSON.stringify(opts)}`);
  assert.deepEqual(uvBounds([[0.5, 0.25], [0.25, 0.5], [0.5, 0.5]]), [0.25, 0.25, 0.5, 0.5]);
});

test('model: the mirror across the model\'s middle and which hit a stroke paints', () => {
  assert.deepEqual(mirrorX([3, 4, -5]), [-3, 4, -5]);
  assert.deepEqual(mirrorX(mirrorX([1.5, 2, 3])), [1.5, 2, 3]);
  const hits = [{ id: 'hat', a: 0 }, { id: 'head', a: 255 }, { id: 'back', a: 255 }];
  const alpha = (h) => h.a;
  assert.equal(paintedHit(hits, alpha).id, 'head', 'an empty overlay lets the stroke through');
  assert.equal(paintedHit([{ id: 'hat', a: 10 }, ...hits], alpha).id, 'hat', 'a faint overlay texel is painted');
  assert.equal(paintedHit([{ id: 'x', a: 0 }, { id: 'y', a: 0 }], alpha).id, 'x', 'all empty: the nearest');
  assert.equal(paintedHit([], alpha), null);
});
