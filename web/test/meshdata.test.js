// Geometry of the 3D preview, built without WebGL.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  qonMeshData, faceColor, facingViewer, playerMeshData, playerBoxesFor, flatMeshData, boundsOf, layoutOf, fitView, copyPlacement, DEFAULT_BOUNDS,
} from '../meshdata.js';
import { legacyTo64Px, newRaster } from '../imgtools.js';
import { geoToQon } from '../geo.js';

// One quad record: bone, four corners (x, y, z, u, v), normal.
function record(bone, corners, normal = [0, 0, 1]) {
  return [bone, ...corners.flat(), ...normal];
}
const SQUARE = (z) => [[0, 1, z, 0, 0], [1, 1, z, 1, 0], [1, 0, z, 1, 1], [0, 0, z, 0, 1]];

function near(actual, expected, what, eps = 1e-6) {
  assert.equal(actual.length, expected.length, `${what}: length`);
  for (let i = 0; i < expected.length; i++) {
    assert.ok(Math.abs(actual[i] - expected[i]) <= eps, `${what}[${i}]: ${actual[i]} != ${expected[i]}`);
  }
}

// The z of every quad's first corner: tells which records were kept.
function quadZs(mesh) {
  const out = [];
  for (let q = 0; q < mesh.quads; q++) out.push(mesh.position[q * 12 + 2]);
  return out;
}

test('quad models give one mesh per texture slot with the right records', () => {
  const doc = {
    tex: ['a.png', 'b.png', 'c.png'],
    bones: [{ n: 'body' }, { n: 'mcfx_glow' }, { n: 'fx_smoke' }, {}, { n: 'xfx_not_effect' }],
    quads: {
      0: [
        ...record(0, SQUARE(1)),
        ...record(1, SQUARE(2)), // effect bone
        ...record(7, SQUARE(3)), // unknown bone: still drawn
        ...record(3, SQUARE(4)), // nameless bone
        ...record(4, SQUARE(5)),
        ...record(2, SQUARE(6)), // effect bone
        1, 2, 3, // partial record
      ],
      2: [...record(0, SQUARE(9), [0, 1, 0])],
      5: [...record(0, SQUARE(10))], // no such slot
    },
  };
  const meshes = qonMeshData(doc);
  assert.equal(meshes.length, 3);
  assert.deepEqual(quadZs(meshes[0]), [1, 3, 4, 5]);
  assert.equal(meshes[1].quads, 0);
  assert.equal(meshes[1].index.length, 0);
  assert.deepEqual(quadZs(meshes[2]), [9]);

  const m = meshes[2];
  near(m.position, [0, 1, 9, 1, 1, 9, 1, 0, 9, 0, 0, 9], 'positions');
  near(m.uv, [0, 0, 1, 0, 1, 1, 0, 1], 'uvs');
  near(m.normal, [0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0], 'every corner carries the normal');
  assert.equal(new Set(m.index).size, 4);
  assert.deepEqual([...meshes[0].index.slice(6, 12)].sort(), [4, 4, 5, 6, 6, 7], 'second quad indexes its own corners');
});

// Geometric normal of each triangle (counter-clockwise front) against the
// normal its corners carry.
function assertFrontsFaceNormals(mesh, what) {
  const P = (i) => [0, 1, 2].map((k) => mesh.position[i * 3 + k]);
  for (let t = 0; t < mesh.index.length; t += 3) {
    const [a, b, c] = [P(mesh.index[t]), P(mesh.index[t + 1]), P(mesh.index[t + 2])];
    const u = b.map((v, k) => v - a[k]);
    const w = c.map((v, k) => v - a[k]);
    const g = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]];
    const n = [0, 1, 2].map((k) => mesh.normal[mesh.index[t] * 3 + k]);
    assert.ok(g[0] * n[0] + g[1] * n[1] + g[2] * n[2] > 0, `${what}: triangle ${t / 3} faces away from its normal`);
  }
}

