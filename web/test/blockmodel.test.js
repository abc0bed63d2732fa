import { test } from 'node:test';
import assert from 'node:assert/strict';
import { elementsToQuads, generatedToQuads, texturePathOf, FACE_SHADE } from '../blockmodel.js';
import { QUAD_SIZE } from '../geo.js';

function records(list) {
  const out = [];
  for (let i = 0; i + QUAD_SIZE <= list.length; i += QUAD_SIZE) {
    const r = list.slice(i, i + QUAD_SIZE);
    out.push({
      pos: [0, 1, 2, 3].map((c) => r.slice(1 + c * 5, 4 + c * 5)),
      uv: [0, 1, 2, 3].map((c) => r.slice(4 + c * 5, 6 + c * 5)),
      normal: r.slice(21, 24),
    });
  }
  return out;
}

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, `${what}: ${a} is not ${b}`);

// The quad's normal as its corners give it: (P1 - P0) x (P3 - P0).
function cornerNormal([p0, p1, , p3]) {
  const a = [p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]];
  const b = [p3[0] - p0[0], p3[1] - p0[1], p3[2] - p0[2]];
  const n = [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const len = Math.hypot(...n);
  return n.map((v) => v / len);
}

const face = (texture, extra = {}) => ({ texture, uv: [0, 0, 16, 16], ...extra });
const cube = (faces, extra = {}) => ({ elements: [{ from: [0, 0, 0], to: [16, 16, 16], faces, ...extra }] });

test('texture references name archive paths, the game\'s own without a namespace', () => {
  assert.equal(texturePathOf('mymod:block/pot'), 'assets/mymod/textures/block/pot.png');
  assert.equal(texturePathOf('block/stone'), 'assets/minecraft/textures/block/stone.png');
});

test('a cube: one quad per face, facing out, shaded by side, the texture upright on every side', () => {
  const names = ['north', 'south', 'east', 'west', 'up', 'down'];
  const q = elementsToQuads(cube(Object.fromEntries(names.map((n) => [n, face(`m:block/${n}`)]))));
  assert.deepEqual(q.tex, names.map((n) => `assets/m/textures/block/${n}.png`));
  names.forEach((name, i) => {
    const [r] = records(q.quads[i]);
    assert.equal(records(q.quads[i]).length, 1, name);
    // Corners run clockwise seen from outside, so their cross product points in.
    cornerNormal(r.pos).forEach((v, a) => near(-v, r.normal[a], `${name} winding`));
    for (const p of r.pos) {
      assert.ok(p[0] >= -8 && p[0] <= 8 && p[1] >= 0 && p[1] <= 16 && p[2] >= -8 && p[2] <= 8, `${name} inside the block`);
    }
    assert.deepEqual(r.uv, [[0, 0], [1, 0], [1, 1], [0, 1]], name);
    assert.deepEqual(q.faces[i], [{ shade: FACE_SHADE[name], tint: -1 }], name);
  });
  // The top of every side face is the texture's top (v = 0), at y = 16.
  for (const i of [0, 1, 2, 3]) assert.equal(records(q.quads[i])[0].pos[0][1], 16);
  // North faces the viewer (-z) with the texture's left at +x, as the game shows it.
  assert.deepEqual(records(q.quads[0])[0].pos[0], [8, 16, -8]);
  assert.deepEqual(records(q.quads[0])[0].normal, [0, 0, -1]);
  // Up: u runs along +x, v along +z.
  assert.deepEqual(records(q.quads[4])[0].pos[0], [-8, 16, -8]);
  assert.deepEqual(records(q.quads[4])[0].pos[1], [8, 16, -8]);
});

