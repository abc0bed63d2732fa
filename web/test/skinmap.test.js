import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { geoToQon } from '../geo.js';
import {
  PARTS, MAIN_PARTS, PART_COLORS, BASE_RECTS, UNUSED_RECTS, HOW_TEXTS, MODE_LABELS, MODE_TEXTS,
  faceOf, faceRect, faceST, slotQuads, slotBones, nameGuess, guessMapping, cubesOf, buildPlan, maskPlan,
  protectMask, paint, findStitchedSkin, pasteStitched, mappedParts, selectionFromMap, keepAllMap, mapperRows,
  overlayQuads, matchesSkinLayout, PART_OPTIONS, overlaySize, withBonePart, withBoneFlipped,
} from '../skinmap.js';
import { readPNG } from './png.js';

const readPng = (path) => {
  const { width, height, data } = readPNG(path);
  return { width, height, pixels: data };
};

const here = dirname(fileURLToPath(import.meta.url));
const corpus = process.env.PELTERRA_CORPUS || join(here, '..', '..', '..', 'shared', 'corpus');
const noCorpus = !existsSync(corpus) && 'corpus not found';

// ---- Fixtures ----

// Corners of each face in the order top-left, top-right, bottom-right,
// bottom-left as seen from outside, for a character facing -z whose right
// side is +x. Bottom follows the layout's convention of the back edge on top.
const FACE_CORNERS = {
  front: ([x0, y0, z0], [x1, y1]) => [[x1, y1, z0], [x0, y1, z0], [x0, y0, z0], [x1, y0, z0]],
  back: ([x0, y0], [x1, y1, z1]) => [[x0, y1, z1], [x1, y1, z1], [x1, y0, z1], [x0, y0, z1]],
  right: ([, y0, z0], [x1, y1, z1]) => [[x1, y1, z1], [x1, y1, z0], [x1, y0, z0], [x1, y0, z1]],
  left: ([x0, y0, z0], [, y1, z1]) => [[x0, y1, z0], [x0, y1, z1], [x0, y0, z1], [x0, y0, z0]],
  top: ([x0, , z0], [x1, y1, z1]) => [[x1, y1, z1], [x0, y1, z1], [x0, y1, z0], [x1, y1, z0]],
  bottom: ([x0, y0, z0], [x1, , z1]) => [[x1, y0, z1], [x0, y0, z1], [x0, y0, z0], [x1, y0, z0]],
};
const NORMALS = { front: [0, 0, -1], back: [0, 0, 1], right: [1, 0, 0], left: [-1, 0, 0], top: [0, 1, 0], bottom: [0, -1, 0] };
const FACES = Object.keys(FACE_CORNERS);

// Builds a quad model whose every face gets its own patch of a square atlas,
// sized like the skin rectangle it should receive, so a painted atlas shows
// exactly which skin pixel landed where. Each box: {bone, min, max, layer}
// (layer: the skin part whose rectangles the box should get, for the
// expectations), optional slim, optional shareWith (reuse another face's patch).
function atlasModel(boxes, size = 256) {
  const bones = [];
  const quads = [];
  const patches = [];
  let cx = 0, cy = 0;
  for (const box of boxes) {
    if (!bones.includes(box.bone)) bones.push(box.bone);
    const bi = bones.indexOf(box.bone);
    for (const face of FACES) {
      const [, , w, h] = faceRect(box.layer ?? 'head', face, box.slim);
      let patch = box.shareWith?.(face, patches);
      if (!patch) {
        if (cx + w > size) { cx = 0; cy += 13; }
        patch = { x: cx, y: cy, w, h };
        cx += w + 1;
      }
      patches.push({ ...patch, bone: box.bone, face, layer: box.layer, slim: box.slim });
      const uv = [[patch.x, patch.y], [patch.x + w, patch.y], [patch.x + w, patch.y + h], [patch.x, patch.y + h]];
      quads.push(bi);
      FACE_CORNERS[face](box.min, box.max).forEach((p, i) => quads.push(...p, uv[i][0] / size, uv[i][1] / size));
      quads.push(...NORMALS[face]);
    }
  }
  return { doc: { tex: ['atlas.png'], bones: bones.map((n) => ({ n })), quads: { 0: quads } }, patches, size };
}

const HUMANOID = [
  { bone: 'Head', min: [-4, 24, -4], max: [4, 32, 4], layer: 'head' },
  { bone: 'Body', min: [-4, 12, -2], max: [4, 24, 2], layer: 'body' },
  { bone: 'RightArm', min: [4, 12, -2], max: [8, 24, 2], layer: 'rarm' },
  { bone: 'LeftArm', min: [-8, 12, -2], max: [-4, 24, 2], layer: 'larm' },
  { bone: 'RightLeg', min: [0, 0, -2], max: [4, 12, 2], layer: 'rleg' },
  { bone: 'LeftLeg', min: [-4, 0, -2], max: [0, 12, 2], layer: 'lleg' },
];

function renamed(boxes, names) {
  return boxes.map((b, i) => ({ ...b, bone: names[i] }));
}

function grow(box, by, layer, bone = box.bone) {
  return { bone, layer, min: box.min.map((v) => v - by), max: box.max.map((v) => v + by) };
}

// A skin whose pixels name themselves: red = x, green = y, blue = 77.
function codedSkin(width = 64, height = width) {
  const px = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) px.set([x, y, 77, 255], (y * width + x) * 4);
  }
  return px;
}