test('every triangle is wound so that its front faces the normal', () => {
  const cw = record(0, [[0, 1, 0, 0, 0], [1, 1, 0, 1, 0], [1, 0, 0, 1, 1], [0, 0, 0, 0, 1]], [0, 0, 1]);
  const ccw = record(0, [[0, 1, 0, 0, 0], [0, 0, 0, 0, 1], [1, 0, 0, 1, 1], [1, 1, 0, 1, 0]], [0, 0, 1]);
  const [m] = qonMeshData({ tex: ['a'], quads: { 0: [...cw, ...ccw] } });
  assertFrontsFaceNormals(m, 'both windings');
  assert.deepEqual([...m.index.slice(6)], [4, 5, 6, 4, 6, 7], 'a counter-clockwise record keeps its order');
  assertFrontsFaceNormals(playerMeshData(64, 64, true), 'modern figure');
  assertFrontsFaceNormals(playerMeshData(64, 32, false), 'legacy figure');
  assertFrontsFaceNormals(flatMeshData(256, 64), 'plane');
  const geo = geoToQon({ 'minecraft:geometry': [{ bones: [
    { name: 'body', pivot: [0, 0, 0], rotation: [10, 30, -20],
      cubes: [{ origin: [-2, 0, -1], size: [4, 6, 2], uv: [0, 0] }] },
  ] }] }, 't.png');
  assertFrontsFaceNormals(qonMeshData(geo)[0], 'converted geometry');
});

test('broken quad-model documents give empty meshes, not bad numbers', () => {
  assert.deepEqual(qonMeshData(null), []);
  assert.deepEqual(qonMeshData({ quads: { 0: record(0, SQUARE(1)) } }), []);
  const noQuads = qonMeshData({ tex: ['a.png'] });
  assert.equal(noQuads.length, 1);
  assert.equal(noQuads[0].quads, 0);

  const bad = record(0, SQUARE(1));
  bad[3] = 'oops';
  const nan = record(0, SQUARE(2));
  nan[22] = null; // null reads as 0: kept
  const meshes = qonMeshData({ tex: ['a.png'], quads: { 0: [...bad, ...nan, ...record(0, SQUARE(3))] } });
  assert.deepEqual(quadZs(meshes[0]), [2, 3]);
  assert.ok(meshes[0].position.every(Number.isFinite));
});

test('the player figure has both layers for 64×64 skins and mirrored limbs for 64×32 ones', () => {
  const names = (w, h, slim) => playerBoxesFor(w, h, slim).map((b) => b.name);
  assert.deepEqual(names(64, 64, false), ['head', 'hat', 'body', 'rightArm', 'rightLeg', 'leftArm', 'leftLeg', 'jacket',
    'rightSleeve', 'leftSleeve', 'rightPants', 'leftPants']);
  assert.deepEqual(names(64, 32, false), ['head', 'hat', 'body', 'rightArm', 'rightLeg', 'leftArm', 'leftLeg']);
  assert.ok(playerBoxesFor(64, 32, false).filter((b) => b.name.startsWith('left')).every((b) => b.mirror));
  assert.equal(playerMeshData(64, 64, false).quads, 72);
  assert.equal(playerMeshData(64, 32, false).quads, 42);
  // An HD skin keeps its layout by shape, not by size.
  assert.equal(playerMeshData(128, 128, false).quads, 72);
  assert.equal(playerMeshData(128, 64, false).quads, 42);
});

// Extent of box number i (6 quads each) of a figure mesh.
function boxExtent(mesh, i) {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (let v = i * 24; v < (i + 1) * 24; v++) {
    for (let k = 0; k < 3; k++) {
      min[k] = Math.min(min[k], mesh.position[v * 3 + k]);
      max[k] = Math.max(max[k], mesh.position[v * 3 + k]);
    }
  }
  return { min, max };
}

test('figure boxes stand where the table puts them, inflated second layers and slim arms', () => {
  const wide = playerMeshData(64, 64, false);
  const slim = playerMeshData(64, 64, true);
  const order = playerBoxesFor(64, 64, false).map((b) => b.name);
  const ext = (mesh, name) => boxExtent(mesh, order.indexOf(name));
  near([...ext(wide, 'head').min, ...ext(wide, 'head').max], [-4, 24, -4, 4, 32, 4], 'head');
  near([...ext(wide, 'hat').min, ...ext(wide, 'hat').max], [-4.5, 23.5, -4.5, 4.5, 32.5, 4.5], 'hat');
  near([...ext(wide, 'jacket').min, ...ext(wide, 'jacket').max], [-4.25, 11.75, -2.25, 4.25, 24.25, 2.25], 'jacket');
  near([...ext(wide, 'rightArm').min, ...ext(wide, 'rightArm').max], [-8, 12, -2, -4, 24, 2], 'right arm');
  near([...ext(slim, 'rightArm').min, ...ext(slim, 'rightArm').max], [-7, 12, -2, -4, 24, 2], 'slim right arm');
  near([...ext(slim, 'leftSleeve').min, ...ext(slim, 'leftSleeve').max], [3.75, 11.75, -2.25, 7.25, 24.25, 2.25],
    'slim left sleeve');
  near([...ext(wide, 'leftLeg').min, ...ext(wide, 'leftLeg').max], [0, 0, -2, 4, 12, 2], 'left leg');
  const b = boundsOf([wide]);
  assert.equal(b.min[1], -0.25, 'trouser legs reach just below the feet');
  assert.equal(b.max[1], 32.5);
});

