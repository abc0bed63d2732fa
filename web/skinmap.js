// Smart skin mapping: paints a standard 64x64 player skin onto the
// player-shaped parts of any quad model, and finds a player skin stitched as a
// block into a larger texture sheet.
//
// Pure computation on plain arrays: no page elements, so it runs in Node too.
// Pixels are RGBA arrays (4 bytes per pixel, rows from the top). Models are
// quad-model documents: "tex", "bones" (with "n"), "quads" and optional "rest",
// each slot a flat list of 24-number records.
//
// Model space: the character faces -z, its right side is +x, up is +y.

import { QUAD_SIZE, isEffectBone, boxUVRect, sub, cross } from './geo.js';
import { own } from './state.js';

/** Player-skin parts: UV origin and box size in the 64x64 layout. */
export const PARTS = Object.freeze({
  head: { u: 0, v: 0, w: 8, h: 8, d: 8, overlay: 'hat', label: 'Head' },
  body: { u: 16, v: 16, w: 8, h: 12, d: 4, overlay: 'jacket', label: 'Body' },
  rarm: { u: 40, v: 16, w: 4, h: 12, d: 4, overlay: 'rsleeve', label: 'Right arm' },
  larm: { u: 32, v: 48, w: 4, h: 12, d: 4, overlay: 'lsleeve', label: 'Left arm' },
  rleg: { u: 0, v: 16, w: 4, h: 12, d: 4, overlay: 'rpants', label: 'Right leg' },
  lleg: { u: 16, v: 48, w: 4, h: 12, d: 4, overlay: 'lpants', label: 'Left leg' },
  hat: { u: 32, v: 0, w: 8, h: 8, d: 8 },
  jacket: { u: 16, v: 32, w: 8, h: 12, d: 4 },
  rsleeve: { u: 40, v: 32, w: 4, h: 12, d: 4 },
  lsleeve: { u: 48, v: 48, w: 4, h: 12, d: 4 },
  rpants: { u: 0, v: 32, w: 4, h: 12, d: 4 },
  lpants: { u: 0, v: 48, w: 4, h: 12, d: 4 },
});

export const MAIN_PARTS = Object.freeze(['head', 'body', 'rarm', 'larm', 'rleg', 'lleg']);

export const PART_COLORS = Object.freeze({
  head: '#ffd84a',
  body: '#5cb83a',
  rarm: '#59e3ff',
  larm: '#3d8bff',
  rleg: '#ff7a59',
  lleg: '#ff4ad2',
});

/** Colour of a bone that keeps its own pixels, and of an unticked bone. */
export const NO_PART_COLOR = '#333';

// Reference rectangles of a vanilla skin (x, y, w, h in the 64x64 layout).
// Base: always opaque in a player skin.
export const BASE_RECTS = Object.freeze([
  [8, 0, 16, 8], [0, 8, 32, 8], [20, 16, 16, 4], [16, 20, 24, 12], [44, 16, 8, 4], [40, 20, 16, 12],
  [4, 16, 8, 4], [0, 20, 16, 12], [20, 48, 8, 4], [16, 52, 16, 12], [36, 48, 8, 4], [32, 52, 16, 12],
]);
// Empty: outside the layout in the upper half.
export const EMPTY_RECTS = Object.freeze([
  [0, 0, 8, 8], [24, 0, 8, 8], [56, 0, 8, 8], [56, 16, 8, 32],
  [0, 16, 4, 4], [12, 16, 8, 4], [36, 16, 8, 4], [52, 16, 4, 4],
]);
// Everywhere outside the layout.
export const UNUSED_RECTS = Object.freeze([
  ...EMPTY_RECTS,
  [0, 32, 4, 4], [12, 32, 8, 4], [36, 32, 8, 4], [52, 32, 4, 4],
  [0, 48, 4, 4], [12, 48, 8, 4], [28, 48, 8, 4], [44, 48, 8, 4], [60, 48, 4, 4],
]);

// Axis (0 x, 1 y, 2 z) and outward sign of each face.
const FACE_AXIS = { top: [1, 1], bottom: [1, -1], right: [0, 1], left: [0, -1], front: [2, -1], back: [2, 1] };

// Painting order within a layer: the faces people look at are painted last and
// win where texture patches are shared.
const FACE_ORDER = { bottom: 0, top: 1, back: 2, left: 3, right: 4, front: 5 };

/** Face name of a normal [x, y, z]; ties favour y over x and x over z. */
export function faceOf(n) {
  const ax = Math.abs(n[0]), ay = Math.abs(n[1]), az = Math.abs(n[2]);
  if (ay >= ax && ay >= az) return n[1] > 0 ? 'top' : 'bottom';
  if (ax >= az) return n[0] > 0 ? 'right' : 'left';
  return n[2] > 0 ? 'back' : 'front';
}

/** Rectangle [left, top, width, height] of a part's face in the 64x64 layout. */
export function faceRect(part, face, slim = false) {
  const p = PARTS[part];
  const { u, v, h, d } = p;
  const w = slim && (part.includes('arm') || part.includes('sleeve')) ? 3 : p.w;
  return boxUVRect(face, u, v, w, h, d);
}

const clamp01 = (x) => (x < 0 ? 0 : x > 1 ? 1 : x);

