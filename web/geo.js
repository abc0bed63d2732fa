// Conversion of GeckoLib / Bedrock geometry files into the quad-model form the
// viewer and the skin mapper read. Pure: no page elements, no three.js.
//
// The converted model lives in a space whose x is the file's x negated, so the
// character faces -z and its right side is +x.

/** Numbers per quad record: bone index, four corners of x y z u v, normal. */
export const QUAD_SIZE = 24;

/** Effect bones are never drawn and never mapped. */
export function isEffectBone(name) {
  const n = String(name ?? '');
  return n.startsWith('mcfx_') || n.startsWith('fx_');
}

function num(v, fallback = 0) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

function vec3(v, fallback = [0, 0, 0]) {
  if (!Array.isArray(v)) return fallback.slice();
  return [num(v[0]), num(v[1]), num(v[2])];
}

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// A texture size must divide UVs; anything unusable falls back to the default.
function texSize(...candidates) {
  for (const c of candidates) {
    const n = num(c, NaN);
    if (n > 0) return n;
  }
  return 64;
}

/**
 * Rotation matrix (row-major 3x3) for file angles in degrees, acting in the
 * negated-x space: Rz(rz) * Ry(-ry) * Rx(-rx), so X applies first, then Y, then Z.
 * Returns null for a missing or all-zero rotation.
 */
export function rotationMatrix(deg) {
  const [rx, ry, rz] = deg;
  if (!rx && !ry && !rz) return null;
  const rad = Math.PI / 180;
  const ax = -rx * rad, ay = -ry * rad, az = rz * rad;
  const cx = Math.cos(ax), sx = Math.sin(ax);
  const cy = Math.cos(ay), sy = Math.sin(ay);
  const cz = Math.cos(az), sz = Math.sin(az);
  const X = [1, 0, 0, 0, cx, -sx, 0, sx, cx];
  const Y = [cy, 0, sy, 0, 1, 0, -sy, 0, cy];
  const Z = [cz, -sz, 0, sz, cz, 0, 0, 0, 1];
  return mul3(Z, mul3(Y, X));
}

function mul3(a, b) {
  const out = new Array(9);
  for (let r = 0; r < 3; r++) {
    for (let c = 0; c < 3; c++) {
      out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
    }
  }
  return out;
}

function apply3(m, v) {
  return [
    m[0] * v[0] + m[1] * v[1] + m[2] * v[2],
    m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
    m[6] * v[0] + m[7] * v[1] + m[8] * v[2],
  ];
}

function rotateAbout(m, pivot, p) {
  const r = apply3(m, [p[0] - pivot[0], p[1] - pivot[1], p[2] - pivot[2]]);
  return [r[0] + pivot[0], r[1] + pivot[1], r[2] + pivot[2]];
}