// UV of face q at face coordinates (s, t), s across and t down from the
// face's top-left corner as seen from outside.
function uvAt(mesh, q, s, t) {
  const c = (k) => [mesh.uv[(q * 4 + k) * 2], mesh.uv[(q * 4 + k) * 2 + 1]];
  const [a, b, cc, d] = [c(0), c(1), c(2), c(3)];
  return [0, 1].map((k) => (1 - s) * (1 - t) * a[k] + s * (1 - t) * b[k] + s * t * cc[k] + (1 - s) * t * d[k]);
}

function posAt(mesh, q, s, t) {
  const c = (k) => [0, 1, 2].map((j) => mesh.position[(q * 4 + k) * 3 + j]);
  const [a, b, cc, d] = [c(0), c(1), c(2), c(3)];
  return [0, 1, 2].map((k) => (1 - s) * (1 - t) * a[k] + s * (1 - t) * b[k] + s * t * cc[k] + (1 - s) * t * d[k]);
}

test('every figure face is drawn outward with its corners in order', () => {
  const mesh = playerMeshData(64, 32, false);
  for (let q = 0; q < mesh.quads; q++) {
    const p = [0, 1, 2, 3].map((k) => [0, 1, 2].map((j) => mesh.position[(q * 4 + k) * 3 + j]));
    const e1 = p[1].map((v, j) => v - p[0][j]);
    const e3 = p[3].map((v, j) => v - p[0][j]);
    // Top-left, top-right, bottom-left seen from outside: right × down points inwards.
    const n = [e1[1] * e3[2] - e1[2] * e3[1], e1[2] * e3[0] - e1[0] * e3[2], e1[0] * e3[1] - e1[1] * e3[0]];
    const normal = [0, 1, 2].map((j) => mesh.normal[q * 12 + j]);
    assert.ok(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0, `face ${q} winds the wrong way`);
  }
});

test('neighbouring figure faces meet on the same texture edge', () => {
  const mesh = playerMeshData(64, 64, false);
  const F = { front: 0, back: 1, right: 2, left: 3, top: 4, bottom: 5 };
  // Pairs of (face, edge) that share a 3D edge and touch in the skin layout:
  // edges given as two (s, t) ends.
  const L = [[0, 0], [0, 1]];
  const R = [[1, 0], [1, 1]];
  const T = [[0, 0], [1, 0]];
  const B = [[0, 1], [1, 1]];
  const seams = [
    ['right', R, 'front', L], ['front', R, 'left', L], ['left', R, 'back', L], ['top', B, 'front', T],
  ];
  playerBoxesFor(64, 64, false).forEach((box, i) => {
    for (const [fa, ea, fb, eb] of seams) {
      const qa = i * 6 + F[fa];
      const qb = i * 6 + F[fb];
      for (let k = 0; k < 2; k++) {
        near(posAt(mesh, qa, ...ea[k]), posAt(mesh, qb, ...eb[k]), `${box.name} ${fa}/${fb} position`);
        near(uvAt(mesh, qa, ...ea[k]), uvAt(mesh, qb, ...eb[k]), `${box.name} ${fa}/${fb} uv`);
      }
    }
  });
});

