// Block and item models, as the engine resolves them (parents applied,
// texture variables followed), turned into the quad-model form the viewer
// reads. Pure: no page elements, no three.js.
//
// A block is 16 units on a side (one unit per texture pixel of a 16-pixel
// texture), standing on y = 0 with its centre over the origin. The game's
// axes are kept: north is -z, east is +x, so a block's front (north) faces
// the viewer as a character's face does.
//
// Beside the quad lists the result carries, per texture, one entry per quad
// in `faces`: { shade, tint }, shade being the game's directional light on
// the face (1 on top, 0.5 below, 0.8 north and south, 0.6 east and west, 1
// for faces that take no shading) and tint the face's tintindex or -1.

import { QUAD_SIZE } from './geo.js';

/** The light the game gives a face by the side it faces. */
export const FACE_SHADE = Object.freeze({ up: 1, down: 0.5, north: 0.8, south: 0.8, east: 0.6, west: 0.6 });

/** Default colours of tinted faces: grass (tintindex 0 on most blocks). */
export const DEFAULT_TINT = '#91bd59';

// Each face: its outward normal and four corners (x, y, z picks of the
// element's from (0) or to (1)) in clockwise order seen from outside, starting
// top left, the way the face's UV rectangle runs: [u1, v1] at the first
// corner, [u2, v2] at the third.
const FACES = {
  north: { normal: [0, 0, -1], corners: [[1, 1, 0], [0, 1, 0], [0, 0, 0], [1, 0, 0]] },
  south: { normal: [0, 0, 1], corners: [[0, 1, 1], [1, 1, 1], [1, 0, 1], [0, 0, 1]] },
  east: { normal: [1, 0, 0], corners: [[1, 1, 1], [1, 1, 0], [1, 0, 0], [1, 0, 1]] },
  west: { normal: [-1, 0, 0], corners: [[0, 1, 0], [0, 1, 1], [0, 0, 1], [0, 0, 0]] },
  up: { normal: [0, 1, 0], corners: [[0, 1, 0], [1, 1, 0], [1, 1, 1], [0, 1, 1]] },
  down: { normal: [0, -1, 0], corners: [[0, 0, 1], [1, 0, 1], [1, 0, 0], [0, 0, 0]] },
};

function num(v, fallback = 0) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

function vec3(v) {
  return Array.isArray(v) ? [num(v[0]), num(v[1]), num(v[2])] : [0, 0, 0];
}

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/**
 * The archive path of a texture reference: "ns:block/x" ->
 * "assets/ns/textures/block/x.png"; a reference without a namespace is the
 * game's own ("minecraft").
 */
export function texturePathOf(ref) {
  const s = String(ref ?? '');
  const colon = s.indexOf(':');
  const ns = colon < 0 ? 'minecraft' : s.slice(0, colon);
  return `assets/${ns}/textures/${colon < 0 ? s : s.slice(colon + 1)}.png`;
}

// The element's rotation as a function on points, or null for none. The
// angle turns counter-clockwise seen from the axis' positive end; with
// rescale the faces are stretched across the other two axes so that a
// turned plane still spans the block (as the game does for crosses).
function elementRotation(rotation) {
  if (!isObject(rotation)) return null;
  const angle = num(rotation.angle);
  if (angle === 0) return null;
  const axis = ['x', 'y', 'z'].indexOf(String(rotation.axis));
  if (axis < 0) return null;
  const origin = vec3(rotation.origin ?? [8, 8, 8]);
  const r = (angle * Math.PI) / 180;
  const c = Math.cos(r);
  const s = Math.sin(r);
  const scale = rotation.rescale === true ? 1 / Math.cos(Math.abs(r)) : 1;
  // The two axes the turn moves, in right-handed order.
  const [a, b] = axis === 0 ? [1, 2] : axis === 1 ? [2, 0] : [0, 1];
  const turn = (p) => {
    const q = [p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]];
    q[a] *= scale;
    q[b] *= scale;
    const qa = q[a] * c - q[b] * s;
    const qb = q[a] * s + q[b] * c;
    q[a] = qa;
    q[b] = qb;
    return [q[0] + origin[0], q[1] + origin[1], q[2] + origin[2]];
  };
  const normal = (n) => {
    const q = n.slice();
    const qa = q[a] * c - q[b] * s;
    const qb = q[a] * s + q[b] * c;
    q[a] = qa;
    q[b] = qb;
    return q;
  };
  return { turn, normal };
}