/** a - b, for 3-vectors. */
export function sub(a, b) {
  return [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
}

/** a × b, for 3-vectors. */
export function cross(a, b) {
  return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
}

function dot(a, b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Each face: its key in per-face UV objects, its nominal normal, and the four
// corners as (x, y, z) picks of the box's minimum (0) or maximum (1) with their
// face coordinates (s, t).
const FACES = [
  { name: 'front', file: 'north', normal: [0, 0, -1],
    corners: [[1, 1, 0, 0, 0], [0, 1, 0, 1, 0], [0, 0, 0, 1, 1], [1, 0, 0, 0, 1]] },
  { name: 'back', file: 'south', normal: [0, 0, 1],
    corners: [[0, 1, 1, 0, 0], [1, 1, 1, 1, 0], [1, 0, 1, 1, 1], [0, 0, 1, 0, 1]] },
  { name: 'right', file: 'east', normal: [1, 0, 0],
    corners: [[1, 1, 1, 0, 0], [1, 1, 0, 1, 0], [1, 0, 0, 1, 1], [1, 0, 1, 0, 1]] },
  { name: 'left', file: 'west', normal: [-1, 0, 0],
    corners: [[0, 1, 0, 0, 0], [0, 1, 1, 1, 0], [0, 0, 1, 1, 1], [0, 0, 0, 0, 1]] },
  { name: 'top', file: 'up', normal: [0, 1, 0],
    corners: [[1, 1, 1, 0, 0], [0, 1, 1, 1, 0], [0, 1, 0, 1, 1], [1, 1, 0, 0, 1]] },
  { name: 'bottom', file: 'down', normal: [0, -1, 0],
    corners: [[1, 0, 1, 0, 0], [0, 0, 1, 1, 0], [0, 0, 0, 1, 1], [1, 0, 0, 0, 1]] },
];

/**
 * Box-UV rectangle [left, top, width, height] of a face ('top', 'bottom',
 * 'right', 'front', 'left', 'back') for a cube of absolute size (w, h, d)
 * whose layout starts at (u, v). The one box layout of the page: geometry
 * files and the player skin both use it. An unknown face is a caller's
 * mistake and throws rather than landing on another face's pixels.
 */
export function boxUVRect(face, u, v, w, h, d) {
  switch (face) {
    case 'top': return [u + d, v, w, d];
    case 'bottom': return [u + d + w, v, w, d];
    case 'right': return [u, v + d, d, h];
    case 'front': return [u + d, v + d, w, h];
    case 'left': return [u + d + w, v + d, d, h];
    case 'back': return [u + 2 * d + w, v + d, w, h];
    default: throw new Error(`unknown face ${face}`);
  }
}

// The geometries of a document as [identifier, geometry] pairs: those of
// "minecraft:geometry", then those of the older form, members of the document
// named by their identifiers.
function geometriesOf(doc) {
  const out = [];
  const list = doc['minecraft:geometry'];
  if (Array.isArray(list)) {
    for (const g of list) {
      const id = isObject(g) && isObject(g.description) ? g.description.identifier : undefined;
      out.push([typeof id === 'string' ? id : '', isObject(g) ? g : {}]);
    }
  }
  for (const [key, g] of Object.entries(doc)) if (key.startsWith('geometry.') && isObject(g)) out.push([key, g]);
  return out;
}

const ownPart = (identifier) => identifier.split(':')[0];

/**
 * The geometry to draw: the one of that identifier (with the bones of the
 * parent its identifier names after a colon, where it has none of their
 * names), else the document's first.
 */
export function geometryOf(doc, identifier) {
  if (!isObject(doc)) return {};
  const all = geometriesOf(doc);
  if (all.length === 0) return doc;
  let index = identifier ? all.findIndex(([id]) => id === identifier) : -1;
  if (index < 0) index = 0;
  // The chain from the geometry up through its parents; a loop or a parent
  // not in the document ends it.
  const chain = [index];
  for (;;) {
    const id = all[chain[chain.length - 1]][0];
    const colon = id.indexOf(':');
    if (colon < 0) break;
    const parent = all.findIndex(([other]) => ownPart(other) === id.slice(colon + 1));
    if (parent < 0 || chain.includes(parent)) break;
    chain.push(parent);
  }
  const geo = all[index][1];
  if (chain.length === 1) return geo;
  const bones = [];
  for (const i of chain.slice().reverse()) {
    const own = Array.isArray(all[i][1].bones) ? all[i][1].bones : [];
    for (const b of own) {
      const name = isObject(b) ? b.name : undefined;
      const same = i === chain[chain.length - 1] ? -1 : bones.findIndex((o) => isObject(o) && o.name === name);
      if (same >= 0) bones[same] = b;
      else bones.push(b);
    }
  }
  // Texture sizes come from the nearest geometry that gives them.
  const merged = { ...geo, bones };
  for (const key of ['description', 'texturewidth', 'textureheight']) {
    if (merged[key] !== undefined) continue;
    const from = chain.find((i) => all[i][1][key] !== undefined);
    if (from !== undefined) merged[key] = all[from][1][key];
  }
  return merged;
}

/**
 * Converts a GeckoLib / Bedrock geometry document into a quad-model document.
 * `identifier` picks one geometry of the document (the catalogue's
 * "geometry"); without it the first is drawn. All cubes land in slot 0;
 * "quads" holds the posed model, "rest" the same quads with only each cube's
 * own rotation applied.
 */
export function geoToQon(doc, textureName, identifier) {
  const geo = geometryOf(doc, identifier);
  const desc = isObject(geo.description) ? geo.description : {};
  const root = isObject(doc) ? doc : {};
  const tw = texSize(desc.texture_width, geo.texturewidth, root.texturewidth);
  const th = texSize(desc.texture_height, geo.textureheight, root.textureheight);

  const fileBones = (Array.isArray(geo.bones) ? geo.bones : []).map((b) => (isObject(b) ? b : {}));
  const names = fileBones.map((b) => (b.name == null ? '' : String(b.name)));
  const bones = fileBones.map((b) => {
    const parentName = b.parent == null ? null : String(b.parent);
    const p = parentName == null ? -1 : names.indexOf(parentName);
    const pivot = vec3(b.pivot);
    return { n: b.name == null ? '' : String(b.name), p, o: [0 - pivot[0], pivot[1], pivot[2]], r: vec3(b.rotation) };
  });

  // Each bone's chain of (pivot, rotation) from itself up to the root. A parent
  // loop in a broken file ends the chain instead of spinning forever.
  const chains = bones.map((_, i) => {
    const chain = [];
    const seen = new Set();
    for (let j = i; j >= 0 && !seen.has(j); j = bones[j].p) {
      seen.add(j);
      const m = rotationMatrix(bones[j].r);
      if (m) chain.push({ m, pivot: bones[j].o });
    }
    return chain;
  });

  const posed = [];
  const rest = [];
  fileBones.forEach((bone, bi) => {
    const cubes = Array.isArray(bone.cubes) ? bone.cubes : [];
    for (const cube of cubes) {
      if (!isObject(cube)) continue;
      emitCube(cube, bone, bi, chains[bi], tw, th, posed, rest);
    }
  });

  return {
    tex: [textureName ? String(textureName) : 'texture.png'],
    bones,
    quads: { 0: posed },
    rest: { 0: rest },
    geo: true,
  };
}

function emitCube(cube, bone, bi, chain, tw, th, posed, rest) {
  const [sx, sy, sz] = vec3(cube.size);
  const [ox, oy, oz] = vec3(cube.origin);
  // The format lets a bone's inflate stand for every cube that has none.
  const inflate = num(cube.inflate, num(bone.inflate));
  const a = [-(ox + sx) - inflate, oy - inflate, oz - inflate];
  const b = [-ox + inflate, oy + sy + inflate, oz + sz + inflate];
  const lo = [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.min(a[2], b[2])];
  const hi = [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.max(a[2], b[2])];

  const perFace = isObject(cube.uv) ? cube.uv : null;
  const boxUV = Array.isArray(cube.uv) ? [num(cube.uv[0]), num(cube.uv[1])] : [0, 0];
  const mirror = Boolean(cube.mirror ?? bone.mirror ?? false);
  const w = Math.abs(sx), h = Math.abs(sy), d = Math.abs(sz);

  const cubeRot = rotationMatrix(vec3(cube.rotation));
  // Without its own pivot a cube turns about the centre of its box.
  const cubePivot = Array.isArray(cube.pivot)
    ? (() => { const p = vec3(cube.pivot); return [-p[0], p[1], p[2]]; })()
    : [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2];

  for (const face of FACES) {
    let uvOf;
    if (perFace) {
      const entry = perFace[face.file];
      if (!isObject(entry)) continue;
      const U = Array.isArray(entry.uv) ? num(entry.uv[0]) : 0;
      const V = Array.isArray(entry.uv) ? num(entry.uv[1]) : 0;
      const SW = Array.isArray(entry.uv_size) ? num(entry.uv_size[0]) : 0;
      const SH = Array.isArray(entry.uv_size) ? num(entry.uv_size[1]) : 0;
      uvOf = (s, t) => {
        if (face.name === 'top') { s = 1 - s; t = 1 - t; }
        else if (face.name === 'bottom') s = 1 - s;
        return [(U + s * SW) / tw, (V + t * SH) / th];
      };
    } else {
      let rectFace = face.name;
      if (mirror && rectFace === 'right') rectFace = 'left';
      else if (mirror && rectFace === 'left') rectFace = 'right';
      const [rl, rt, rw, rh] = boxUVRect(rectFace, boxUV[0], boxUV[1], w, h, d);
      uvOf = (s, t) => {
        if (mirror) s = 1 - s;
        return [(rl + s * rw) / tw, (rt + t * rh) / th];
      };
    }

    const restPts = [];
    const posedPts = [];
    const uvs = [];
    for (const [px, py, pz, s, t] of face.corners) {
      let p = [px ? hi[0] : lo[0], py ? hi[1] : lo[1], pz ? hi[2] : lo[2]];
      if (cubeRot) p = rotateAbout(cubeRot, cubePivot, p);
      restPts.push(p);
      let q = p;
      for (const link of chain) q = rotateAbout(link.m, link.pivot, q);
      posedPts.push(q);
      uvs.push(uvOf(s, t));
    }

    let restNormal = face.normal;
    if (cubeRot) restNormal = apply3(cubeRot, restNormal);
    let reference = restNormal;
    for (const link of chain) reference = apply3(link.m, reference);

    let normal = cross(sub(posedPts[1], posedPts[0]), sub(posedPts[3], posedPts[0]));
    const len = Math.hypot(normal[0], normal[1], normal[2]);
    if (len < 1e-9) normal = face.normal.slice();
    else normal = [normal[0] / len, normal[1] / len, normal[2] / len];
    if (dot(normal, reference) < 0) normal = [-normal[0], -normal[1], -normal[2]];

    pushRecord(posed, bi, posedPts, uvs, normal);
    pushRecord(rest, bi, restPts, uvs, restNormal);
  }
}

function pushRecord(out, bone, pts, uvs, normal) {
  out.push(bone);
  for (let i = 0; i < 4; i++) out.push(pts[i][0], pts[i][1], pts[i][2], uvs[i][0], uvs[i][1]);
  out.push(normal[0], normal[1], normal[2]);
}