// The coded skin with its second layer (hat, jacket, sleeves, pants) left
// empty, as in most skins: on a model without second-layer geometry, where
// that layer is laid over the base, the base faces then show alone.
function codedBaseSkin(width = 64) {
  const px = codedSkin(width);
  const k = width / 64;
  for (const layer of ['hat', 'jacket', 'rsleeve', 'lsleeve', 'rpants', 'lpants']) {
    for (const face of FACES) {
      const [l, t, w, h] = faceRect(layer, face);
      for (let y = t * k; y < (t + h) * k; y++) px.fill(0, (y * width + l * k) * 4, (y * width + (l + w) * k) * 4);
    }
  }
  return px;
}

function pixel(px, width, x, y) {
  const o = (y * width + x) * 4;
  return [px[o], px[o + 1], px[o + 2], px[o + 3]];
}

function blank(width, height, fill = [0, 0, 0, 0]) {
  const px = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; i++) px.set(fill, i * 4);
  return px;
}

// Every pixel of each patch must hold the skin pixel at the same place of the
// patch's skin rectangle (k = skin pixels per layout pixel).
function assertPatches(dst, size, patches, k = 1) {
  for (const p of patches) {
    const [l, t] = faceRect(p.layer, p.face, p.slim);
    for (let j = 0; j < p.h; j++) {
      for (let i = 0; i < p.w; i++) {
        const got = pixel(dst, size, p.x + i, p.y + j);
        assert.deepEqual(got, [(l + i) * k, (t + j) * k, 77, 255], `${p.bone} ${p.face} (${i},${j}) from ${p.layer}`);
      }
    }
  }
}

// ---- Tables ----

test('part table, colours and rectangles follow the 64x64 layout', () => {
  assert.deepEqual(MAIN_PARTS, ['head', 'body', 'rarm', 'larm', 'rleg', 'lleg']);
  assert.deepEqual(MAIN_PARTS.map((p) => PARTS[p].overlay), ['hat', 'jacket', 'rsleeve', 'lsleeve', 'rpants', 'lpants']);
  assert.deepEqual(MAIN_PARTS.map((p) => PARTS[p].label), ['Head', 'Body', 'Right arm', 'Left arm', 'Right leg', 'Left leg']);
  assert.equal(PART_COLORS.larm, '#3d8bff');
  const cases = [
    ['head', 'top', false, [8, 0, 8, 8]],
    ['head', 'bottom', false, [16, 0, 8, 8]],
    ['head', 'right', false, [0, 8, 8, 8]],
    ['head', 'front', false, [8, 8, 8, 8]],
    ['head', 'left', false, [16, 8, 8, 8]],
    ['head', 'back', false, [24, 8, 8, 8]],
    ['body', 'front', true, [20, 20, 8, 12]],
    ['rarm', 'front', false, [44, 20, 4, 12]],
    ['rarm', 'back', false, [52, 20, 4, 12]],
    ['rarm', 'back', true, [51, 20, 3, 12]],
    ['rarm', 'left', true, [47, 20, 4, 12]],
    ['rarm', 'bottom', true, [47, 16, 3, 4]],
    ['lsleeve', 'front', true, [52, 52, 3, 12]],
    ['rpants', 'back', true, [12, 36, 4, 12]],
  ];
  for (const [part, face, slim, rect] of cases) assert.deepEqual(faceRect(part, face, slim), rect, `${part} ${face} ${slim}`);
});

test('faces come from normals with ties favouring y, then x', () => {
  const cases = [
    [[0, 1, 0], 'top'], [[0, -1, 0], 'bottom'], [[1, 0, 0], 'right'], [[-1, 0, 0], 'left'],
    [[0, 0, -1], 'front'], [[0, 0, 1], 'back'], [[0.7, 0.7, 0], 'top'], [[0.7, -0.7, 0.7], 'bottom'],
    [[-0.6, 0.1, 0.6], 'left'], [[0.3, 0.1, -0.9], 'front'],
  ];
  for (const [n, face] of cases) assert.equal(faceOf(n), face, n.join());
});

test('face coordinates run from the top-left seen from outside and are clamped', () => {
  const box = { min: [-4, 0, -2], max: [4, 12, 2] };
  assert.deepEqual(faceST('front', [4, 12, -2], box), [0, 0]);
  assert.deepEqual(faceST('front', [-4, 0, -2], box), [1, 1]);
  assert.deepEqual(faceST('back', [-4, 12, 2], box), [0, 0]);
  assert.deepEqual(faceST('right', [4, 6, 2], box), [0, 0.5]);
  assert.deepEqual(faceST('left', [-4, 6, 2], box), [1, 0.5]);
  assert.deepEqual(faceST('top', [2, 12, 1], box), [0.25, 0.25]);
  assert.deepEqual(faceST('front', [9, 20, 0], box), [0, 0]);
  // A flat box has no depth: its extent counts as 1.
  assert.deepEqual(faceST('right', [4, 12, -0.5], { min: [0, 0, 0], max: [4, 12, 0] }), [0.5, 0]);
});

test('bone names guess the body part', () => {
  const cases = [
    ['Head', 'head'], ['Body', 'body'], ['RightArm', 'rarm'], ['LeftArm', 'larm'], ['RightLeg', 'rleg'],
    ['LeftLeg', 'lleg'], ['leftArmLayer', 'larm'], ['hat', null], ['hatLayer', 'head'], ['arm', null],
    ['armor', null], ['rightArmor', null], ['armorBipedHead', 'head'], ['bipedHandLeft', 'larm'],
    ['forearm_r', 'rarm'], ['armR', 'rarm'], ['leg_l', 'lleg'], ['LT_knee', 'lleg'], ['rt_foot', 'rleg'],
    ['jacket', 'body'], ['bodyLayer', 'body'], ['leftSleeve', 'larm'], ['helmetLayer', null], ['hair', null],
    ['tail', null], ['skull', 'head'], ['upper_torso', 'body'], ['hips', 'body'], ['waist', 'body'],
    ['leftRightArm', null], ['sword', null], ['Head2', 'head'], ['root', null], ['', null], ['leg', null],
    ['upperArmRight', 'rarm'], ['rightShoulder', 'rarm'],
    // Second-layer bones as the game names them, and a common misspelling.
    ['left_pants', 'lleg'], ['right_pants', 'rleg'], ['rightPants', 'rleg'], ['left_sleeve', 'larm'],
    ['right_sleeve', 'rarm'], ['right_sleve', 'rarm'], ['leftSleve', 'larm'],
  ];
  for (const [name, part] of cases) assert.equal(nameGuess(name), part, name);
});

