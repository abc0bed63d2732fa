import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync, existsSync } from 'node:fs';
import { join, dirname, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { geoToQon, isEffectBone, QUAD_SIZE, boxUVRect } from '../geo.js';

const here = dirname(fileURLToPath(import.meta.url));
const corpus = process.env.PELTERRA_CORPUS || join(here, '..', '..', '..', 'shared', 'corpus');

function records(list) {
  const out = [];
  for (let i = 0; i + QUAD_SIZE <= list.length; i += QUAD_SIZE) {
    const r = list.slice(i, i + QUAD_SIZE);
    out.push({
      bone: r[0],
      pos: [0, 1, 2, 3].map((c) => r.slice(1 + c * 5, 4 + c * 5)),
      uv: [0, 1, 2, 3].map((c) => r.slice(4 + c * 5, 6 + c * 5)),
      normal: r.slice(21, 24),
    });
  }
  return out;
}

function near(actual, expected, what, eps = 1e-9) {
  assert.equal(actual.length, expected.length, what);
  actual.forEach((v, i) => {
    if (Array.isArray(expected[i])) near(v, expected[i], `${what}[${i}]`, eps);
    else assert.ok(Math.abs(v - expected[i]) <= eps, `${what}[${i}]: ${v} != ${expected[i]}`);
  });
}

function oneCube(cube, bone = {}, description = { texture_width: 64, texture_height: 64 }) {
  return {
    format_version: '1.12.0',
    'minecraft:geometry': [{ description, bones: [{ name: 'body', pivot: [0, 0, 0], cubes: [cube], ...bone }] }],
  };
}

// Cube of size 2x3x4 at the origin with box UV at (0, 0): in the converted
// space it spans x -2..0, y 0..3, z 0..4.
const BOX_FACES = {
  front: { pos: [[0, 3, 0], [-2, 3, 0], [-2, 0, 0], [0, 0, 0]], uv: [[4, 4], [6, 4], [6, 7], [4, 7]], normal: [0, 0, -1] },
  back: { pos: [[-2, 3, 4], [0, 3, 4], [0, 0, 4], [-2, 0, 4]], uv: [[10, 4], [12, 4], [12, 7], [10, 7]], normal: [0, 0, 1] },
  right: { pos: [[0, 3, 4], [0, 3, 0], [0, 0, 0], [0, 0, 4]], uv: [[0, 4], [4, 4], [4, 7], [0, 7]], normal: [1, 0, 0] },
  left: { pos: [[-2, 3, 0], [-2, 3, 4], [-2, 0, 4], [-2, 0, 0]], uv: [[6, 4], [10, 4], [10, 7], [6, 7]], normal: [-1, 0, 0] },
  top: { pos: [[0, 3, 4], [-2, 3, 4], [-2, 3, 0], [0, 3, 0]], uv: [[4, 0], [6, 0], [6, 4], [4, 4]], normal: [0, 1, 0] },
  bottom: { pos: [[0, 0, 4], [-2, 0, 4], [-2, 0, 0], [0, 0, 0]], uv: [[6, 0], [8, 0], [8, 4], [6, 4]], normal: [0, -1, 0] },
};
const ORDER = ['front', 'back', 'right', 'left', 'top', 'bottom'];

function expectFaces(list, faces, what) {
  const recs = records(list);
  assert.equal(recs.length, faces.length, `${what}: quad count`);
  faces.forEach((f, i) => {
    near(recs[i].pos, f.pos, `${what} ${i} pos`);
    near(recs[i].uv, f.uv.map(([u, v]) => [u / 64, v / 64]), `${what} ${i} uv`);
    near(recs[i].normal, f.normal, `${what} ${i} normal`);
  });
}

test('a box-UV cube becomes six quads with negated x, box rectangles and outward normals', () => {
  const qon = geoToQon(oneCube({ origin: [0, 0, 0], size: [2, 3, 4], uv: [0, 0] }), 'body.png');
  assert.deepEqual(qon.tex, ['body.png']);
  assert.equal(qon.geo, true);
  assert.deepEqual(qon.bones, [{ n: 'body', p: -1, o: [0, 0, 0], r: [0, 0, 0] }]);
  const faces = ORDER.map((f) => BOX_FACES[f]);
  expectFaces(qon.quads[0], faces, 'posed');
  expectFaces(qon.rest[0], faces, 'rest');
  assert.ok(records(qon.quads[0]).every((r) => r.bone === 0));
});

test('the box-UV layout places each face around the origin; an unknown face throws', () => {
  // A 4×5×3 cube at (10, 20): the strip of depth above, the four sides below.
  const cases = [
    ['top', [13, 20, 4, 3]],
    ['bottom', [17, 20, 4, 3]],
    ['right', [10, 23, 3, 5]],
    ['front', [13, 23, 4, 5]],
    ['left', [17, 23, 3, 5]],
    ['back', [20, 23, 4, 5]],
  ];
  for (const [face, rect] of cases) assert.deepEqual(boxUVRect(face, 10, 20, 4, 5, 3), rect, face);
  // Geometry files used to answer the back face here, the skin layout to throw.
  for (const face of ['north', 'Front', '', undefined]) {
    assert.throws(() => boxUVRect(face, 0, 0, 1, 1, 1), /^Error: unknown face/, String(face));
  }
});

test('a mirrored cube swaps the side rectangles and reads them backwards', () => {
  for (const where of ['cube', 'bone']) {
    const cube = { origin: [0, 0, 0], size: [2, 3, 4], uv: [0, 0] };
    const doc = where === 'cube' ? oneCube({ ...cube, mirror: true }) : oneCube(cube, { mirror: true });
    const recs = records(geoToQon(doc, 'x.png').quads[0]);
    near(recs[2].uv, [[10, 4], [6, 4], [6, 7], [10, 7]].map(([u, v]) => [u / 64, v / 64]), `${where} right`);
    near(recs[3].uv, [[4, 4], [0, 4], [0, 7], [4, 7]].map(([u, v]) => [u / 64, v / 64]), `${where} left`);
    near(recs[0].uv, [[6, 4], [4, 4], [4, 7], [6, 7]].map(([u, v]) => [u / 64, v / 64]), `${where} front`);
  }
  // The cube's own false wins over the bone's mirror.
  const recs = records(geoToQon(oneCube({ size: [2, 3, 4], uv: [0, 0], mirror: false }, { mirror: true }), '').quads[0]);
  near(recs[2].uv, BOX_FACES.right.uv.map(([u, v]) => [u / 64, v / 64]), 'unmirrored right');
});

test('per-face UVs: only listed faces, top flipped both ways, bottom flipped across', () => {
  const qon = geoToQon(
    oneCube({
      origin: [0, 0, 0],
      size: [2, 3, 4],
      uv: {
        north: { uv: [1, 2], uv_size: [3, 4] },
        up: { uv: [10, 10], uv_size: [2, 2] },
        west: { uv: [20, 20] },
      },
    }, {}, { texture_width: 32, texture_height: 16 }),
    'x.png',
  );
  const recs = records(qon.quads[0]);
  assert.equal(recs.length, 3, 'front, left and top only: no "down" entry means no bottom quad');
  near(recs[0].pos, BOX_FACES.front.pos, 'front pos');
  near(recs[0].uv, [[1 / 32, 2 / 16], [4 / 32, 2 / 16], [4 / 32, 6 / 16], [1 / 32, 6 / 16]], 'front uv');
  near(recs[1].pos, BOX_FACES.left.pos, 'left pos');
  near(recs[1].uv, [[20 / 32, 20 / 16], [20 / 32, 20 / 16], [20 / 32, 20 / 16], [20 / 32, 20 / 16]], 'sizeless uv');
  near(recs[2].pos, BOX_FACES.top.pos, 'top pos');
  near(recs[2].uv, [[12 / 32, 12 / 16], [10 / 32, 12 / 16], [10 / 32, 10 / 16], [12 / 32, 10 / 16]], 'top uv');

  const withDown = geoToQon(oneCube({ size: [2, 3, 4], uv: { down: { uv: [0, 8], uv_size: [2, -4] } } }), '');
  near(records(withDown.quads[0])[0].uv, [[2, 8], [0, 8], [0, 4], [2, 4]].map(([u, v]) => [u / 64, v / 64]), 'bottom uv');
});

test('bone rotations pose the quads about the pivot; rest stays unrotated', () => {
  const doc = oneCube({ origin: [0, 0, 0], size: [2, 3, 4], uv: [0, 0] }, { rotation: [0, 0, 90] });
  const qon = geoToQon(doc, 'x.png');
  assert.deepEqual(qon.bones[0].r, [0, 0, 90]);
  const front = records(qon.quads[0])[0];
  // Rz(90): (x, y, z) -> (-y, x, z).
  near(front.pos, [[-3, 0, 0], [-3, -2, 0], [0, -2, 0], [0, 0, 0]], 'posed front', 1e-9);
  near(front.normal, [0, 0, -1], 'posed front normal', 1e-9);
  const right = records(qon.quads[0])[2];
  near(right.normal, [0, 1, 0], 'posed right normal turns up', 1e-9);
  expectFaces(qon.rest[0], ORDER.map((f) => BOX_FACES[f]), 'rest');
});

test('a chain applies the bone first and the root last, each about its own pivot', () => {
  const doc = {
    'minecraft:geometry': [{
      bones: [
        { name: 'root', pivot: [0, 0, 0], rotation: [0, 90, 0] },
        { name: 'arm', parent: 'root', pivot: [0, 0, 0], rotation: [90, 0, 0],
          cubes: [{ origin: [0, 0, 0], size: [2, 3, 4], uv: [0, 0] }] },
      ],
    }],
  };
  const qon = geoToQon(doc, 'x.png');
  assert.deepEqual(qon.bones.map((b) => b.p), [-1, 0]);
  const front = records(qon.quads[0])[0];
  assert.equal(front.bone, 1);
  // Rx(-90): (x, y, z) -> (x, z, -y); then Ry(-90): (x, y, z) -> (-z, y, x).
  near(front.pos[0], [3, 0, 0], 'corner 0', 1e-9);
  near(front.pos[1], [3, 0, -2], 'corner 1', 1e-9);
  near(front.normal, [0, -1, 0], 'front normal', 1e-9);

  // A pivot off the origin: rotating 180 degrees about z around (x=-1 in the
  // file, so 1 after negation) moves x -2..0 to 2..4.
  const pivoted = geoToQon(oneCube({ origin: [0, 0, 0], size: [2, 3, 4], uv: [0, 0] }, { pivot: [-1, 0, 0], rotation: [0, 0, 180] }), '');
  assert.deepEqual(pivoted.bones[0].o, [1, 0, 0]);
  const xs = records(pivoted.quads[0]).flatMap((r) => r.pos.map((p) => p[0]));
  near([Math.min(...xs), Math.max(...xs)], [2, 4], 'x range', 1e-9);
});

function outwardNormals(list, what) {
  const recs = records(list);
  const centre = [0, 1, 2].map((a) => recs.reduce((s, r) => s + r.pos.reduce((t, p) => t + p[a], 0), 0) / (recs.length * 4));
  for (const r of recs) {
    const mid = [0, 1, 2].map((a) => r.pos.reduce((t, p) => t + p[a], 0) / 4 - centre[a]);
    const d = mid[0] * r.normal[0] + mid[1] * r.normal[1] + mid[2] * r.normal[2];
    assert.ok(d > 0, `${what}: normal ${r.normal} points inwards`);
  }
}

test('a cube turned 90 degrees about y around its own centre keeps outward normals', () => {
  for (const angle of [90, -90, 45]) {
    const qon = geoToQon(oneCube({ origin: [0, 0, 0], size: [2, 2, 4], pivot: [1, 1, 2], rotation: [0, angle, 0], uv: [0, 0] }), '');
    outwardNormals(qon.quads[0], `posed ${angle}`);
    outwardNormals(qon.rest[0], `rest ${angle}`);
    if (Math.abs(angle) === 90) {
      // The cube's 2x4 footprint turns into 4x2 in place.
      const xs = records(qon.rest[0]).flatMap((r) => r.pos.map((p) => p[0]));
      near([Math.min(...xs), Math.max(...xs)], [-3, 1], `x range ${angle}`, 1e-9);
    }
  }
  // Without its own pivot a cube turns about its centre, so it stays in place.
  const centred = geoToQon(oneCube({ origin: [0, 0, 0], size: [2, 2, 4], rotation: [0, 90, 0], uv: [0, 0] }), '');
  const zs = records(centred.rest[0]).flatMap((r) => r.pos.map((p) => p[2]));
  near([Math.min(...zs), Math.max(...zs)], [1, 3], 'z range about the centre', 1e-9);
  // A posed rotation on top of the cube's own keeps them outward as well.
  const both = geoToQon(oneCube({ size: [2, 2, 4], pivot: [1, 1, 2], rotation: [0, 90, 0], uv: [0, 0] }, { rotation: [30, 20, 10] }), '');
  outwardNormals(both.quads[0], 'posed bone and cube');
});

test('inflate grows the box on every side, from the cube or else its bone', () => {
  const xsOf = (qon) => records(qon.quads[0]).flatMap((r) => r.pos.map((p) => p[0]));
  const ysOf = (qon) => records(qon.quads[0]).flatMap((r) => r.pos.map((p) => p[1]));
  const cube = geoToQon(oneCube({ origin: [0, 0, 0], size: [2, 3, 4], inflate: 0.5, uv: [0, 0] }), '');
  near([Math.min(...xsOf(cube)), Math.max(...xsOf(cube))], [-2.5, 0.5], 'x');
  near([Math.min(...ysOf(cube)), Math.max(...ysOf(cube))], [-0.5, 3.5], 'y');
  // UVs follow the declared size, not the inflated one.
  near(records(cube.quads[0])[0].uv[1], [6 / 64, 4 / 64], 'front uv');
  const bone = geoToQon(oneCube({ origin: [0, 0, 0], size: [2, 3, 4], uv: [0, 0] }, { inflate: 0.25 }), '');
  near([Math.min(...xsOf(bone)), Math.max(...xsOf(bone))], [-2.25, 0.25], 'bone inflate');
});

test('texture size, name and shape fall back sensibly', () => {
  const cube = { origin: [0, 0, 0], size: [1, 1, 1], uv: [16, 0] };
  const cases = [
    ['description size', oneCube(cube, {}, { texture_width: 32, texture_height: 16 }), 32, 16],
    ['no description size', oneCube(cube, {}, {}), 64, 64],
    ['legacy top-level size', { texturewidth: 128, textureheight: 32, bones: [{ name: 'b', cubes: [cube] }] }, 128, 32],
    ['zero size', oneCube(cube, {}, { texture_width: 0, texture_height: 'x' }), 64, 64],
  ];
  for (const [what, doc, tw, th] of cases) {
    const front = records(geoToQon(doc, 'a.png').quads[0])[0];
    near(front.uv[0], [17 / tw, 1 / th], what);
  }
  assert.deepEqual(geoToQon(oneCube(cube), '').tex, ['texture.png']);
  assert.deepEqual(geoToQon(oneCube(cube)).tex, ['texture.png']);
});

test('a document without geometry or bones gives an empty model', () => {
  for (const doc of [{}, { format_version: '1.8.0', 'geometry.zombie': { bones: [] } }, null, { 'minecraft:geometry': [] }]) {
    const qon = geoToQon(doc, 'z.png');
    assert.deepEqual(qon, { tex: ['z.png'], bones: [], quads: { 0: [] }, rest: { 0: [] }, geo: true });
  }
});

test('the geometry of an identifier is drawn, in either form, with the bones of its parent', () => {
  const cube = (x) => ({ origin: [x, 0, 0], size: [1, 1, 1], uv: [0, 0] });
  const list = {
    'minecraft:geometry': [
      { description: { identifier: 'geometry.bird', texture_width: 32 }, bones: [{ name: 'a', cubes: [cube(0)] }] },
      { description: { identifier: 'geometry.parrot' }, bones: [{ name: 'b', cubes: [cube(0), cube(1)] }] },
    ],
  };
  const older = {
    format_version: '1.8.0',
    'geometry.bird': { texturewidth: 32, textureheight: 16, bones: [{ name: 'body', cubes: [cube(0)] }, { name: 'wing' }] },
    'geometry.bird_baby:geometry.bird': { bones: [{ name: 'wing', parent: 'body', cubes: [cube(2)] }, { name: 'beak', cubes: [cube(3)] }] },
    'geometry.loop:geometry.loop': { bones: [{ name: 'x', cubes: [cube(0)] }] },
  };
  const cases = [
    [list, undefined, ['a'], 1],
    [list, 'geometry.parrot', ['b'], 2],
    [list, 'geometry.missing', ['a'], 1],
    [older, undefined, ['body', 'wing'], 1],
    [older, 'geometry.bird_baby:geometry.bird', ['body', 'wing', 'beak'], 3],
    [older, 'geometry.loop:geometry.loop', ['x'], 1],
  ];
  for (const [doc, identifier, bones, cubes] of cases) {
    const qon = geoToQon(doc, 'x.png', identifier);
    assert.deepEqual(qon.bones.map((b) => b.n), bones, identifier);
    assert.equal(records(qon.quads[0]).length, 6 * cubes, identifier);
  }
  // The child's wing hangs from the parent's body; the texture size is the parent's.
  const baby = geoToQon(older, 'x.png', 'geometry.bird_baby:geometry.bird');
  assert.equal(baby.bones[1].p, 0);
  const u = records(baby.quads[0]).flatMap((r) => r.uv.map(([uu]) => uu));
  // A 1-wide box's layout is 4 pixels wide.
  assert.ok(Math.abs(Math.max(...u) - 4 / 32) < 1e-9, `u across a 32 wide texture: ${Math.max(...u)}`);
});

test('bone records carry the hierarchy, pivots with x negated and rest rotations', () => {
  const doc = {
    'minecraft:geometry': [{
      bones: [
        { name: 'a', parent: 'b', pivot: [1, 2, 3], rotation: [10, 20, 30] },
        { name: 'b', parent: 'a' },
        { name: 'c', parent: 'missing', cubes: [{ size: [1, 1, 1] }] },
        { cubes: [{ size: [1, 1, 1] }] },
      ],
    }],
  };
  const qon = geoToQon(doc, 'x.png');
  assert.deepEqual(qon.bones, [
    { n: 'a', p: 1, o: [-1, 2, 3], r: [10, 20, 30] },
    { n: 'b', p: 0, o: [0, 0, 0], r: [0, 0, 0] },
    { n: 'c', p: -1, o: [0, 0, 0], r: [0, 0, 0] },
    { n: '', p: -1, o: [0, 0, 0], r: [0, 0, 0] },
  ]);
  assert.equal(records(qon.quads[0]).length, 12);
});

test('effect bones are told by their prefix', () => {
  for (const [name, fx] of [['mcfx_glow', true], ['fx_trail', true], ['FX_trail', false], ['body_fx', false], ['', false]]) {
    assert.equal(isEffectBone(name), fx, name);
  }
});

function geoFiles(dir) {
  const out = [];
  for (const name of readdirSync(dir)) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...geoFiles(p));
    else if (name.endsWith('.geo.json')) out.push(p);
  }
  return out;
}