// One RGBA pixel from byte offset `from` of src to byte offset `to` of dst.
function copyPixel(src, from, dst, to) {
  dst[to] = src[from];
  dst[to + 1] = src[from + 1];
  dst[to + 2] = src[from + 2];
  dst[to + 3] = src[from + 3];
}

// The RGBA pixel at `from` of src laid over the one at `to` of dst (straight
// alpha, "source over"): opaque pixels replace, transparent ones leave it.
function blendOver(src, from, dst, to) {
  const a = src[from + 3];
  if (a === 0) return;
  if (a === 255) {
    copyPixel(src, from, dst, to);
    return;
  }
  const b = dst[to + 3];
  const out = a + (b * (255 - a)) / 255;
  for (let c = 0; c < 3; c++) {
    dst[to + c] = Math.round((src[from + c] * a + (dst[to + c] * b * (255 - a)) / 255) / out);
  }
  dst[to + 3] = Math.round(out);
}

/** Face coordinates [s, t] in [0, 1] of point p on a face of box {min, max}. */
export function faceST(face, p, box) {
  const ext = (i) => box.max[i] - box.min[i] || 1;
  const down = (box.max[1] - p[1]) / ext(1);
  let s, t;
  switch (face) {
    case 'front': s = (box.max[0] - p[0]) / ext(0); t = down; break;
    case 'back': s = (p[0] - box.min[0]) / ext(0); t = down; break;
    case 'right': s = (box.max[2] - p[2]) / ext(2); t = down; break;
    case 'left': s = (p[2] - box.min[2]) / ext(2); t = down; break;
    default: // top and bottom
      s = (box.max[0] - p[0]) / ext(0);
      t = (box.max[2] - p[2]) / ext(2);
  }
  return [clamp01(s), clamp01(t)];
}

// Bone names come from files: mappings and selections are read (with own())
// and written as own keys only, so a bone called "constructor" or "__proto__"
// is just a bone.
function toObject(map) {
  const out = {};
  for (const [k, v] of map) Object.defineProperty(out, k, { value: v, enumerable: true, writable: true, configurable: true });
  return out;
}

function num(v) {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
}

function boneNames(doc) {
  const bones = Array.isArray(doc?.bones) ? doc.bones : [];
  return bones.map((b) => (b && b.n != null ? String(b.n) : ''));
}

/**
 * The slot's quads, from the rest pose when the document has one (posed heads
 * and arms would skew the mapping) unless `posed` asks for the model as it
 * stands, effect bones left out. Each quad:
 * {bone, pos: 4x[x,y,z], uv: 4x[u,v], normal, face, plane, area}.
 */
export function slotQuads(doc, slot, { posed = false } = {}) {
  const key = String(slot);
  const names = boneNames(doc);
  const restList = !posed && doc?.rest && typeof doc.rest === 'object' ? doc.rest[key] : undefined;
  const quadList = doc?.quads && typeof doc.quads === 'object' ? doc.quads[key] : undefined;
  const list = Array.isArray(restList) ? restList : Array.isArray(quadList) ? quadList : [];
  const out = [];
  for (let i = 0; i + QUAD_SIZE <= list.length; i += QUAD_SIZE) {
    const raw = list[i];
    const index = Math.trunc(num(raw));
    const bone = index >= 0 && index < names.length && Number.isInteger(num(raw)) ? names[index] : String(raw);
    if (isEffectBone(bone)) continue;
    const pos = [], uv = [];
    for (let c = 0; c < 4; c++) {
      const o = i + 1 + c * 5;
      pos.push([num(list[o]), num(list[o + 1]), num(list[o + 2])]);
      uv.push([num(list[o + 3]), num(list[o + 4])]);
    }
    const normal = [num(list[i + 21]), num(list[i + 22]), num(list[i + 23])];
    const face = faceOf(normal);
    const axis = FACE_AXIS[face][0];
    const e1 = sub(pos[1], pos[0]), e3 = sub(pos[3], pos[0]);
    const cr = cross(e1, e3);
    out.push({
      bone,
      pos,
      uv,
      normal,
      face,
      plane: (pos[0][axis] + pos[2][axis]) / 2,
      area: Math.hypot(cr[0], cr[1], cr[2]),
    });
  }
  return out;
}

function emptyBox() {
  return { min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] };
}

function growBox(box, p) {
  for (let i = 0; i < 3; i++) {
    if (p[i] < box.min[i]) box.min[i] = p[i];
    if (p[i] > box.max[i]) box.max[i] = p[i];
  }
}

function boxOf(quads) {
  const box = emptyBox();
  for (const q of quads) for (const p of q.pos) growBox(box, p);
  return box;
}

function boxSize(box) {
  return [box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]];
}

/** Bone summaries {name, quads, box} of a slot, in order of first appearance. */
export function slotBones(doc, slot) {
  return summarise(slotQuads(doc, slot));
}

function summarise(quads) {
  const byName = new Map();
  for (const q of quads) {
    let b = byName.get(q.bone);
    if (!b) {
      b = { name: q.bone, quads: 0, box: emptyBox() };
      byName.set(q.bone, b);
    }
    b.quads++;
    for (const p of q.pos) growBox(b.box, p);
  }
  return [...byName.values()];
}

