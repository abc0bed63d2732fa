// Figures for the stitched-skin search and the skin painter, each printed
// against a plain pass over the same number of pixels in the same run.
import { performance } from 'node:perf_hooks';
import { findStitchedSkin, paint, buildPlan, guessMapping, UNUSED_RECTS } from '../web/skinmap.js';

function median(times) {
  const s = [...times].sort((a, b) => a - b);
  return s[s.length >> 1];
}

function timeIt(runs, fn) {
  const times = [];
  let result = fn(); // warm-up: steady-state figures, not compile time
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    result = fn();
    times.push(performance.now() - t);
  }
  return { ms: median(times), result };
}

// Deterministic noise so every run measures the same sheet.
function rng(seed) {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32);
}

function stitchedSheet(size) {
  const rand = rng(7);
  const px = new Uint8ClampedArray(size * size * 4);
  // Opaque 128-pixel tiles scattered over half the sheet, like a texture atlas.
  for (let ty = 0; ty < size; ty += 128) {
    for (let tx = 0; tx < size; tx += 128) {
      if (rand() < 0.5) continue;
      for (let y = ty; y < ty + 128; y++) {
        for (let x = tx; x < tx + 128; x++) px.set([rand() * 255, rand() * 255, rand() * 255, 255], (y * size + x) * 4);
      }
    }
  }
  // A player skin near the end, with clear space around it.
  const bx = size - 64 - 8, by = size - 64 - 8;
  for (let y = by - 8; y < size; y++) px.fill(0, (y * size + bx - 8) * 4, (y * size + size) * 4);
  const unused = (x, y) => UNUSED_RECTS.some(([rx, ry, rw, rh]) => x >= rx && x < rx + rw && y >= ry && y < ry + rh);
  for (let y = 0; y < 64; y++) {
    for (let x = 0; x < 64; x++) if (!unused(x, y)) px.set([x * 4, y * 4, 90, 255], ((by + y) * size + bx + x) * 4);
  }
  return { px, at: [bx, by] };
}

function plainAlphaPass(px, pixels) {
  let sum = 0;
  for (let i = 0; i < pixels; i++) sum += px[i * 4 + 3] > 200 ? 1 : 0;
  return sum;
}

// A humanoid of small cubes: six mapped bones, 1,002 quads, each face with
// its own patch of a 1024x1024 texture.
function voxelHumanoid(texSize) {
  const parts = [
    ['Head', [-4, 24, -4], [4, 32, 4]], ['Body', [-4, 12, -2], [4, 24, 2]],
    ['RightArm', [4, 12, -2], [8, 24, 2]], ['LeftArm', [-8, 12, -2], [-4, 24, 2]],
    ['RightLeg', [0, 0, -2], [4, 12, 2]], ['LeftLeg', [-4, 0, -2], [0, 12, 2]],
  ];
  const quads = [];
  let patch = 0;
  const perRow = texSize / 20;
  parts.forEach(([, min, max], bone) => {
    for (let c = 0; c < 28; c++) {
      // Cubes stacked along the part's height, each spanning its full width and depth.
      const y0 = min[1] + ((max[1] - min[1]) * c) / 28, y1 = min[1] + ((max[1] - min[1]) * (c + 1)) / 28;
      const lo = [min[0], y0, min[2]], hi = [max[0], y1, max[2]];
      for (const [n, corners] of boxFaces(lo, hi)) {
        const px = (patch % perRow) * 20, py = Math.floor(patch / perRow) * 20;
        patch++;
        const uv = [[px, py], [px + 18, py], [px + 18, py + 18], [px, py + 18]];
        quads.push(bone);
        corners.forEach((p, i) => quads.push(...p, uv[i][0] / texSize, uv[i][1] / texSize));
        quads.push(...n);
      }
    }
  });
  return { tex: ['t.png'], bones: parts.map(([n]) => ({ n })), quads: { 0: quads } };
}

function boxFaces([x0, y0, z0], [x1, y1, z1]) {
  return [
    [[0, 0, -1], [[x1, y1, z0], [x0, y1, z0], [x0, y0, z0], [x1, y0, z0]]],
    [[0, 0, 1], [[x0, y1, z1], [x1, y1, z1], [x1, y0, z1], [x0, y0, z1]]],
    [[1, 0, 0], [[x1, y1, z1], [x1, y1, z0], [x1, y0, z0], [x1, y0, z1]]],
    [[-1, 0, 0], [[x0, y1, z0], [x0, y1, z1], [x0, y0, z1], [x0, y0, z0]]],
    [[0, 1, 0], [[x1, y1, z1], [x0, y1, z1], [x0, y1, z0], [x1, y1, z0]]],
    [[0, -1, 0], [[x1, y0, z1], [x0, y0, z1], [x0, y0, z0], [x1, y0, z0]]],
  ];
}

function plainCopy(src, dst, pixels) {
  const n = src.length / 4;
  for (let i = 0; i < pixels; i++) {
    const from = (i % n) * 4, to = (i % (dst.length / 4)) * 4;
    dst[to] = src[from];
    dst[to + 1] = src[from + 1];
    dst[to + 2] = src[from + 2];
    dst[to + 3] = src[from + 3];
  }
}

const size = 2048;
const sheet = stitchedSheet(size);
const search = timeIt(5, () => findStitchedSkin(sheet.px, size, size));
const found = search.result;
if (!found || found.x !== sheet.at[0] || found.y !== sheet.at[1]) {
  throw new Error(`stitched skin not found where it was put: ${JSON.stringify(found)}`);
}
const alphaPass = timeIt(5, () => plainAlphaPass(sheet.px, size * size));
console.log(`findStitchedSkin ${size}x${size}: ${search.ms.toFixed(1)} ms; plain alpha pass over ${size * size} pixels: ` +
  `${alphaPass.ms.toFixed(1)} ms; ratio ${(search.ms / alphaPass.ms).toFixed(1)}`);

const texSize = 1024;
const model = voxelHumanoid(texSize);
const skin = new Uint8ClampedArray(64 * 64 * 4).map((_, i) => (i * 37) & 255);
const dst = new Uint8ClampedArray(texSize * texSize * 4);
const { map } = guessMapping(model, 0);
const quadCount = model.quads[0].length / 24;
const planning = timeIt(9, () => buildPlan(model, 0, map));
const painting = timeIt(9, () => paint(planning.result, skin, 64, 64, dst, texSize, texSize));
const copying = timeIt(9, () => plainCopy(skin, dst, painting.result));
console.log(`paint 64x64 skin onto ${quadCount} quads into ${texSize}x${texSize}: ${painting.ms.toFixed(1)} ms ` +
  `(${painting.result} pixels; building the plan ${planning.ms.toFixed(1)} ms more); ` +
  `plain copy of as many pixels: ${copying.ms.toFixed(1)} ms; ratio ${(painting.ms / copying.ms).toFixed(1)}`);