// ---- Reading a slot ----

test('slots are read from the rest pose, without effect bones or partial records', () => {
  const rec = (bone, x) => [bone, x, 0, 0, 0, 0, x + 1, 0, 0, 1, 0, x + 1, 1, 0, 1, 1, x, 1, 0, 0, 1, 0, 0, -1];
  const doc = {
    tex: ['a.png', 'b.png'],
    bones: [{ n: 'Body' }, { n: 'fx_glow' }, {}],
    quads: { 0: [...rec(0, 5)], 1: [...rec(0, 0), ...rec(1, 1), ...rec(7, 2), ...rec(2, 3), 1, 2, 3] },
    rest: { 0: [...rec(0, 0), ...rec(0, 1)] },
  };
  const slot0 = slotQuads(doc, 0);
  assert.deepEqual(slot0.map((q) => q.pos[0][0]), [0, 1], 'rest pose wins');
  const slot1 = slotQuads(doc, 1);
  assert.deepEqual(slot1.map((q) => q.bone), ['Body', '7', '']);
  assert.equal(slot1[0].face, 'front');
  assert.equal(slot1[0].plane, 0);
  assert.equal(slot1[0].area, 1);
  assert.deepEqual(slot1[0].uv, [[0, 0], [1, 0], [1, 1], [0, 1]]);
  assert.deepEqual(slotQuads(doc, 5), []);
  assert.deepEqual(slotQuads({}, 0), []);
  const bones = slotBones(doc, 1);
  assert.deepEqual(bones.map((b) => [b.name, b.quads]), [['Body', 1], ['7', 1], ['', 1]]);
  assert.deepEqual(bones[0].box, { min: [0, 0, 0], max: [1, 1, 0] });
});

test('quads sharing corners form one cube, in the order of their first quad', () => {
  const { doc } = atlasModel([
    { bone: 'b', min: [0, 0, 0], max: [1, 1, 1] },
    { bone: 'b', min: [5, 0, 0], max: [6, 2, 1] },
  ]);
  const quads = slotQuads(doc, 0);
  // Interleave the two boxes so the grouping cannot lean on record order.
  const mixed = [quads[6], quads[0], quads[7], quads[1], ...quads.slice(2, 6), ...quads.slice(8)];
  const cubes = cubesOf(mixed);
  assert.equal(cubes.length, 2);
  assert.ok(cubes[0].every((q) => q.pos[0][0] >= 5), 'first cube is the one of the first quad');
  assert.deepEqual(cubes.map((c) => c.length), [6, 6]);
});

// ---- Guessing ----

test('a player-like model maps by names', () => {
  const { doc } = atlasModel(HUMANOID);
  assert.deepEqual(guessMapping(doc, 0), {
    map: { Head: 'head', Body: 'body', RightArm: 'rarm', LeftArm: 'larm', RightLeg: 'rleg', LeftLeg: 'lleg' },
    how: 'names',
  });
});

test('bones named like object members are plain bones', () => {
  const { doc, size } = atlasModel(renamed(HUMANOID, ['Head', 'Body', 'constructor', '__proto__', 'toString', 'LeftLeg']));
  const { map } = guessMapping(doc, 0);
  assert.deepEqual(Object.keys(map), ['Head', 'Body', 'constructor', '__proto__', 'toString', 'LeftLeg']);
  assert.deepEqual(Object.values(map), ['head', 'body', null, null, null, 'lleg']);
  assert.equal(buildPlan(doc, 0, map).length, 18);
  assert.equal(maskPlan(doc, 0, {}).length, 0);
  const mask = protectMask(doc, 0, {}, size, size);
  assert.ok(mask.every((v) => v === 0));
  assert.equal(JSON.parse(JSON.stringify(map)).__proto__, null);
});

test('a head-named bone whose largest cube is a long box is no head', () => {
  const boxes = [{ bone: 'Head', min: [-1, 24, -4], max: [1, 26, 4], layer: 'head' }, ...HUMANOID.slice(1)];
  const { map, how } = guessMapping(atlasModel(boxes).doc, 0);
  assert.equal(how, 'names');
  assert.equal(map.Head, null);
  assert.equal(map.Body, 'body');
  // A small long cube beside a larger cube-like one does not matter.
  const withHorn = [...HUMANOID, { bone: 'Head', min: [-1, 32, -1], max: [1, 34, 7] }];
  assert.equal(guessMapping(atlasModel(withHorn).doc, 0).map.Head, 'head');
});

test('six nameless boxes shaped like a player map by shape', () => {
  const { doc } = atlasModel(renamed(HUMANOID, ['b0', 'b1', 'b2', 'b3', 'b4', 'b5']));
  assert.deepEqual(guessMapping(doc, 0), {
    map: { b0: 'head', b1: 'body', b2: 'rarm', b3: 'larm', b4: 'rleg', b5: 'lleg' },
    how: 'shape',
  });
});