// Words of the second (overlay) layer's bones, with the misspellings mods use.
const LAYER_WORDS = new Set([
  'layer', 'overlay', 'outer', 'second', 'jacket', 'sleeve', 'sleeves', 'sleve', 'sleves', 'pants', 'pant', 'trouser',
  'trousers',
]);
const SLEEVE_WORDS = ['sleeve', 'sleve'];
const PANTS_WORDS = ['pants', 'pant', 'trouser'];
const ACCESSORY_PREFIXES = [
  'hat', 'helmet', 'hood', 'hair', 'beard', 'mustache', 'musache', 'moustache', 'crown', 'horn', 'ear', 'eye',
  'nose', 'mouth', 'brow', 'cape', 'tail', 'wing', 'item', 'held', 'tool', 'weapon', 'prop', 'bell', 'lantern',
  'cutter', 'sword', 'bow', 'shield', 'halo', 'petal', 'flower', 'sunflower', 'stick', 'bat', 'staff', 'wand',
  'rod', 'pole', 'gun', 'axe', 'pickaxe', 'hammer', 'spear', 'cannon', 'ball', 'chain', 'rope', 'bag', 'tire',
  'wheel', 'anvil',
];
const ARM_WORDS = ['fore', 'hand', 'elbow', 'shoulder', 'wrist'];
const LEG_WORDS = ['leg', 'shin', 'thigh', 'foot', 'feet', 'knee', 'calf', 'ankle'];
const BODY_WORDS = ['body', 'chest', 'torso', 'waist', 'belly', 'spine', 'pelvis', 'abdomen', 'stomach', 'trunk'];

function nameTokens(name) {
  return String(name)
    .replace(/([a-z0-9])([A-Z])/g, '$1_$2')
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter(Boolean);
}

/** Guesses the main part of a bone from its name alone; null for none. */
export function nameGuess(name) {
  const tokens = nameTokens(name);
  const any = (f) => tokens.some(f);
  const side = (short, word) => any((t) => short.includes(t) || t.startsWith(word) || t.endsWith(word));
  const right = side(['r', 'rt'], 'right');
  const left = side(['l', 'lt'], 'left');
  const layer = any((t) => LAYER_WORDS.has(t));
  const sided = (r, l) => (right && !left ? r : left && !right ? l : null);

  if (!layer && any((t) => ACCESSORY_PREFIXES.some((a) => t.startsWith(a)))) return null;
  if (any((t) => t.includes('head') || t.includes('skull')) || (layer && tokens.includes('hat'))) return 'head';
  if (layer && tokens.includes('jacket')) return 'body';
  if (any((t) => /arm(?!or)/.test(t) || [...ARM_WORDS, ...SLEEVE_WORDS].some((w) => t.includes(w)))) return sided('rarm', 'larm');
  if (any((t) => [...LEG_WORDS, ...PANTS_WORDS].some((w) => t.includes(w)))) return sided('rleg', 'lleg');
  if (any((t) => BODY_WORDS.some((w) => t.includes(w)) || t.endsWith('hip') || t.endsWith('hips'))) return 'body';
  return null;
}

/**
 * Whether a bone is named as a part's second layer (hat layer, jacket,
 * sleeves, pants): it then takes the skin's overlay whatever its shape.
 */
export function isOverlayName(name) {
  const tokens = nameTokens(name);
  if (tokens.some((t) => HAT_WORDS.has(t))) return true;
  return tokens.some((t) => LAYER_WORDS.has(t)) && nameGuess(name) != null;
}

// The names the game gives the head's second layer. A bone so named is a
// real hat unless it wraps the head closely.
const HAT_WORDS = new Set(['hat', 'headwear']);

// Whether box `outer` wraps box `inner` closely, as a second layer does.
function wraps(outer, inner) {
  const size = Math.max(...boxSize(inner));
  for (let i = 0; i < 3; i++) {
    const lo = inner.min[i] - outer.min[i], hi = outer.max[i] - inner.max[i];
    if (lo < -0.01 || hi < -0.01 || lo > 0.2 * size || hi > 0.2 * size) return false;
  }
  return true;
}

function cornerKey(p) {
  return `${Math.round(p[0] * 1000)},${Math.round(p[1] * 1000)},${Math.round(p[2] * 1000)}`;
}

/**
 * Groups quads into cubes: quads that share a corner belong together. Cubes
 * are lists of quads, in the order of their first quad.
 */
export function cubesOf(quads) {
  const parent = quads.map((_, i) => i);
  const find = (i) => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  const owner = new Map();
  quads.forEach((q, i) => {
    for (const p of q.pos) {
      const k = cornerKey(p);
      const j = owner.get(k);
      if (j === undefined) owner.set(k, i);
      else {
        const a = find(i), b = find(j);
        // The smaller index stays root so cubes keep the order of their first quad.
        if (a !== b) parent[Math.max(a, b)] = Math.min(a, b);
      }
    }
  });
  const groups = new Map();
  quads.forEach((q, i) => {
    const r = find(i);
    if (!groups.has(r)) groups.set(r, []);
    groups.get(r).push(q);
  });
  return [...groups.values()];
}

/**
 * Works out which bones of a slot are the head, body, arms and legs.
 * Returns {map: bone -> main part or null, how: "names" | "shape" | "none"}.
 */