test('quad models are turned to show their face, right side where the figure has its right arm', () => {
  // A converted character: face toward −z, right arm on the +x side.
  const geo = {
    format_version: '1.12.0',
    'minecraft:geometry': [{
      description: { identifier: 'geometry.dummy', texture_width: 64, texture_height: 64 },
      bones: [
        { name: 'head', pivot: [0, 24, 0], cubes: [{ origin: [-4, 24, -4], size: [8, 8, 8], uv: [0, 0] }] },
        { name: 'rightArm', pivot: [-5, 22, 0], cubes: [{ origin: [-8, 12, -2], size: [4, 12, 4], uv: [40, 16] }] },
      ],
    }],
  };
  const [mesh] = qonMeshData(geoToQon(geo, 'dummy.png'));
  const turned = facingViewer(mesh);
  const figure = playerBoxesFor(64, 64, false);
  const figureRightArm = figure.find((b) => b.name === 'rightArm');
  // Quads come per cube in the order front, back, right, left, top, bottom.
  const normalOf = (m, q) => Array.from(m.normal.slice(q * 12, q * 12 + 3));
  const centreX = (m, first) => {
    let sum = 0;
    for (let q = first; q < first + 6; q++) for (let c = 0; c < 4; c++) sum += m.position[q * 12 + c * 3];
    return sum / 24;
  };
  near(normalOf(mesh, 0), [0, 0, -1], 'converted head front');
  near(normalOf(turned, 0), [0, 0, 1], 'turned head front faces the camera, as the figure does');
  assert.ok(centreX(mesh, 6) > 0, 'converted right arm on +x');
  assert.ok(centreX(turned, 6) < 0 && figureRightArm.centre[0] < 0, 'turned right arm on the figure\'s side');
  // Positions and normals turn together; UVs and triangles are kept, so each
  // triangle still faces its own normal.
  assert.deepEqual(turned.uv, mesh.uv);
  assert.deepEqual(turned.index, mesh.index);
  for (let t = 0; t < turned.index.length; t += 3) {
    const [a, b, c] = [0, 1, 2].map((k) => turned.index[t + k]);
    const p = (i) => Array.from(turned.position.slice(i * 3, i * 3 + 3));
    const [pa, pb, pc] = [p(a), p(b), p(c)];
    const u = pb.map((v, k) => v - pa[k]), w = pc.map((v, k) => v - pa[k]);
    const n = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]];
    const normal = Array.from(turned.normal.slice(a * 3, a * 3 + 3));
    assert.ok(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] > 0, `triangle ${t / 3} faces its normal`);
  }
});

test('an old 64×32 skin looks the same on the figure as its 64×64 conversion', () => {
  const old = newRaster(64, 32);
  for (let i = 0; i < old.data.length; i++) old.data[i] = i % 4 === 3 ? 255 : (i * 37 + (i >> 6) * 11) & 255;
  // One see-through hat pixel, so the conversion keeps the hat layer as drawn.
  old.data[(5 * 64 + 40) * 4 + 3] = 100;
  const converted = legacyTo64Px(old);
  const legacy = playerMeshData(64, 32, false);
  const modern = playerMeshData(64, 64, false);
  const modernOrder = playerBoxesFor(64, 64, false).map((b) => b.name);
  const texel = (r, [u, v]) => {
    const x = Math.floor(u * r.width), y = Math.floor(v * r.height);
    return Array.from(r.data.subarray((y * r.width + x) * 4, (y * r.width + x) * 4 + 4));
  };
  playerBoxesFor(64, 32, false).forEach((box, i) => {
    const j = modernOrder.indexOf(box.name);
    for (let f = 0; f < 6; f++) {
      for (let a = 0; a < 8; a++) {
        for (let b = 0; b < 8; b++) {
          const s = (a + 0.5) / 8, t = (b + 0.5) / 8;
          near(posAt(legacy, i * 6 + f, s, t), posAt(modern, j * 6 + f, s, t), `${box.name} face ${f} position`);
          assert.deepEqual(texel(old, uvAt(legacy, i * 6 + f, s, t)), texel(converted, uvAt(modern, j * 6 + f, s, t)),
            `${box.name} face ${f} at ${s},${t}`);
        }
      }
    }
  });
});

test('flat textures stand as a 32-unit plane keeping their aspect', () => {
  const cases = [[256, 64, 32, 8], [16, 16, 32, 32], [64, 128, 16, 32], [0, 0, 32, 32]];
  for (const [w, h, W, H] of cases) {
    const m = flatMeshData(w, h);
    near(m.position, [-W / 2, H, 0, W / 2, H, 0, W / 2, 0, 0, -W / 2, 0, 0], `${w}×${h}`);
    near(m.uv, [0, 0, 1, 0, 1, 1, 0, 1], `${w}×${h} uv`);
  }
});