test('shape guessing joins a split torso and keeps a single name guess', () => {
  const boxes = [
    { bone: 'cube', min: [-4, 24, -4], max: [4, 32, 4] },
    { bone: 'chest', min: [-4, 18, -2], max: [4, 24, 2] },
    { bone: 'p1', min: [-4, 12, -2], max: [4, 18, 2] },
    { bone: 'p2', min: [4, 12, -2], max: [8, 24, 2] },
    { bone: 'p3', min: [-8, 12, -2], max: [-4, 24, 2] },
    { bone: 'p4', min: [0, 0, -2], max: [4, 12, 2] },
    { bone: 'p5', min: [-4, 0, -2], max: [0, 12, 2] },
    { bone: 'p6', min: [20, 0, 0], max: [21, 40, 1] },
  ];
  assert.deepEqual(guessMapping(atlasModel(boxes).doc, 0), {
    map: { cube: 'head', chest: 'body', p1: 'body', p2: 'rarm', p3: 'larm', p4: 'rleg', p5: 'lleg', p6: null },
    how: 'shape',
  });
});

test('models without a head-like box cannot be guessed', () => {
  const flat = atlasModel([{ bone: 'a', min: [0, 0, 0], max: [16, 1, 16] }, { bone: 'b', min: [0, 1, 0], max: [2, 20, 2] }]);
  assert.equal(guessMapping(flat.doc, 0).how, 'none');
  assert.deepEqual(guessMapping({ tex: ['x'], bones: [], quads: {} }, 0), { map: {}, how: 'none' });
  const tiny = { tex: ['x'], bones: [{ n: 'Head' }], quads: { 0: new Array(24).fill(0) } };
  assert.deepEqual(guessMapping(tiny, 0), { map: { Head: 'head' }, how: 'none' });
});

// ---- Painting ----

test('each face of a player-like model receives exactly its skin rectangle', () => {
  const { doc, patches, size } = atlasModel(HUMANOID);
  const { map } = guessMapping(doc, 0);
  const dst = blank(size, size);
  const n = paint(buildPlan(doc, 0, map), codedBaseSkin(), 64, 64, dst, size, size);
  assert.ok(n >= patches.reduce((s, p) => s + p.w * p.h, 0));
  assertPatches(dst, size, patches);
  // Nothing outside the patches is touched.
  let outside = 0;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      const inPatch = patches.some((p) => x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h);
      if (!inPatch && pixel(dst, size, x, y)[3] !== 0) outside++;
    }
  }
  assert.equal(outside, 0);
});

test('an HD skin is sampled at its own detail', () => {
  const { doc, patches, size } = atlasModel(HUMANOID);
  const dst = blank(size, size);
  paint(buildPlan(doc, 0, guessMapping(doc, 0).map), codedBaseSkin(128), 128, 128, dst, size, size);
  // Each patch pixel covers one layout pixel, i.e. 2x2 skin pixels: its
  // centre samples the top-left one of the block... plus half a pixel.
  for (const p of patches.filter((q) => q.face === 'front')) {
    const [l, t] = faceRect(p.layer, 'front');
    assert.deepEqual(pixel(dst, size, p.x, p.y), [l * 2 + 1, t * 2 + 1, 77, 255], p.bone);
  }
});

test('boxes slightly larger than the base paint from the overlay layer', () => {
  for (const by of [0.25, 0.5]) {
    const head = HUMANOID[0], body = HUMANOID[1], rleg = HUMANOID[4];
    const boxes = [
      head, grow(head, by, 'hat'),
      body, grow(body, by, 'jacket'),
      HUMANOID[2], HUMANOID[3],
      rleg, grow(rleg, by, 'rpants', 'rightLegLayer'),
      HUMANOID[5],
    ];
    const { doc, patches, size } = atlasModel(boxes);
    const { map, how } = guessMapping(doc, 0);
    assert.equal(how, 'names');
    assert.equal(map.rightLegLayer, 'rleg');
    const plan = buildPlan(doc, 0, map);
    const dst = blank(size, size);
    paint(plan, codedSkin(), 64, 64, dst, size, size);
    assertPatches(dst, size, patches);
    // Overlays come after the base parts, faces from bottom to front in each.
    const order = plan.map((i) => (i.layer === i.part ? 0 : 10) + ['bottom', 'top', 'back', 'left', 'right', 'front'].indexOf(i.face));
    assert.deepEqual(order, [...order].sort((a, b) => a - b));
    assert.equal(plan.filter((i) => i.layer === 'hat').length, 6);
  }
});

test('second-layer bones named as the game names them paint from the overlay, transparent where it is', () => {
  const [, , rarm, larm, rleg, lleg] = HUMANOID;
  const boxes = [
    ...HUMANOID,
    grow(rarm, 0.25, 'rsleeve', 'right_sleve'), grow(larm, 0.25, 'lsleeve', 'left_sleeve'),
    grow(rleg, 0.25, 'rpants', 'right_pants'), grow(lleg, 0.25, 'lpants', 'left_pants'),
  ];
  const { doc, patches, size } = atlasModel(boxes);
  const { map } = guessMapping(doc, 0);
  assert.deepEqual([map.right_sleve, map.left_sleeve, map.right_pants, map.left_pants], ['rarm', 'larm', 'rleg', 'lleg']);
  // The old outfit: every pixel of the texture dark and opaque.
  let dst = blank(size, size, [20, 20, 20, 255]);
  paint(buildPlan(doc, 0, map), codedSkin(), 64, 64, dst, size, size, protectMask(doc, 0, (b) => !map[b], size, size));
  assertPatches(dst, size, patches);
  // A new skin whose second layer is empty leaves those faces transparent,
  // not the old outfit.
  dst = blank(size, size, [20, 20, 20, 255]);
  paint(buildPlan(doc, 0, map), codedBaseSkin(), 64, 64, dst, size, size);
  const layered = patches.filter((p) => ['rsleeve', 'lsleeve', 'rpants', 'lpants'].includes(p.layer));
  assert.equal(layered.length, 24);
  for (const p of layered) {
    for (let j = 0; j < p.h; j++) {
      for (let i = 0; i < p.w; i++) assert.equal(pixel(dst, size, p.x + i, p.y + j)[3], 0, `${p.bone} ${p.face} (${i},${j})`);
    }
  }
  assertPatches(dst, size, patches.filter((p) => !layered.includes(p)));
});