test('face UVs: rectangles in sixteenths, turned clockwise by the face\'s rotation, one frame of an animation', () => {
  const cases = [
    { rotation: 0, want: [[0.25, 0], [0.75, 0], [0.75, 0.5], [0.25, 0.5]] },
    { rotation: 90, want: [[0.25, 0.5], [0.25, 0], [0.75, 0], [0.75, 0.5]] },
    { rotation: 180, want: [[0.75, 0.5], [0.25, 0.5], [0.25, 0], [0.75, 0]] },
    { rotation: 270, want: [[0.75, 0], [0.75, 0.5], [0.25, 0.5], [0.25, 0]] },
    { rotation: -90, want: [[0.75, 0], [0.75, 0.5], [0.25, 0.5], [0.25, 0]] },
  ];
  for (const c of cases) {
    const q = elementsToQuads(cube({ north: { texture: 'm:block/t', uv: [4, 0, 12, 8], rotation: c.rotation } }));
    assert.deepEqual(records(q.quads[0])[0].uv, c.want, `rotation ${c.rotation}`);
  }
  const strip = elementsToQuads(cube({ north: face('m:block/anim') }), (ref) => (ref === 'm:block/anim' ? 0.25 : 1));
  assert.deepEqual(records(strip.quads[0])[0].uv, [[0, 0], [1, 0], [1, 0.25], [0, 0.25]]);
});

test('element rotation with rescale: a cross plane runs corner to corner', () => {
  const rot = { origin: [8, 8, 8], axis: 'y', angle: 45, rescale: true };
  const q = elementsToQuads({
    elements: [{ from: [0.8, 0, 8], to: [15.2, 16, 8], rotation: rot, shade: false, faces: { north: face('m:block/flower', { tintindex: 0 }) } }],
  });
  const [r] = records(q.quads[0]);
  for (const p of r.pos) {
    near(Math.abs(p[0]), 7.2 * Math.SQRT2 * Math.SQRT1_2, 'x');
    near(Math.abs(p[0]), Math.abs(p[2]), 'on the diagonal');
  }
  near(Math.hypot(...r.normal), 1, 'unit normal');
  near(Math.abs(r.normal[0]), Math.SQRT1_2, 'normal turned');
  assert.deepEqual(q.faces[0], [{ shade: 1, tint: 0 }]);
  // Without rescale the plane keeps its length.
  const plain = elementsToQuads({
    elements: [{ from: [0.8, 0, 8], to: [15.2, 16, 8], rotation: { ...rot, rescale: false }, faces: { north: face('m:block/x') } }],
  });
  for (const p of records(plain.quads[0])[0].pos) near(Math.hypot(p[0], p[2]), 7.2, 'length kept');
});

test('faces left to a variable, unknown faces and broken elements are skipped', () => {
  const q = elementsToQuads({
    elements: [
      { from: [0, 0, 0], to: [16, 16, 16], faces: { north: face('#side'), south: face('m:block/s'), sideways: face('m:block/x'), up: {} } },
      null,
      { from: 'x', faces: 7 },
      { from: [0, 0, 0], to: [16, 16, 16], faces: { east: face('m:block/s', { uv: [0, 0, 'a', null] }) } },
    ],
  });
  assert.deepEqual(q.tex, ['assets/m/textures/block/s.png']);
  assert.equal(records(q.quads[0]).length, 2);
  assert.equal(q.faces[0].length, 2);
  assert.deepEqual(elementsToQuads({}).tex, []);
});

// A sprite of w x h with the given pixels opaque.
function sprite(w, h, opaque) {
  const data = new Uint8ClampedArray(w * h * 4);
  for (const [x, y] of opaque) data[(y * w + x) * 4 + 3] = 255;
  return { width: w, height: h, data };
}