// The geometry drawn by default: the first of the list, else the first
// member of the older form.
function firstGeometry(doc) {
  const older = Object.entries(doc).find(([k, v]) => k.startsWith('geometry.') && v && typeof v === 'object');
  return doc['minecraft:geometry']?.[0] ?? older?.[1] ?? doc;
}

function countFaces(doc) {
  const geo = firstGeometry(doc);
  let faces = 0, boxCubes = 0;
  for (const bone of geo.bones ?? []) {
    for (const cube of bone.cubes ?? []) {
      if (cube.uv && !Array.isArray(cube.uv)) faces += ['north', 'south', 'east', 'west', 'up', 'down'].filter((f) => cube.uv[f]).length;
      else { faces += 6; boxCubes++; }
    }
  }
  return { faces, boxCubes };
}

test('real geometry files convert into plausible quads', { skip: !existsSync(corpus) && 'corpus not found' }, () => {
  const files = [...geoFiles(join(corpus, 'geo')), ...geoFiles(join(corpus, 'mods'))];
  assert.ok(files.length >= 20, `found ${files.length} geometry files`);
  let total = 0;
  for (const file of files) {
    const what = relative(corpus, file);
    const doc = JSON.parse(readFileSync(file, 'utf8').replace(/^\uFEFF/, ''));
    const qon = geoToQon(doc, 'tex.png');
    const { faces } = countFaces(doc);
    assert.equal(qon.quads[0].length, faces * QUAD_SIZE, `${what}: quad count`);
    assert.equal(qon.rest[0].length, qon.quads[0].length, `${what}: rest count`);
    for (const [pose, list] of [['posed', qon.quads[0]], ['rest', qon.rest[0]]]) {
      for (const r of records(list)) {
        assert.ok(Number.isInteger(r.bone) && r.bone >= 0 && r.bone < qon.bones.length, `${what}: bone index`);
        for (const v of [...r.pos.flat(), ...r.uv.flat(), ...r.normal]) assert.ok(Number.isFinite(v), `${what}: finite`);
        assert.ok(Math.abs(Math.hypot(...r.normal) - 1) < 1e-9, `${what}: ${pose} normal is a unit vector`);
      }
    }
    // Every cube's quads are consecutive; check each against its own centre.
    const geo = firstGeometry(doc);
    let at = 0;
    for (const bone of geo.bones ?? []) {
      for (const cube of bone.cubes ?? []) {
        const perFace = cube.uv && !Array.isArray(cube.uv);
        const n = perFace ? Object.keys(cube.uv).filter((k) => ['north', 'south', 'east', 'west', 'up', 'down'].includes(k)).length : 6;
        const slice = (list) => list.slice(at * QUAD_SIZE, (at + n) * QUAD_SIZE);
        const size = (cube.size ?? [0, 0, 0]).map(Math.abs);
        if (!perFace && Math.min(...size) > 0) {
          outwardNormals(slice(qon.quads[0]), `${what} posed`);
          outwardNormals(slice(qon.rest[0]), `${what} rest`);
          for (const r of records(slice(qon.quads[0]))) {
            for (const [u, v] of r.uv) assert.ok(u >= -1e-9 && u <= 1 + 1e-9 && v >= -1e-9 && v <= 1 + 1e-9, `${what}: box UV ${u},${v} inside the texture`);
          }
        }
        at += n;
      }
    }
    total += qon.quads[0].length / QUAD_SIZE;
  }
  assert.ok(total > 1000, `converted ${total} quads`);
});