// The UV of the four corners of a face: the rectangle [u1, v1, u2, v2] in
// 1/16 of the texture, turned clockwise by the face's rotation (0, 90, 180
// or 270), as fractions of the texture with v from the top.
function faceUvs(uv, rotation, vScale) {
  const [u1, v1, u2, v2] = [num(uv?.[0]), num(uv?.[1]), num(uv?.[2], 16), num(uv?.[3], 16)];
  const rect = [[u1, v1], [u2, v1], [u2, v2], [u1, v2]];
  const k = (((Math.round(num(rotation) / 90) % 4) + 4) % 4);
  const out = [];
  for (let pos = 0; pos < 4; pos++) {
    const [u, v] = rect[(pos - k + 4) % 4];
    out.push([u / 16, (v / 16) * vScale]);
  }
  return out;
}

class QuadLists {
  constructor() {
    this.tex = [];
    this.index = new Map();
    this.quads = {};
    this.faces = {};
  }

  slot(ref) {
    let i = this.index.get(ref);
    if (i === undefined) {
      i = this.tex.length;
      this.index.set(ref, i);
      this.tex.push(texturePathOf(ref));
      this.quads[i] = [];
      this.faces[i] = [];
    }
    return i;
  }

  add(ref, corners, uvs, normal, face) {
    const i = this.slot(ref);
    const rec = [0];
    for (let c = 0; c < 4; c++) rec.push(corners[c][0], corners[c][1], corners[c][2], uvs[c][0], uvs[c][1]);
    rec.push(normal[0], normal[1], normal[2]);
    if (rec.length !== QUAD_SIZE || !rec.every(Number.isFinite)) return;
    this.quads[i].push(...rec);
    this.faces[i].push(face);
  }

  done() {
    return { tex: this.tex, bones: [{ n: 'block' }], quads: this.quads, rest: this.quads, faces: this.faces, block: true };
  }
}

/**
 * The quad model of a resolved block model (`kind` "elements"). Faces whose
 * texture is an unresolved "#variable" are left out. `vScale(ref)` gives the
 * part of a texture's height that one frame takes (1 unless it is animated).
 */
export function elementsToQuads(doc, vScale = () => 1) {
  const out = new QuadLists();
  const elements = Array.isArray(doc?.elements) ? doc.elements : [];
  for (const element of elements) {
    if (!isObject(element) || !isObject(element.faces)) continue;
    const from = vec3(element.from);
    const to = vec3(element.to);
    const rot = elementRotation(element.rotation);
    const shaded = element.shade !== false;
    for (const [name, face] of Object.entries(element.faces)) {
      const table = FACES[name];
      const ref = typeof face?.texture === 'string' ? face.texture : '';
      if (!table || ref === '' || ref.startsWith('#')) continue;
      let corners = table.corners.map(([x, y, z]) => [x ? to[0] : from[0], y ? to[1] : from[1], z ? to[2] : from[2]]);
      let normal = table.normal;
      if (rot) {
        corners = corners.map(rot.turn);
        normal = rot.normal(normal);
      }
      // Centre the block over the origin.
      corners = corners.map(([x, y, z]) => [x - 8, y, z - 8]);
      const uvs = faceUvs(face.uv, face.rotation, vScale(ref));
      const tint = Number.isInteger(face.tintindex) && face.tintindex >= 0 ? face.tintindex : -1;
      out.add(ref, corners, uvs, normal, { shade: shaded ? FACE_SHADE[name] : 1, tint });
    }
  }
  return out.done();
}

/**
 * The quad model of a generated item: each layer's sprite as the game draws
 * it, a plate one pixel thick (a 16-unit square, 1/16 of the sprite's width
 * deep) with sides only along the edges of opaque pixels. `images` maps a
 * layer's texture reference to {width, height, data} (RGBA bytes, as
 * ImageData holds them); a layer without an image is drawn as a plain plate.
 * `vScale(ref)` as for elementsToQuads (the first frame of an animation).
 */