export function guessMapping(doc, slot) {
  const quads = slotQuads(doc, slot);
  const bones = summarise(quads);
  const map = new Map();
  let named = 0;
  for (const b of bones) {
    map.set(b.name, nameGuess(b.name));
    if (map.get(b.name)) named++;
  }

  if (named >= 2) {
    // The head's second layer under the game's name.
    for (const b of bones) {
      const tokens = nameTokens(b.name);
      if (map.get(b.name) || tokens.length === 0 || !tokens.every((t) => HAT_WORDS.has(t))) continue;
      if (bones.some((h) => map.get(h.name) === 'head' && wraps(b.box, h.box))) map.set(b.name, 'head');
    }
    for (const b of bones) {
      if (map.get(b.name) !== 'head') continue;
      // A log, a block or a long snout is no player head.
      const cubes = cubesOf(quads.filter((q) => q.bone === b.name));
      let best = null, bestVolume = -1;
      for (const cube of cubes) {
        const size = boxSize(boxOf(cube));
        const volume = size[0] * size[1] * size[2];
        if (volume > bestVolume) {
          bestVolume = volume;
          best = size;
        }
      }
      if (best && Math.max(...best) / Math.max(Math.min(...best), 0.01) > 1.6) map.set(b.name, null);
    }
    return { map: toObject(map), how: 'names' };
  }

  const cands = bones
    .filter((b) => b.quads >= 4)
    .map((b) => {
      const size = boxSize(b.box);
      return {
        name: b.name,
        box: b.box,
        w: size[0], h: size[1], d: size[2],
        cx: (b.box.min[0] + b.box.max[0]) / 2,
        top: b.box.max[1],
        bottom: b.box.min[1],
      };
    });
  if (cands.length === 0) return { map: toObject(map), how: 'none' };

  let head = null;
  for (const c of cands) {
    const lo = Math.min(c.w, c.h, c.d), hi = Math.max(c.w, c.h, c.d);
    if (lo > 0 && hi / lo < 1.35 && (!head || c.top > head.top)) head = c;
  }
  if (!head) return { map: toObject(map), how: 'none' };
  map.set(head.name, 'head');
  const hs = head.w;

  const below = cands.filter((c) => c !== head && c.top <= head.bottom + 0.25 * hs);
  let body = null;
  for (const c of below) {
    if (c.w > 1.3 * c.d && Math.abs(c.cx - head.cx) < 0.4 * hs && (!body || c.top > body.top)) body = c;
  }
  if (body) {
    map.set(body.name, 'body');
    // A torso split into chest and waist grows the body box downwards.
    let bodyBottom = body.bottom;
    for (let added = true; added; ) {
      added = false;
      for (const c of below) {
        if (map.get(c.name)) continue;
        if (c.w > 1.3 * c.d && Math.abs(c.cx - body.cx) <= 0.4 * hs && Math.abs(c.top - bodyBottom) <= 0.5) {
          map.set(c.name, 'body');
          if (c.bottom < bodyBottom) bodyBottom = c.bottom;
          added = true;
        }
      }
    }
    const bodyHeight = body.top - bodyBottom;
    for (const c of below) {
      if (map.get(c.name)) continue;
      if (c.h < 1.15 * Math.max(c.w, c.d)) continue;
      const side = c.cx > body.cx ? 'r' : 'l';
      const beside = Math.abs(c.cx - body.cx) > 0.45 * body.w;
      const lower = c.top <= bodyBottom + 0.15 * bodyHeight;
      if (lower) map.set(c.name, side === 'r' ? 'rleg' : 'lleg');
      else if (beside) map.set(c.name, side === 'r' ? 'rarm' : 'larm');
    }
  }
  return { map: toObject(map), how: 'shape' };
}

/**
 * Whether the parts a mapping names stand as a player's do, in the model's
 * rest pose or as it is posed: a head above an upright body, arms at the
 * body's upper sides, legs below it. Four legs under a horizontal body, or a
 * head in front of the body, are a creature's, whatever its bones are called.
 * Parts the mapping leaves out are not asked for; a head and a body are.
 */
export function standsAsPlayer(doc, slot, map) {
  return [false, true].some((posed) => partsStandAsPlayer(slotQuads(doc, slot, { posed }), map));
}

function partsStandAsPlayer(quads, map) {
  const boxes = {};
  for (const part of MAIN_PARTS) {
    const pq = quads.filter((q) => own(map, q.bone) === part);
    if (pq.length) boxes[part] = boxOf(pq);
  }
  const { head, body } = boxes;
  if (!head || !body) return false;
  const centre = (b, i) => (b.min[i] + b.max[i]) / 2;
  const [bw, bh, bd] = boxSize(body);
  const [, , hd] = boxSize(head);
  // Upright: a player's body is taller than it is deep.
  if (!(bh > bd)) return false;
  // The head sits on the body, not in front of it.
  if (head.min[1] < body.max[1] - 0.25 * bh) return false;
  if (Math.abs(centre(head, 2) - centre(body, 2)) > 0.5 * Math.max(bd, hd)) return false;
  for (const arm of [boxes.rarm, boxes.larm]) {
    if (!arm) continue;
    const beside = Math.abs(centre(arm, 0) - centre(body, 0)) >= 0.4 * bw;
    const upper = arm.max[1] >= body.min[1] + 0.6 * bh;
    if (!beside || !upper) return false;
  }
  for (const leg of [boxes.rleg, boxes.lleg]) {
    if (leg && leg.max[1] > body.min[1] + 0.25 * bh) return false;
  }
  return true;
}