test('a model without second-layer geometry shows the skin\'s second layer over the base', () => {
  const { doc, patches, size } = atlasModel(HUMANOID);
  const skin = codedBaseSkin();
  const [hl, ht] = faceRect('hat', 'front');
  const [fl, ft] = faceRect('head', 'front');
  // Hair along the hat's top row, half-transparent at its first pixel.
  for (let i = 0; i < 8; i++) skin.set([200, 100, 0, 255], ((ht * 64) + hl + i) * 4);
  skin.set([0, 0, 200, 128], ((ht * 64) + hl) * 4);
  const dst = blank(size, size);
  paint(buildPlan(doc, 0, guessMapping(doc, 0).map), skin, 64, 64, dst, size, size);
  const front = patches.find((p) => p.bone === 'Head' && p.face === 'front');
  for (let i = 1; i < 8; i++) assert.deepEqual(pixel(dst, size, front.x + i, front.y), [200, 100, 0, 255], `hair ${i}`);
  // Laid over the face's own pixel [fl, ft, 77] with alpha 128 of 255.
  const mix = (a, b) => Math.round((a * 128 + b * 127) / 255);
  assert.deepEqual(pixel(dst, size, front.x, front.y), [mix(0, fl), mix(0, ft), mix(200, 77), 255]);
  // Under the hat's empty pixels the face shows.
  assert.deepEqual(pixel(dst, size, front.x + 3, front.y + 3), [fl + 3, ft + 3, 77, 255]);
});

test('a bone named "hat" joins the head only when it wraps it', () => {
  const head = HUMANOID[0];
  const hat = grow(head, 0.5, 'hat', 'hat');
  const far = { bone: 'hat', min: [-2, 40, -2], max: [2, 44, 2] };
  for (const [box, want] of [[hat, 'head'], [far, null]]) {
    const { doc } = atlasModel([...HUMANOID, box]);
    assert.equal(guessMapping(doc, 0).map.hat, want);
  }
});

test('a small piece far outside the part stays in the base layer', () => {
  // Three of its faces lie outside the head, but further than an overlay would.
  const piece = { bone: 'Head', min: [7, 35, 7], max: [8, 36, 8] };
  const { doc } = atlasModel([...HUMANOID, piece]);
  const plan = buildPlan(doc, 0, guessMapping(doc, 0).map);
  assert.equal(plan.filter((i) => i.part === 'head').length, 12);
  assert.deepEqual(plan.filter((i) => i.layer !== i.part), []);
});

test('a separate hat-layer bone paints from the hat rectangles', () => {
  const boxes = [...HUMANOID, grow(HUMANOID[0], 0.5, 'hat', 'hatLayer')];
  const { doc, patches, size } = atlasModel(boxes);
  const { map } = guessMapping(doc, 0);
  assert.equal(map.hatLayer, 'head');
  const dst = blank(size, size);
  paint(buildPlan(doc, 0, map), codedSkin(), 64, 64, dst, size, size);
  assertPatches(dst, size, patches);
});

test('a slim skin paints 3-pixel arms', () => {
  const boxes = HUMANOID.map((b) => {
    if (b.layer === 'rarm') return { ...b, min: [4, 12, -2], max: [7, 24, 2], slim: true };
    if (b.layer === 'larm') return { ...b, min: [-7, 12, -2], max: [-4, 24, 2], slim: true };
    return b;
  });
  const { doc, patches, size } = atlasModel(boxes);
  const dst = blank(size, size);
  paint(buildPlan(doc, 0, guessMapping(doc, 0).map, true), codedBaseSkin(), 64, 64, dst, size, size);
  assertPatches(dst, size, patches);
  const back = patches.find((p) => p.bone === 'RightArm' && p.face === 'back');
  assert.deepEqual(pixel(dst, size, back.x, back.y).slice(0, 2), [51, 20]);
});

test('protected bones are never painted, even where they share texture with a painted face', () => {
  // The cape reuses the body's front patch and the left arm's back patch.
  const cape = {
    bone: 'cape', layer: 'body', min: [-5, 10, 3], max: [5, 26, 4],
    shareWith: (face, patches) => (face === 'front' ? patches.find((p) => p.bone === 'Body' && p.face === 'front') : null),
  };
  const { doc, patches, size } = atlasModel([...HUMANOID, cape]);
  const { map } = guessMapping(doc, 0);
  assert.equal(map.cape, null);
  const mask = protectMask(doc, 0, (bone) => !map[bone], size, size);
  const shared = patches.find((p) => p.bone === 'Body' && p.face === 'front');
  const old = [9, 9, 9, 255];
  const dst = blank(size, size, old);
  const n = paint(buildPlan(doc, 0, map), codedBaseSkin(), 64, 64, dst, size, size, mask);
  assert.ok(n > 0);
  for (let j = 0; j < shared.h; j++) {
    for (let i = 0; i < shared.w; i++) assert.deepEqual(pixel(dst, size, shared.x + i, shared.y + j), old);
  }
  assertPatches(dst, size, patches.filter((p) => p !== shared && p.bone !== 'cape'));
  // The mask covers exactly the cape's patches.
  const capeArea = new Set();
  for (const p of patches.filter((q) => q.bone === 'cape')) {
    for (let j = 0; j < p.h; j++) for (let i = 0; i < p.w; i++) capeArea.add((p.y + j) * size + p.x + i);
  }
  assert.equal(mask.reduce((s, v) => s + v, 0), capeArea.size);
  for (const idx of capeArea) assert.equal(mask[idx], 1);
  // An object works as the keep test too.
  assert.deepEqual(protectMask(doc, 0, { cape: true }, size, size), mask);
});