export function generatedToQuads(doc, images = new Map(), vScale = () => 1) {
  const out = new QuadLists();
  const layers = Array.isArray(doc?.layers) ? doc.layers : [];
  layers.forEach((ref, layer) => {
    if (typeof ref !== 'string' || ref === '' || ref.startsWith('#')) return;
    const img = images.get(ref);
    const vs = vScale(ref);
    const w = img?.width > 0 ? img.width : 16;
    const h = img?.height > 0 ? Math.max(1, Math.round(img.height * vs)) : 16;
    const px = 16 / w; // one sprite pixel in units, across
    const py = 16 / h; // and down
    const depth = 16 / Math.max(w, h);
    // Later layers sit a hair in front, so that they are never hidden by the ones below.
    const lift = layer * 0.001;
    const z0 = -depth / 2 - lift;
    const z1 = depth / 2 + lift;
    // Which layers the game tints depends on the item's code: none here.
    const face = (shadeName) => ({ shade: FACE_SHADE[shadeName], tint: -1 });
    // Front (north, toward the viewer) and back: the whole sprite.
    out.add(ref, [[8, 16, z0], [-8, 16, z0], [-8, 0, z0], [8, 0, z0]],
      [[0, 0], [1, 0], [1, vs], [0, vs]], [0, 0, -1], face('north'));
    out.add(ref, [[-8, 16, z1], [8, 16, z1], [8, 0, z1], [-8, 0, z1]],
      [[1, 0], [0, 0], [0, vs], [1, vs]], [0, 0, 1], face('south'));
    if (!img?.data) return;
    const opaque = (x, y) => x >= 0 && y >= 0 && x < w && y < h && img.data[(y * w + x) * 4 + 3] > 0;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        if (!opaque(x, y)) continue;
        // The pixel's own colour on each side: a UV rectangle inside it.
        const u0 = (x + 0.25) / w;
        const u1 = (x + 0.75) / w;
        const v0 = ((y + 0.25) / h) * vs;
        const v1 = ((y + 0.75) / h) * vs;
        const uvs = [[u0, v0], [u1, v0], [u1, v1], [u0, v1]];
        // Sprite column x runs from +8 (its left, seen from the front) to -8.
        const xl = 8 - x * px;
        const xr = 8 - (x + 1) * px;
        const yt = 16 - y * py;
        const yb = 16 - (y + 1) * py;
        if (!opaque(x, y - 1)) out.add(ref, [[xl, yt, z1], [xr, yt, z1], [xr, yt, z0], [xl, yt, z0]], uvs, [0, 1, 0], face('up'));
        if (!opaque(x, y + 1)) out.add(ref, [[xl, yb, z0], [xr, yb, z0], [xr, yb, z1], [xl, yb, z1]], uvs, [0, -1, 0], face('down'));
        if (!opaque(x - 1, y)) out.add(ref, [[xl, yt, z1], [xl, yt, z0], [xl, yb, z0], [xl, yb, z1]], uvs, [1, 0, 0], face('east'));
        if (!opaque(x + 1, y)) out.add(ref, [[xr, yt, z0], [xr, yt, z1], [xr, yb, z1], [xr, yb, z0]], uvs, [-1, 0, 0], face('west'));
      }
    }
  });
  return out.done();
}

/** One game tick, the unit of animation frame times. */
export const TICK_MS = 50;

/**
 * Where the frame an animated texture shows at `ms` sits in its strip, as
 * fractions of the texture ({u, v}: add to UVs that show the strip's top
 * left frame). tex: { w, h, animation: { frameWidth, frameHeight, frames:
 * [{index, time}] } } as the catalogue gives it; null when not animated.
 */
export function frameOffset(tex, ms) {
  const a = tex?.animation;
  const fw = a?.frameWidth, fh = a?.frameHeight;
  if (!a || !(fw > 0) || !(fh > 0) || !(tex.w >= fw) || !(tex.h >= fh)) return null;
  const across = Math.floor(tex.w / fw);
  const count = across * Math.floor(tex.h / fh);
  const frames = (Array.isArray(a.frames) && a.frames.length ? a.frames : [{ index: 0, time: 1 }])
    .filter((f) => Number.isInteger(f?.index) && f.index >= 0 && f.index < count);
  if (!frames.length) return { u: 0, v: 0 };
  const time = (f) => (Number.isFinite(f.time) && f.time > 0 ? f.time : 1);
  const total = frames.reduce((n, f) => n + time(f), 0);
  let tick = Math.floor(Math.max(0, ms) / TICK_MS) % total;
  let frame = frames[0];
  for (const f of frames) {
    if (tick < time(f)) {
      frame = f;
      break;
    }
    tick -= time(f);
  }
  return { u: ((frame.index % across) * fw) / tex.w, v: (Math.floor(frame.index / across) * fh) / tex.h };
}