test('a generated item: the sprite as a plate one pixel thick, sides only along opaque pixels', () => {
  const doc = { kind: 'generated', layers: ['m:item/cup', 'm:item/cup_tea'] };
  const cup = sprite(4, 4, [[1, 2]]);
  const tea = sprite(4, 4, [[0, 0], [1, 0], [0, 1], [1, 1]]);
  const q = generatedToQuads(doc, new Map([['m:item/cup', cup], ['m:item/cup_tea', tea]]));
  assert.deepEqual(q.tex, ['assets/m/textures/item/cup.png', 'assets/m/textures/item/cup_tea.png']);
  const one = records(q.quads[0]);
  assert.equal(one.length, 2 + 4, 'front, back and the lone pixel\'s four sides');
  // Each side samples inside its own pixel: column 1, row 2 of 4.
  for (const r of one.slice(2)) {
    for (const [u, v] of r.uv) {
      assert.ok(u > 0.25 && u < 0.5 && v > 0.5 && v < 0.75, `uv ${u},${v} inside pixel (1,2)`);
    }
    cornerNormal(r.pos).forEach((v, a) => near(-v, r.normal[a], 'side winding'));
  }
  // A 2x2 block of pixels: 8 outer edges, none between the four.
  assert.equal(records(q.quads[1]).length, 2 + 8);
  // The plate is 16 wide and one sprite pixel deep.
  const front = one[0];
  assert.deepEqual(front.pos.map((p) => p[0]), [8, -8, -8, 8]);
  near(Math.abs(front.pos[0][2]) * 2, 16 / 4, 'one pixel deep');
  // Without an image (not loaded yet) and with a clear sprite: the plate alone.
  assert.equal(records(generatedToQuads(doc).quads[0]).length, 2);
  assert.equal(records(generatedToQuads({ layers: ['m:item/x'] }, new Map([['m:item/x', sprite(16, 16, [])]])).quads[0]).length, 2);
  assert.deepEqual(generatedToQuads({ layers: ['#layer0', 7] }).tex, []);
});

test('an animated item sprite: the first frame only', () => {
  // A strip of two 2x2 frames; the second frame's pixel must not make sides.
  const strip = sprite(2, 4, [[0, 0], [1, 3]]);
  const q = generatedToQuads({ layers: ['m:item/a'] }, new Map([['m:item/a', strip]]), () => 0.5);
  const r = records(q.quads[0]);
  assert.equal(r.length, 2 + 4);
  assert.deepEqual(r[0].uv, [[0, 0], [1, 0], [1, 0.5], [0, 0.5]]);
  for (const side of r.slice(2)) for (const [, v] of side.uv) assert.ok(v < 0.25, 'inside the first frame\'s top row');
});

test('animation frames by the clock: frame times in ticks, listed frames, frames side by side', async () => {
  const { frameOffset, TICK_MS } = await import('../blockmodel.js');
  const strip = { w: 16, h: 64, animation: { frameWidth: 16, frameHeight: 16, frames: [{ index: 0, time: 2 }, { index: 3, time: 1 }, { index: 1, time: 1 }] } };
  const at = (tex, tick) => frameOffset(tex, tick * TICK_MS);
  assert.deepEqual([0, 1, 2, 3, 4, 5].map((t) => at(strip, t).v), [0, 0, 0.75, 0.25, 0, 0], 'two ticks of 0, one of 3, one of 1, then round');
  const grid = { w: 32, h: 32, animation: { frameWidth: 16, frameHeight: 16, frames: [{ index: 1, time: 1 }, { index: 2, time: 1 }] } };
  assert.deepEqual(at(grid, 0), { u: 0.5, v: 0 });
  assert.deepEqual(at(grid, 1), { u: 0, v: 0.5 });
  assert.equal(frameOffset({ w: 16, h: 16 }, 0), null, 'not animated');
  const broken = { w: 16, h: 32, animation: { frameWidth: 16, frameHeight: 16, frames: [{ index: 7, time: 1 }] } };
  assert.deepEqual(at(broken, 3), { u: 0, v: 0 }, 'frames past the strip are left out');
  const noList = { w: 16, h: 32, animation: { frameWidth: 16, frameHeight: 16, frames: [] } };
  assert.deepEqual(at(noList, 5), { u: 0, v: 0 });
});