test('a mapping without parts paints nothing', () => {
  const { doc, size } = atlasModel(HUMANOID);
  const dst = blank(size, size);
  assert.equal(paint(buildPlan(doc, 0, keepAllMap(doc, 0)), codedSkin(), 64, 64, dst, size, size), 0);
  assert.equal(paint(buildPlan(doc, 0, {}), codedSkin(), 64, 64, dst, size, size), 0);
  assert.ok(dst.every((v) => v === 0));
});

test('chosen parts are copied at their own texture coordinates', () => {
  const { doc, patches, size } = atlasModel(HUMANOID);
  const image = codedSkin(size);
  const dst = blank(size, size);
  const sel = { Head: true, LeftLeg: true, Body: false };
  const keep = protectMask(doc, 0, (bone) => !sel[bone], size, size);
  const n = paint(maskPlan(doc, 0, sel), image, size, size, dst, size, size, keep);
  assert.ok(n > 0);
  for (const p of patches) {
    const got = pixel(dst, size, p.x + 1, p.y + 1);
    if (sel[p.bone]) assert.deepEqual(got, [p.x + 1, p.y + 1, 77, 255], `${p.bone} ${p.face}`);
    else assert.deepEqual(got, [0, 0, 0, 0], `${p.bone} ${p.face}`);
  }
});

test('degenerate and out-of-texture faces are skipped without leaving the arrays', () => {
  const plan = [
    { dst: [[0, 0], [0, 0], [0, 0], [0, 0]], src: [[8, 8], [16, 8], [16, 16], [8, 16]], rect: [8, 8, 8, 8] },
    { dst: [[2, 2], [3, 2], [3, 3], [2, 3]], src: [[8, 8], [16, 8], [16, 16], [8, 16]], rect: [8, 8, 8, 8] },
    { dst: [[-0.5, -0.5], [0.25, -0.5], [0.25, 0.25], [-0.5, 0.25]], src: [[-50, -50], [900, -50], [900, 900], [-50, 900]], rect: [-8, -8, 200, 200] },
  ];
  const dst = blank(16, 16);
  const n = paint(plan, codedSkin(), 64, 64, dst, 16, 16);
  assert.equal(dst.length, 16 * 16 * 4);
  assert.ok(n > 0 && n <= 16 * 16 * 2);
  // Only the last item lands in the texture (its corner, pixels 0..3); it
  // reads far outside the skin and is clamped to the skin's edges.
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 16; x++) {
      const [r, g, b, a] = pixel(dst, 16, x, y);
      if (x < 4 && y < 4) assert.ok(a === 255 && b === 77 && r <= 63 && g <= 63, `${x},${y}`);
      else assert.equal(a, 0, `${x},${y}`);
    }
  }
  assert.deepEqual(pixel(dst, 16, 3, 3), [63, 63, 77, 255]);
});

test('source points are clamped into the face rectangle', () => {
  // Half-pixel offsets put the last pixel centre on the face's far edge, which
  // would read the next skin pixel over.
  const plan = [{ dst: [[0.5 / 16, 0.5 / 16], [4.5 / 16, 0.5 / 16], [4.5 / 16, 4.5 / 16], [0.5 / 16, 4.5 / 16]],
    src: [[8, 8], [12, 8], [12, 12], [8, 12]], rect: [8, 8, 4, 4] }];
  const dst = blank(16, 16);
  paint(plan, codedSkin(), 64, 64, dst, 16, 16);
  assert.deepEqual(pixel(dst, 16, 4, 4), [11, 11, 77, 255]);
  assert.deepEqual(pixel(dst, 16, 0, 0), [8, 8, 77, 255]);
});

// ---- Stitched skins ----

// Opaque wherever a player skin has pixels, transparent in the unused areas.
function vanillaSkin(width = 64) {
  const k = width / 64;
  const px = codedSkin(width);
  for (const [x, y, w, h] of UNUSED_RECTS) {
    for (let j = y * k; j < (y + h) * k; j++) for (let i = x * k; i < (x + w) * k; i++) px[(j * width + i) * 4 + 3] = 0;
  }
  return px;
}

function stitch(skin, skinWidth, tex, texWidth, at) {
  for (let y = 0; y < skinWidth; y++) {
    tex.set(skin.subarray(y * skinWidth * 4, (y + 1) * skinWidth * 4), ((at[1] + y) * texWidth + at[0]) * 4);
  }
}

test('a skin stitched into a larger sheet is found at its block and scale', () => {
  const cases = [
    [128, 128, 64, [64, 0], { x: 64, y: 0, s: 1 }],
    [256, 128, 64, [130, 40], { x: 130, y: 40, s: 1 }],
    [256, 256, 128, [128, 128], { x: 128, y: 128, s: 2 }],
    [512, 300, 256, [4, 40], { x: 4, y: 40, s: 4 }],
  ];
  for (const [w, h, skinWidth, at, want] of cases) {
    const tex = blank(w, h);
    stitch(vanillaSkin(skinWidth), skinWidth, tex, w, at);
    const got = findStitchedSkin(tex, w, h);
    assert.ok(got, `${w}x${h}`);
    assert.deepEqual({ x: got.x, y: got.y, s: got.s }, want, `${w}x${h}`);
    assert.equal(got.score, 2);
  }
});