function round2(x) {
  return Math.round(x * 100) / 100;
}

// Per face direction, the plane the part's base layer lies in: overlay boxes
// only slightly larger than the base leave a tight pair of outer planes, and
// the inner one of such a pair is the base.
function mainPlanes(quads, size) {
  const sums = {};
  for (const q of quads) {
    const perPlane = (sums[q.face] ??= new Map());
    const k = round2(q.plane);
    perPlane.set(k, (perPlane.get(k) ?? 0) + q.area);
  }
  const main = {};
  for (const [face, perPlane] of Object.entries(sums)) {
    const sign = FACE_AXIS[face][1];
    const largest = Math.max(...perPlane.values());
    const big = [...perPlane.entries()].filter(([, a]) => a >= 0.45 * largest).map(([p]) => p);
    big.sort((a, b) => a * sign - b * sign); // inside outwards
    let i = big.length - 1;
    while (i > 0 && (big[i] - big[i - 1]) * sign < 0.15 * size) i--;
    main[face] = big[i];
  }
  return main;
}

/**
 * Paint plan for a player skin: one item per quad of a mapped bone, with the
 * quad's texture corners as destination (fractions), source points and source
 * rectangle in the 64-pixel skin space, and the part, layer and face.
 */
export function buildPlan(doc, slot, map, slim = false) {
  const quads = slotQuads(doc, slot);
  const parts = [];
  for (const part of MAIN_PARTS) {
    const pq = quads.filter((q) => own(map, q.bone) === part);
    if (pq.length === 0) continue;
    const size = Math.max(...boxSize(boxOf(pq)));
    const main = mainPlanes(pq, size);

    // Bones named as the second layer take it whatever their shape; of the
    // others, cubes standing just outside the part's main planes do.
    const base = [], over = pq.filter((q) => isOverlayName(q.bone));
    for (const cube of cubesOf(pq.filter((q) => !isOverlayName(q.bone)))) {
      let outside = 0;
      for (const q of cube) {
        const dist = (q.plane - main[q.face]) * FACE_AXIS[q.face][1];
        if (dist > 0.05 && dist < 0.2 * size) outside++;
      }
      (outside > 0 && outside * 2 >= cube.length ? over : base).push(...cube);
    }
    parts.push({ part, pq, base, over });
  }
  // A model without any second-layer geometry (its overlay cubes hidden or
  // never made) would drop the skin's hat, hair and outfit layer: that layer
  // is laid over the base faces instead.
  const flatten = parts.every((p) => p.over.length === 0);
  const plan = [];
  for (const { part, pq, base, over } of parts) {
    const overlay = PARTS[part].overlay;
    const layers = [
      { quads: base, box: boxOf(base.length ? base : pq), layer: part, key: 0 },
      { quads: over, box: boxOf(over), layer: overlay, key: 10 },
    ];
    for (const { quads: lq, box, layer, key } of layers) {
      for (const q of lq) {
        const rect = faceRect(layer, q.face, slim);
        const src = q.pos.map((p) => {
          const [s, t] = faceST(q.face, p, box);
          return [rect[0] + s * rect[2], rect[1] + t * rect[3]];
        });
        const item = { dst: q.uv.map((uv) => uv.slice()), src, rect, part, layer, face: q.face, order: key + FACE_ORDER[q.face] };
        if (flatten) {
          const top = faceRect(overlay, q.face, slim);
          item.over = [top[0] - rect[0], top[1] - rect[1]];
        }
        plan.push(item);
      }
    }
  }
  // Array.prototype.sort is stable.
  plan.sort((a, b) => a.order - b.order);
  return plan;
}

/** Plan copying the ticked bones' quads from an image in the texture's own layout. */
export function maskPlan(doc, slot, sel) {
  const plan = [];
  for (const q of slotQuads(doc, slot)) {
    if (!own(sel, q.bone)) continue;
    plan.push({ unit: true, dst: q.uv.map((uv) => uv.slice()), src: q.uv.map((uv) => uv.slice()), rect: null });
  }
  return plan;
}

// Visits the destination pixels whose centres lie in triangle (a, b, c), giving
// each pixel's index and barycentric weights of a, b and c.
function rasterTriangle(a, b, c, width, height, visit) {
  const area2 = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  if (!(Math.abs(area2) >= 1e-9)) return;
  const x0 = Math.max(0, Math.floor(Math.min(a[0], b[0], c[0])));
  const x1 = Math.min(width - 1, Math.ceil(Math.max(a[0], b[0], c[0])));
  const y0 = Math.max(0, Math.floor(Math.min(a[1], b[1], c[1])));
  const y1 = Math.min(height - 1, Math.ceil(Math.max(a[1], b[1], c[1])));
  for (let y = y0; y <= y1; y++) {
    const py = y + 0.5;
    for (let x = x0; x <= x1; x++) {
      const px = x + 0.5;
      const wa = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area2;
      const wb = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area2;
      const wc = 1 - wa - wb;
      if (wa >= -1e-6 && wb >= -1e-6 && wc >= -1e-6) visit(y * width + x, wa, wb, wc);
    }
  }
}