test('bounds, layout and framing', () => {
  assert.deepEqual(boundsOf([]), { min: [-8, 0, -8], max: [8, 32, 8] });
  assert.deepEqual(boundsOf(qonMeshData({ tex: ['a'], quads: {} })), { min: [-8, 0, -8], max: [8, 32, 8] });
  assert.deepEqual(DEFAULT_BOUNDS.min, [-8, 0, -8]);

  const bounds = { min: [10, 5, -4], max: [30, 205, 16] };
  const lay = layoutOf(bounds);
  near([lay.gap], [Math.max(20, 14) * 0.62 + 6], 'gap');
  near(lay.offset, [-20, -5, -6], 'offset');
  near([lay.bob], [200 / 80], 'tall models bob more');
  assert.equal(layoutOf(boundsOf([])).bob, 1);
  near([layoutOf({ min: [0, 0, 0], max: [2, 1, 40] }).gap], [28 * 0.62 + 6], 'deep models use 0.7 × depth');

  // Default box, 1:1, "both": w = 16 + 2 gap.
  const b = boundsOf([]);
  const gap = layoutOf(b).gap;
  const both = fitView(b, gap, 'both', 1, 35);
  const r = Math.max(32, 16 + 2 * gap, 16) * 0.5 + 2;
  const dist = (r / Math.tan((17.5 * Math.PI) / 180)) * 1.15;
  const n = Math.hypot(0, 0.32, 1);
  near(both.position, [0, 0.48 * 32 + (0.32 / n) * dist, dist / n], 'camera in both');
  near(both.target, [0, 15.36, 0], 'target');
  near([both.near, both.far], [dist / 200, dist * 20], 'planes');

  const single = fitView(b, gap, 'new', 2, 35);
  const r1 = Math.max(32, 16 / 2, 16) * 0.5 + 2;
  const d1 = (r1 / Math.tan((17.5 * Math.PI) / 180)) * 1.15;
  const n1 = Math.hypot(0.55, 0.32, 1);
  near(single.position, [(0.55 / n1) * d1, 15.36 + (0.32 / n1) * d1, d1 / n1], 'camera from the side');
  assert.equal(fitView({ min: [0, 0, 0], max: [0.01, 0.01, 0.01] }, 0, 'old', 1, 35).near, 0.1);
});

test('turning copies keep to their own sides and turn about the middle of their bounds', () => {
  const cases = [
    // [what, bounds]
    ['the default box', boundsOf([])],
    ['off-centre', { min: [10, 5, -4], max: [30, 205, 16] }],
    ['wide and deep', { min: [-50, 0, -50], max: [50, 10, 50] }],
    ['long and thin', { min: [0, 0, 0], max: [2, 1, 40] }],
    ['a flat plane', { min: [-32, 0, 0], max: [32, 64, 0] }],
  ];
  // A point of the model (its own coordinates) where a copy placed so puts it.
  const place = (at, [px, py, pz]) => {
    const c = Math.cos(at.rotationY), s = Math.sin(at.rotationY);
    return [at.position[0] + px * c + pz * s, at.position[1] + py, at.position[2] - px * s + pz * c];
  };
  for (const [what, b] of cases) {
    const lay = layoutOf(b);
    const corners = [];
    for (const x of [b.min[0], b.max[0]]) for (const z of [b.min[2], b.max[2]]) corners.push([x, b.min[1], z]);
    const mid = [(b.min[0] + b.max[0]) / 2, b.min[1], (b.min[2] + b.max[2]) / 2];
    for (let step = 0; step < 48; step++) {
      const turn = (step / 48) * 2 * Math.PI;
      const at = copyPlacement(lay, 'both', turn);
      for (const p of corners) {
        assert.ok(place(at.old, p)[0] < 0, `${what}: the old copy at ${turn.toFixed(2)} rad stays left`);
        assert.ok(place(at.new, p)[0] > 0, `${what}: the new copy at ${turn.toFixed(2)} rad stays right`);
      }
      near(place(at.old, mid), [-lay.gap, 0, 0], `${what}: old middle`);
      near(place(at.new, mid), [lay.gap, 0, 0], `${what}: new middle`);
      near(place(copyPlacement(lay, 'new', turn).new, mid), [0, 0, 0], `${what}: one copy stands in the middle`);
    }
  }
});

test('block models colour each face by its shade, and tinted faces by the tint colour when shown', async () => {
  const { elementsToQuads } = await import('../blockmodel.js');
  const doc = elementsToQuads({
    elements: [{
      from: [0, 0, 0], to: [16, 16, 16],
      faces: {
        up: { texture: 'm:block/grass_top', uv: [0, 0, 16, 16], tintindex: 0 },
        north: { texture: 'm:block/grass_side', uv: [0, 0, 16, 16] },
      },
    }],
  });
  const corners = (mesh) => [...mesh.color].map((c) => Math.round(c * 1000) / 1000);
  const [top, side] = qonMeshData(doc, { tint: '#ff8000' });
  assert.deepEqual(corners(top), Array(4).fill([1, 0.502, 0]).flat(), 'tinted, in full light on top');
  assert.deepEqual(corners(side), Array(4).fill([0.8, 0.8, 0.8]).flat(), 'north: shaded, never tinted');
  const [plainTop] = qonMeshData(doc, {});
  assert.deepEqual(corners(plainTop), Array(4).fill([1, 1, 1]).flat(), 'tints off: the texture as it is');
  assert.equal(faceColor({ shade: 0.5, tint: 0 }, 'not a colour').join(), '0.5,0.5,0.5');
  assert.equal(qonMeshData({ tex: ['a'], quads: { 0: [] } })[0].color, undefined, 'other models have no colours');
});