test('plain skins, small textures and opaque sheets hold no stitched skin', () => {
  assert.equal(findStitchedSkin(vanillaSkin(64), 64, 64), null);
  assert.equal(findStitchedSkin(blank(63, 200, [1, 2, 3, 255]), 63, 200), null);
  assert.equal(findStitchedSkin(blank(200, 100, [1, 2, 3, 255]), 200, 100), null);
  assert.equal(findStitchedSkin(blank(128, 128), 128, 128), null);
});

test('a real skin stitched into a sheet is found', { skip: noCorpus }, () => {
  const skin = readPng(join(corpus, 'skins/skinview3d/skin-1.8-default-no_hd.png'));
  const tex = blank(192, 128, [0, 0, 0, 0]);
  stitch(skin.pixels, 64, tex, 192, [100, 50]);
  const got = findStitchedSkin(tex, 192, 128);
  assert.deepEqual(got && [got.x, got.y, got.s], [100, 50, 1]);
});

test('pasting samples the skin to the block and keeps the off-layout pixels', () => {
  const old = [5, 6, 7, 200];
  const tex = blank(128, 128, old);
  const skin = codedSkin(128);
  const written = pasteStitched(skin, 128, tex, 128, { x: 64, y: 0, s: 1 });
  let unused = 0;
  for (const [, , w, h] of UNUSED_RECTS) unused += w * h;
  assert.equal(written, 64 * 64 - unused);
  const offLayout = (x, y) => UNUSED_RECTS.some(([rx, ry, rw, rh]) => x >= rx && x < rx + rw && y >= ry && y < ry + rh);
  for (let y = 0; y < 64; y++) {
    for (let x = 0; x < 64; x++) {
      const want = offLayout(x, y) ? old : [2 * x, 2 * y, 77, 255];
      assert.deepEqual(pixel(tex, 128, 64 + x, y), want, `${x},${y}`);
    }
  }
  // Outside the block nothing changes.
  assert.deepEqual(pixel(tex, 128, 63, 0), old);
  assert.deepEqual(pixel(tex, 128, 64, 64), old);

  // A 64-pixel skin in a scale-2 block fills 2x2 pixels per skin pixel.
  const big = blank(256, 256, old);
  pasteStitched(codedSkin(64), 64, big, 256, { x: 128, y: 0, s: 2 });
  assert.deepEqual(pixel(big, 256, 128 + 17, 19), [8, 9, 77, 255]);
  assert.deepEqual(pixel(big, 256, 128, 0), old);
});

// ---- Panel and overlay data ----

test('the mapper panel and parts overlay read the mapping', () => {
  assert.equal(HOW_TEXTS.none, 'could not detect — pick the parts yourself');
  assert.equal(MODE_LABELS.skin, 'PLAYER SKIN → BODY PARTS');
  assert.ok(MODE_TEXTS.parts.startsWith('Your image has the same layout'));
  const { doc } = atlasModel([...HUMANOID, { bone: 'cape', min: [-5, 10, 3], max: [5, 26, 4] }]);
  const { map } = guessMapping(doc, 0);
  assert.deepEqual(mappedParts(map), MAIN_PARTS);
  assert.deepEqual(mappedParts({ a: 'lleg', b: null, c: 'head', d: 'lleg' }), ['head', 'lleg']);
  const sel = selectionFromMap(doc, 0, map);
  assert.deepEqual(sel, { Head: true, Body: true, RightArm: true, LeftArm: true, RightLeg: true, LeftLeg: true, cape: false });

  const rows = mapperRows(doc, 0, map, 'skin');
  assert.deepEqual(rows[0], { bone: 'Head', faces: 6, part: 'head', ticked: false, color: '#ffd84a' });
  assert.equal(rows[6].color, '#333');
  const tickRows = mapperRows(doc, 0, map, 'parts', { cape: true });
  assert.deepEqual(tickRows.map((r) => r.color), ['#333', '#333', '#333', '#333', '#333', '#333', '#5cb83a']);

  const over = overlayQuads(doc, 0, { map, highlight: 'cape' });
  assert.equal(over.length, 42);
  assert.deepEqual(over[0].fill, '#ffd84a55');
  const capeQuad = over.find((q) => q.bone === 'cape');
  assert.deepEqual([capeQuad.part, capeQuad.highlighted, capeQuad.stroke, capeQuad.lineWidth], [null, true, '#fff', 2]);
  const ticked = overlayQuads(doc, 0, { map, sel: { LeftLeg: true } });
  assert.deepEqual([...new Set(ticked.map((q) => `${q.bone}:${q.part}`))], ['LeftLeg:body']);
});

test('the mapper\'s choices change one bone and leave the inputs alone', () => {
  assert.deepEqual(PART_OPTIONS.map((o) => o.label), ['Keep original', 'Head', 'Body', 'Right arm', 'Left arm', 'Right leg', 'Left leg']);
  assert.deepEqual(PART_OPTIONS.map((o) => o.value), ['', ...MAIN_PARTS]);
  const map = { Head: 'head', cape: null };
  assert.deepEqual(withBonePart(map, 'cape', 'body'), { Head: 'head', cape: 'body' });
  assert.deepEqual(withBonePart(map, 'Head', ''), { Head: null, cape: null });
  // Anything but a main part keeps the bone's pixels.
  assert.deepEqual(withBonePart(null, 'x', 'hat'), { x: null });
  assert.deepEqual(map, { Head: 'head', cape: null });
  const sel = { a: true };
  assert.deepEqual(withBoneFlipped(sel, 'a'), { a: false });
  assert.deepEqual(withBoneFlipped(sel, 'b'), { a: true, b: true });
  assert.deepEqual(sel, { a: true });
  // Bone names are data from files: one named like an object key stays a key.
  const odd = withBonePart({}, '__proto__', 'head');
  assert.deepEqual(Object.keys(odd), ['__proto__']);
  assert.equal(Object.getPrototypeOf(odd), Object.prototype);
  assert.equal(withBoneFlipped({}, '__proto__').__proto__, true);
});