const TRIANGLES = [[0, 1, 2], [0, 2, 3]];

/**
 * Flags every texture pixel covered by a quad of a bone that stays untouched.
 * keep: function or object, bone name -> true when the bone keeps its pixels.
 */
export function protectMask(doc, slot, keep, width, height) {
  const mask = new Uint8Array(Math.max(0, width * height));
  const keeps = typeof keep === 'function' ? keep : (bone) => Boolean(own(keep, bone));
  for (const q of slotQuads(doc, slot)) {
    if (!keeps(q.bone)) continue;
    const pts = q.uv.map(([u, v]) => [u * width, v * height]);
    for (const [i, j, k] of TRIANGLES) {
      rasterTriangle(pts[i], pts[j], pts[k], width, height, (idx) => { mask[idx] = 1; });
    }
  }
  return mask;
}

// The hot loop of paint: the same inside test as rasterTriangle, written out
// so no call is made per pixel.
function paintTriangle(a, b, c, sa, sb, sc, rx0, ry0, rx1, ry1, src, sw, sh, dst, dw, dh, mask, over) {
  const ax = a[0], ay = a[1], bx = b[0], by = b[1], cx = c[0], cy = c[1];
  const sax = sa[0], say = sa[1], sbx = sb[0], sby = sb[1], scx = sc[0], scy = sc[1];
  const area2 = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
  if (!(Math.abs(area2) >= 1e-9)) return 0;
  const x0 = Math.max(0, Math.floor(Math.min(ax, bx, cx)));
  const x1 = Math.min(dw - 1, Math.ceil(Math.max(ax, bx, cx)));
  const y0 = Math.max(0, Math.floor(Math.min(ay, by, cy)));
  const y1 = Math.min(dh - 1, Math.ceil(Math.max(ay, by, cy)));
  let count = 0;
  for (let y = y0; y <= y1; y++) {
    const py = y + 0.5;
    for (let x = x0; x <= x1; x++) {
      const px = x + 0.5;
      const wa = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area2;
      const wb = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area2;
      const wc = 1 - wa - wb;
      if (wa < -1e-6 || wb < -1e-6 || wc < -1e-6) continue;
      const idx = y * dw + x;
      if (mask && mask[idx]) continue;
      let sx = Math.floor(wa * sax + wb * sbx + wc * scx);
      let sy = Math.floor(wa * say + wb * sby + wc * scy);
      // Into the face's rectangle, then into the image, so no read leaves it.
      sx = Math.max(rx0, Math.min(rx1, sx));
      sy = Math.max(ry0, Math.min(ry1, sy));
      sx = sx < 0 ? 0 : sx >= sw ? sw - 1 : sx;
      sy = sy < 0 ? 0 : sy >= sh ? sh - 1 : sy;
      copyPixel(src, (sy * sw + sx) * 4, dst, idx * 4);
      if (over) {
        const ox = sx + over[0], oy = sy + over[1];
        if (ox >= 0 && ox < sw && oy >= 0 && oy < sh) blendOver(src, (oy * sw + ox) * 4, dst, idx * 4);
      }
      count++;
    }
  }
  return count;
}

/**
 * Rasterises a plan from a source image into a destination texture, sparing
 * pixels flagged in the mask. Returns the number of pixels painted (a pixel
 * painted twice counts twice).
 */
export function paint(plan, src, sw, sh, dst, dw, dh, mask) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 0;
  const kx = sw / 64, ky = sh / 64;
  let count = 0;
  for (const item of plan) {
    const d = item.dst.map(([u, v]) => [u * dw, v * dh]);
    const fx = item.unit ? sw : kx, fy = item.unit ? sh : ky;
    const s = item.src.map(([x, y]) => [x * fx, y * fy]);
    const r = item.unit || !item.rect ? [0, 0, sw, sh] : [item.rect[0] * kx, item.rect[1] * ky, item.rect[2] * kx, item.rect[3] * ky];
    // Clamping to the face's own rectangle keeps neighbouring areas of the skin
    // from bleeding into the face.
    const rx0 = Math.floor(r[0]), ry0 = Math.floor(r[1]);
    const rx1 = Math.ceil(r[0] + r[2]) - 1, ry1 = Math.ceil(r[1] + r[3]) - 1;
    // The overlay's offset from the face, in skin pixels.
    const over = item.over && !item.unit ? [Math.round(item.over[0] * kx), Math.round(item.over[1] * ky)] : null;
    for (const [i, j, k] of TRIANGLES) {
      count += paintTriangle(d[i], d[j], d[k], s[i], s[j], s[k], rx0, ry0, rx1, ry1, src, sw, sh, dst, dw, dh, mask, over);
    }
  }
  return count;
}

const PROBES = [[12, 4], [4, 12], [28, 12], [24, 26], [48, 26], [8, 26], [22, 58], [38, 58]];

// Offsets from a block's top-left pixel to every step-th layout pixel of the
// rectangles, for one texture width and scale.
function sampleOffsets(rects, width, s, step) {
  const out = [];
  for (const [rx, ry, rw, rh] of rects) {
    for (let y = ry; y < ry + rh; y += step) for (let x = rx; x < rx + rw; x += step) out.push(y * s * width + x * s);
  }
  return Int32Array.from(out);
}

// The most failures a share can have and still pass its threshold.
function allowedFails(n, passes) {
  let f = 0;
  while (f < n && passes((n - (f + 1)) / n)) f++;
  return f;
}

function sampler(width, s, step) {
  const empty = sampleOffsets(EMPTY_RECTS, width, s, step);
  const base = sampleOffsets(BASE_RECTS, width, s, step);
  return {
    empty, base,
    emptyFails: allowedFails(empty.length, (v) => v > 0.7),
    baseFails: allowedFails(base.length, (v) => v >= 0.95),
  };
}

// Scores the block at pixel index `at` of an alpha plane: {base, empty}
// shares, or null when it cannot reach base >= 0.95 and empty > 0.7. Counting
// stops as soon as the failures alone rule that out.
function score(alpha, at, smp) {
  const { empty: eo, base: bo } = smp;
  let fails = 0;
  for (let i = 0; i < eo.length; i++) {
    if (alpha[at + eo[i]] >= 30 && ++fails > smp.emptyFails) return null;
  }
  const empty = (eo.length - fails) / eo.length;
  fails = 0;
  for (let i = 0; i < bo.length; i++) {
    if (alpha[at + bo[i]] <= 200 && ++fails > smp.baseFails) return null;
  }
  return { base: (bo.length - fails) / bo.length, empty };
}

/**
 * Finds a standard player skin stitched as a block into a larger texture.
 * Returns {x, y, s, score} (the block is 64 s pixels square) or null.
 */
export function findStitchedSkin(px, width, height) {
  if (!(width > 0 && height > 0) || px.length < width * height * 4) return null;
  // One byte per pixel keeps the many scattered reads in cache.
  const alpha = new Uint8Array(width * height);
  for (let i = 0; i < alpha.length; i++) alpha[i] = px[i * 4 + 3];
  const cands = [];
  for (const s of [1, 2, 4]) {
    const side = 64 * s;
    if (side > width || side > height) continue;
    if (side === width && side === height) continue; // a plain skin is not stitched
    const probes = Int32Array.from(PROBES, ([x, y]) => y * s * width + x * s);
    const coarse = sampler(width, s, 2);
    for (let oy = 0; oy + side <= height; oy += s) {
      for (let ox = 0; ox + side <= width; ox += s) {
        const at = oy * width + ox;
        let weak = 0;
        for (let i = 0; i < probes.length; i++) {
          if (alpha[at + probes[i]] <= 200 && ++weak > 1) break;
        }
        if (weak > 1) continue;
        if (score(alpha, at, coarse)) cands.push({ x: ox, y: oy, s });
        if (cands.length > 200) break;
      }
    }
  }
  const fine = new Map();
  let best = null;
  for (const c of cands) {
    if (!fine.has(c.s)) fine.set(c.s, sampler(width, c.s, 1));
    const sc = score(alpha, c.y * width + c.x, fine.get(c.s));
    if (!sc) continue;
    const total = sc.base + sc.empty;
    if (!best || total > best.score + 1e-9) best = { x: c.x, y: c.y, s: c.s, score: total };
  }
  return best;
}

let unusedFlags = null;
function offLayout() {
  if (!unusedFlags) {
    unusedFlags = new Uint8Array(64 * 64);
    for (const [rx, ry, rw, rh] of UNUSED_RECTS) {
      for (let y = ry; y < ry + rh; y++) for (let x = rx; x < rx + rw; x++) unusedFlags[y * 64 + x] = 1;
    }
  }
  return unusedFlags;
}

/**
 * Pastes a player skin (any multiple of 64 wide) into a stitched block of a
 * texture, sampling it to the block's resolution and keeping the texture's
 * pixels in the layout's unused areas. Returns the number of pixels written.
 */
export function pasteStitched(skin, skinWidth, tex, texWidth, block) {
  const flags = offLayout();
  const k = skinWidth / 64;
  const skinHeight = Math.floor(skin.length / 4 / skinWidth);
  const texHeight = Math.floor(tex.length / 4 / texWidth);
  const { x: bx, y: by, s } = block;
  let count = 0;
  for (let y = 0; y < 64 * s; y++) {
    const ty = by + y;
    const sy = Math.floor((y * k) / s);
    if (ty < 0 || ty >= texHeight || sy >= skinHeight) continue;
    for (let x = 0; x < 64 * s; x++) {
      if (flags[Math.floor(y / s) * 64 + Math.floor(x / s)]) continue;
      const tx = bx + x;
      const sx = Math.floor((x * k) / s);
      if (tx < 0 || tx >= texWidth || sx >= skinWidth) continue;
      copyPixel(skin, (sy * skinWidth + sx) * 4, tex, (ty * texWidth + tx) * 4);
      count++;
    }
  }
  return count;
}

// ---- What the mapper panel and the parts overlay show ----

/** How a mapping was found, in words. */
export const HOW_TEXTS = Object.freeze({
  names: 'detected from bone names',
  shape: 'detected from the model shape',
  saved: 'your saved choice',
  none: 'could not detect — pick the parts yourself',
});