test('the parts overlay is at least 256 wide and keeps the texture\'s shape', () => {
  const cases = [
    [[64, 64], [256, 256]],
    [[64, 32], [256, 128]],
    [[512, 256], [512, 256]],
    [[100, 30], [256, 77]],
    [[0, 0], [256, 256]],
  ];
  for (const [[w, h], want] of cases) assert.deepEqual(overlaySize(w, h), { width: want[0], height: want[1] }, `${w}x${h}`);
});

// ---- Real models and skins ----

function convertedPlayer() {
  const file = join(corpus, 'geo/bedrock-samples/models/entity/humanoid.custom.geo.json');
  return geoToQon(JSON.parse(readFileSync(file, 'utf8')), 'steve.png');
}

test('real skins painted onto the converted player model land where the skin has them', { skip: noCorpus }, () => {
  const doc = convertedPlayer();
  const { map, how } = guessMapping(doc, 0);
  assert.equal(how, 'names');
  assert.deepEqual(mappedParts(map), MAIN_PARTS);
  const dir = join(corpus, 'skins/skinview3d');
  const skins = readdirSync(dir).filter((f) => f.endsWith('.png')).map((f) => ({ f, ...readPng(join(dir, f)) }));
  const modern = skins.filter((s) => s.width === 64 && s.height === 64);
  assert.ok(modern.length >= 3);
  for (const skin of modern) {
    // The model has classic 4-pixel arms, so slim skins are painted as classic too.
    const plan = buildPlan(doc, 0, map);
    // Paint twice, onto two different backgrounds, to see which pixels were written.
    const a = blank(64, 64, [1, 2, 3, 4]);
    const b = blank(64, 64, [5, 6, 7, 8]);
    const mask = protectMask(doc, 0, (bone) => !map[bone], 64, 64);
    paint(plan, skin.pixels, 64, 64, a, 64, 64, mask);
    paint(plan, skin.pixels, 64, 64, b, 64, 64, mask);
    let written = 0;
    for (let y = 0; y < 64; y++) {
      for (let x = 0; x < 64; x++) {
        const pa = pixel(a, 64, x, y);
        if (pa.join() === pixel(b, 64, x, y).join()) {
          written++;
          assert.deepEqual(pa, pixel(skin.pixels, 64, x, y), `${skin.f} ${x},${y}`);
        }
      }
    }
    // Every base rectangle is covered.
    for (const [rx, ry, rw, rh] of BASE_RECTS) {
      for (let y = ry; y < ry + rh; y++) {
        for (let x = rx; x < rx + rw; x++) assert.deepEqual(pixel(a, 64, x, y), pixel(skin.pixels, 64, x, y), `${skin.f} base ${x},${y}`);
      }
    }
    assert.ok(written >= 1632, `${skin.f}: ${written} pixels`);
  }
});

test('the standard-layout test tells a vanilla-mapped model from a rearranged one', { skip: noCorpus }, () => {
  const file = join(corpus, 'geo/bedrock-samples/models/entity/humanoid.custom.geo.json');
  const geo = JSON.parse(readFileSync(file, 'utf8'));
  const steve = readPng(join(corpus, 'geo/bedrock-samples/textures/entity/steve.png'));
  const vanilla = geoToQon(geo, 'steve.png');
  assert.equal(matchesSkinLayout(vanilla, 0, guessMapping(vanilla, 0).map, steve.pixels, 64, 64), true);
  // The same model with its head reading the hat's area of the texture.
  geo['minecraft:geometry'][0].bones.find((b) => b.name === 'head').cubes[0].uv = [32, 0];
  const moved = geoToQon(geo, 'steve.png');
  assert.equal(matchesSkinLayout(moved, 0, guessMapping(moved, 0).map, steve.pixels, 64, 64), false);
});

test('player-like corpus models map by names and keep their props', { skip: noCorpus }, () => {
  const models = [
    ['geo/geckolib-1.16/assets/geckolib3/geo/extendedrendererentity.geo.json', 'geo/geckolib-1.16/assets/geckolib3/textures/entity/extendedrendererentity.png'],
    ['mods/geckolib-neoforge-1.20.4/resources/assets/geckolib/geo/entity/gremlin.geo.json', null],
  ];
  const skin = readPng(join(corpus, 'skins/skinview3d/1_8_texturemap_redux_64x64.png'));
  for (const [geoPath, texPath] of models) {
    const doc = geoToQon(JSON.parse(readFileSync(join(corpus, geoPath), 'utf8')), 'tex.png');
    const { map, how } = guessMapping(doc, 0);
    assert.equal(how, 'names', geoPath);
    assert.ok(mappedParts(map).length >= 5, geoPath);
    const tex = texPath ? readPng(join(corpus, texPath)) : { width: 128, height: 128, pixels: blank(128, 128, [9, 9, 9, 255]) };
    const before = tex.pixels.slice();
    const keep = (bone) => !map[bone];
    const mask = protectMask(doc, 0, keep, tex.width, tex.height);
    const n = paint(buildPlan(doc, 0, map), skin.pixels, 64, 64, tex.pixels, tex.width, tex.height, mask);
    assert.ok(n > 500, `${geoPath}: ${n}`);
    for (let i = 0; i < mask.length; i++) {
      if (mask[i]) assert.deepEqual(tex.pixels.subarray(i * 4, i * 4 + 4), before.subarray(i * 4, i * 4 + 4), `${geoPath} pixel ${i}`);
    }
  }
});