/** Mode switch labels, in the order the switch shows them. */
export const MODE_LABELS = Object.freeze({
  stitched: 'REPLACE STITCHED SKIN',
  whole: 'WHOLE TEXTURE',
  skin: 'PLAYER SKIN → BODY PARTS',
  parts: 'ONLY CHOSEN PARTS',
});

/** Description of the mode in force. */
export const MODE_TEXTS = Object.freeze({
  stitched:
    'This texture has a normal player skin stitched into it. Your skin replaces just that block, so every part that uses it (hands, arms, legs…) changes and the rest of the texture stays as it was.',
  whole:
    'Your image replaces the entire texture sheet (use this when your image already has exactly the same layout).',
  skin:
    'Your image is a normal Minecraft player skin. Each part (head, body, arms, legs) is painted onto the matching model part below — props and extra pieces keep their original pixels.',
  parts:
    'Your image has the same layout as this texture, but only the ticked parts are copied over. Everything else stays original.',
});

/** Choices of a bone's part in the mapper: keep its pixels, or one main part. */
export const PART_OPTIONS = Object.freeze([
  { value: '', label: 'Keep original' },
  ...MAIN_PARTS.map((p) => ({ value: p, label: PARTS[p].label })),
]);

/**
 * Canvas size of the parts overlay: at least 256 pixels wide so small
 * textures still show their outlines, height following the texture's aspect.
 */
export function overlaySize(width, height) {
  const w = Math.max(256, width || 0);
  return { width: w, height: width > 0 && height > 0 ? Math.round((w * height) / width) : w };
}

/** The mapping after the user sets one bone's part ('' or null: keep its pixels). */
export function withBonePart(map, bone, part) {
  const m = new Map(Object.entries(map ?? {}));
  m.set(bone, MAIN_PARTS.includes(part) ? part : null);
  return toObject(m);
}

/** The selection with one bone's tick flipped. */
export function withBoneFlipped(sel, bone) {
  const m = new Map(Object.entries(sel ?? {}));
  m.set(bone, !own(sel, bone));
  return toObject(m);
}

/** The distinct main parts a mapping assigns, in the order of MAIN_PARTS. */
export function mappedParts(map) {
  const used = new Set(Object.values(map ?? {}));
  return MAIN_PARTS.filter((p) => used.has(p));
}

/** Selection ticking exactly the bones the mapping assigns to a part. */
export function selectionFromMap(doc, slot, map) {
  return toObject(new Map(slotBones(doc, slot).map((b) => [b.name, Boolean(own(map, b.name))])));
}

/** A mapping that leaves every bone of the slot its own pixels. */
export function keepAllMap(doc, slot) {
  return toObject(new Map(slotBones(doc, slot).map((b) => [b.name, null])));
}

/**
 * Rows of the mapper panel: one per bone of the slot in order of first
 * appearance, {bone, faces, part, ticked, color}. In "parts" mode the colour
 * follows the tick, otherwise the bone's part.
 */
export function mapperRows(doc, slot, map, mode, sel) {
  return slotBones(doc, slot).map((b) => {
    const part = own(map, b.name) ?? null;
    const ticked = Boolean(own(sel, b.name));
    const color = mode === 'parts' ? (ticked ? PART_COLORS.body : NO_PART_COLOR) : part ? PART_COLORS[part] : NO_PART_COLOR;
    return { bone: b.name, faces: b.quads, part, ticked, color };
  });
}

/**
 * Quads to outline in the parts overlay, {bone, uv, part, highlighted, fill,
 * stroke, lineWidth}. With a selection ("parts" mode) a ticked bone shows as
 * body; quads with no part are left out unless their bone is highlighted.
 */
export function overlayQuads(doc, slot, { map, sel, highlight } = {}) {
  const out = [];
  for (const q of slotQuads(doc, slot)) {
    const part = sel ? (own(sel, q.bone) ? 'body' : null) : own(map, q.bone) ?? null;
    const highlighted = highlight != null && q.bone === highlight;
    if (!part && !highlighted) continue;
    out.push({
      bone: q.bone,
      uv: q.uv.map((uv) => uv.slice()),
      part,
      highlighted,
      fill: highlighted ? 'rgba(255,255,255,0.45)' : `${PART_COLORS[part]}55`,
      stroke: highlighted || !part ? '#fff' : PART_COLORS[part],
      lineWidth: highlighted ? 2 : 1,
    });
  }
  return out;
}

/**
 * Whether a texture already uses the vanilla player-skin layout under a
 * mapping: painting the texture onto itself as a skin must reproduce it, with
 * at least one equal pixel and under 4 % differing (pixels transparent in both
 * are skipped).
 */
export function matchesSkinLayout(doc, slot, map, px, width, height) {
  const plan = buildPlan(doc, slot, map);
  const painted = new Uint8ClampedArray(width * height * 4);
  paint(plan, px, width, height, painted, width, height);
  let same = 0, differ = 0;
  for (let i = 0; i < width * height * 4; i += 4) {
    if (px[i + 3] === 0 && painted[i + 3] === 0) continue;
    if (px[i] === painted[i] && px[i + 1] === painted[i + 1] && px[i + 2] === painted[i + 2] && px[i + 3] === painted[i + 3]) same++;
    else differ++;
  }
  return same > 0 && differ / (same + differ) < 0.04;
}
