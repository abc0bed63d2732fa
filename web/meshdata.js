// Geometry of the 3D preview as plain arrays: quad models, the standard player
// figure and the flat plane, plus the framing maths. Pure: no page elements and
// no three.js, so Node can test it; viewer3d.js turns the arrays into buffers.

import { QUAD_SIZE, isEffectBone } from './geo.js';

/** Shown bounds when there is nothing to measure: a player-sized box. */
export const DEFAULT_BOUNDS = Object.freeze({ min: Object.freeze([-8, 0, -8]), max: Object.freeze([8, 32, 8]) });

// True when the triangle (0, 1, 2) is counter-clockwise seen from the side
// its normal points to.
function facesNormal(c, n) {
  const a = [c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]];
  const b = [c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]];
  const x = a[1] * b[2] - a[2] * b[1];
  const y = a[2] * b[0] - a[0] * b[2];
  const z = a[0] * b[1] - a[1] * b[0];
  return x * n[0] + y * n[1] + z * n[2] > 0;
}

// Collects quads as indexed triangles over the diagonal from corner 0 to 2.
class MeshBuilder {
  constructor() {
    this.position = [];
    this.normal = [];
    this.uv = [];
    this.index = [];
    this.color = null;
  }

  // corners: four [x, y, z]; uvs: four [u, v]; normal: [x, y, z]; color: an
  // optional [r, g, b] for the quad's four corners (once one quad has a
  // colour, every quad has one: white for those without).
  quad(corners, uvs, normal, color) {
    const base = this.position.length / 3;
    if (color && !this.color) this.color = new Array(base * 3).fill(1);
    for (let c = 0; c < 4; c++) {
      this.position.push(corners[c][0], corners[c][1], corners[c][2]);
      this.normal.push(normal[0], normal[1], normal[2]);
      this.uv.push(uvs[c][0], uvs[c][1]);
      if (this.color) this.color.push(...(color ?? [1, 1, 1]));
    }
    // WebGL takes counter-clockwise triangles as front faces, and three.js
    // lights the back of a double-sided face with its normal reversed; the
    // quad records list their corners clockwise as seen from outside. Wind
    // each quad so that its front faces its normal, whichever way it came.
    if (facesNormal(corners, normal)) this.index.push(base, base + 1, base + 2, base, base + 2, base + 3);
    else this.index.push(base, base + 2, base + 1, base, base + 3, base + 2);
  }

  done() {
    const vertices = this.position.length / 3;
    const mesh = {
      position: new Float32Array(this.position),
      normal: new Float32Array(this.normal),
      uv: new Float32Array(this.uv),
      index: vertices > 65535 ? new Uint32Array(this.index) : new Uint16Array(this.index),
      quads: vertices / 4,
    };
    if (this.color) mesh.color = new Float32Array(this.color);
    return mesh;
  }
}

function isObject(v) {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

// "#91bd59" -> [r, g, b] in 0..1; white for anything else.
function rgbOf(hex) {
  const m = /^#([0-9a-f]{6})$/i.exec(String(hex ?? ''));
  if (!m) return [1, 1, 1];
  const n = parseInt(m[1], 16);
  return [(n >> 16) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
}

/**
 * The colour of a block model's face (`faces` of blockmodel.js): its shade,
 * times the tint colour when the face is tinted and tints are shown.
 */
export function faceColor(face, tint) {
  const shade = Number.isFinite(face?.shade) ? face.shade : 1;
  const rgb = tint && Number.isInteger(face?.tint) && face.tint >= 0 ? rgbOf(tint) : [1, 1, 1];
  return rgb.map((c) => c * shade);
}

/**
 * One mesh per texture slot of a quad-model document, in slot order, also for
 * slots without quads. Quads of effect bones are left out, as are trailing
 * partial records and records holding anything but finite numbers (a broken
 * record would poison the bounds and the framing). A document with `faces`
 * (a block model's) gives its meshes a colour per corner: the face's shade,
 * tinted with `opts.tint` (a "#rrggbb" colour; none leaves faces untinted).
 */
export function qonMeshData(doc, opts = {}) {
  const d = isObject(doc) ? doc : {};
  const tex = Array.isArray(d.tex) ? d.tex : [];
  const bones = Array.isArray(d.bones) ? d.bones : [];
  const quads = isObject(d.quads) ? d.quads : {};
  const effect = bones.map((b) => isEffectBone(isObject(b) && b.n != null ? b.n : ''));
  const faces = isObject(d.faces) ? d.faces : null;
  return tex.map((_, slot) => {
    const b = new MeshBuilder();
    const list = Array.isArray(quads[String(slot)]) ? quads[String(slot)] : [];
    const looks = faces && Array.isArray(faces[String(slot)]) ? faces[String(slot)] : null;
    const rec = new Array(QUAD_SIZE);
    for (let i = 0; i + QUAD_SIZE <= list.length; i += QUAD_SIZE) {
      let finite = true;
      for (let k = 0; k < QUAD_SIZE; k++) {
        const v = list[i + k];
        rec[k] = typeof v === 'number' ? v : Number(v);
        if (!Number.isFinite(rec[k])) finite = false;
      }
      if (!finite) continue;
      if (effect[Math.trunc(rec[0])]) continue;
      const corners = [];
      const uvs = [];
      for (let c = 0; c < 4; c++) {
        const o = 1 + c * 5;
        corners.push([rec[o], rec[o + 1], rec[o + 2]]);
        uvs.push([rec[o + 3], rec[o + 4]]);
      }
      b.quad(corners, uvs, [rec[21], rec[22], rec[23]], looks ? faceColor(looks[i / QUAD_SIZE], opts.tint) : undefined);
    }
    return b.done();
  });
}

/**
 * A quad model turned half a turn about the vertical axis. Quad models face
 * −z with their right side at +x; the camera looks from +z, where the player
 * figure shows its face with its right side at −x. Turned, a model shows its
 * face, its right side where the figure's is. A proper rotation: windings and
 * normals stay consistent.
 */
export function facingViewer(mesh) {
  const turn = (a) => {
    const out = a.slice();
    for (let i = 0; i + 2 < out.length; i += 3) {
      out[i] = -out[i];
      out[i + 2] = -out[i + 2];
    }
    return out;
  };
  return { ...mesh, position: turn(mesh.position), normal: turn(mesh.normal) };
}

/**
 * The boxes of the standard player figure for arm width aw (3 slim, 4 wide).
 * uv is the origin in the 64-pixel layout; layout says which skin layouts
 * carry the box ("both", "modern" 64×64, "legacy" 64×32).
 */
export function playerBoxes(aw) {
  const ax = 4 + aw / 2;
  return [
    { name: 'head', uv: [0, 0], size: [8, 8, 8], centre: [0, 28, 0], inflate: 0, layout: 'both' },
    { name: 'hat', uv: [32, 0], size: [8, 8, 8], centre: [0, 28, 0], inflate: 0.5, layout: 'both' },
    { name: 'body', uv: [16, 16], size: [8, 12, 4], centre: [0, 18, 0], inflate: 0, layout: 'both' },
    { name: 'rightArm', uv: [40, 16], size: [aw, 12, 4], centre: [-ax, 18, 0], inflate: 0, layout: 'both' },
    { name: 'rightLeg', uv: [0, 16], size: [4, 12, 4], centre: [-2, 6, 0], inflate: 0, layout: 'both' },
    { name: 'leftArm', uv: [32, 48], size: [aw, 12, 4], centre: [ax, 18, 0], inflate: 0, layout: 'modern' },
    { name: 'leftLeg', uv: [16, 48], size: [4, 12, 4], centre: [2, 6, 0], inflate: 0, layout: 'modern' },
    { name: 'jacket', uv: [16, 32], size: [8, 12, 4], centre: [0, 18, 0], inflate: 0.25, layout: 'modern' },
    { name: 'rightSleeve', uv: [40, 32], size: [aw, 12, 4], centre: [-ax, 18, 0], inflate: 0.25, layout: 'modern' },
    { name: 'leftSleeve', uv: [48, 48], size: [aw, 12, 4], centre: [ax, 18, 0], inflate: 0.25, layout: 'modern' },
    { name: 'rightPants', uv: [0, 32], size: [4, 12, 4], centre: [-2, 6, 0], inflate: 0.25, layout: 'modern' },
    { name: 'leftPants', uv: [0, 48], size: [4, 12, 4], centre: [2, 6, 0], inflate: 0.25, layout: 'modern' },
    { name: 'leftArm', uv: [40, 16], size: [aw, 12, 4], centre: [ax, 18, 0], inflate: 0, layout: 'legacy',
      mirror: true },
    { name: 'leftLeg', uv: [0, 16], size: [4, 12, 4], centre: [2, 6, 0], inflate: 0, layout: 'legacy', mirror: true },
  ];
}

// The six faces of a figure box (it faces +z, its right side at -x): corners
// top-left, top-right, bottom-right, bottom-left as seen from outside, each a
// pick of the minimum (0) or maximum (1) per axis; the UV rectangle (left,
// top, width, height) from origin (u, v) and size (w, h, d); the normal.
const BOX_FACES = [
  { name: 'front', corners: [[0, 1, 1], [1, 1, 1], [1, 0, 1], [0, 0, 1]], normal: [0, 0, 1],
    rect: (u, v, w, h, d) => [u + d, v + d, w, h] },
  { name: 'back', corners: [[1, 1, 0], [0, 1, 0], [0, 0, 0], [1, 0, 0]], normal: [0, 0, -1],
    rect: (u, v, w, h, d) => [u + 2 * d + w, v + d, w, h] },
  { name: 'right', corners: [[0, 1, 0], [0, 1, 1], [0, 0, 1], [0, 0, 0]], normal: [-1, 0, 0],
    rect: (u, v, w, h, d) => [u, v + d, d, h] },
  { name: 'left', corners: [[1, 1, 1], [1, 1, 0], [1, 0, 0], [1, 0, 1]], normal: [1, 0, 0],
    rect: (u, v, w, h, d) => [u + d + w, v + d, d, h] },
  { name: 'top', corners: [[0, 1, 0], [1, 1, 0], [1, 1, 1], [0, 1, 1]], normal: [0, 1, 0],
    rect: (u, v, w, h, d) => [u + d, v, w, d] },
  { name: 'bottom', corners: [[0, 0, 1], [1, 0, 1], [1, 0, 0], [0, 0, 0]], normal: [0, -1, 0],
    rect: (u, v, w, h, d) => [u + d + w, v, w, d] },
];
const MIRRORED_RECT = { right: 'left', left: 'right' };

// Adds one box; uDiv and vDiv turn layout pixels into texture fractions.
function addBox(b, box, uDiv, vDiv) {
  const [w, h, d] = box.size;
  const lo = [0, 1, 2].map((k) => box.centre[k] - box.size[k] / 2 - box.inflate);
  const hi = [0, 1, 2].map((k) => box.centre[k] + box.size[k] / 2 + box.inflate);
  const rects = Object.fromEntries(BOX_FACES.map((f) => [f.name, f.rect(box.uv[0], box.uv[1], w, h, d)]));
  for (const face of BOX_FACES) {
    const corners = face.corners.map(([x, y, z]) => [x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]]);
    // A mirrored box is the mirror image of its source: each side shows the
    // opposite side's picture and every picture is flipped left to right.
    const [l, t, rw, rh] = rects[box.mirror ? MIRRORED_RECT[face.name] ?? face.name : face.name];
    let uvs = [[l, t], [l + rw, t], [l + rw, t + rh], [l, t + rh]];
    if (box.mirror) uvs = [uvs[1], uvs[0], uvs[3], uvs[2]];
    b.quad(corners, uvs.map(([u, v]) => [u / uDiv, v / vDiv]), face.normal);
  }
}

/** True when a skin of this size uses the 64×64 layout (else the old 64×32 one). */
export function isModernSkin(width, height) {
  return height >= width;
}

/** The boxes the figure shows for a skin of this size. */
export function playerBoxesFor(width, height, slim) {
  const modern = isModernSkin(width, height);
  const layout = modern ? 'modern' : 'legacy';
  return playerBoxes(slim ? 3 : 4).filter((box) => box.layout === 'both' || box.layout === layout);
}

/** The standard player figure as one mesh for a skin of the given size. */
export function playerMeshData(width, height, slim) {
  const vDiv = isModernSkin(width, height) ? 64 : 32;
  const b = new MeshBuilder();
  for (const box of playerBoxesFor(width, height, slim)) addBox(b, box, 64, vDiv);
  return b.done();
}

/**
 * An upright quad on the floor at z = 0 for a texture of the given size: its
 * longer side 32 units, centred on x, the texture's top edge at the top.
 */
export function flatMeshData(width, height) {
  const w = width > 0 ? width : 1;
  const h = height > 0 ? height : 1;
  const W = w >= h ? 32 : (32 * w) / h;
  const H = w >= h ? (32 * h) / w : 32;
  const b = new MeshBuilder();
  b.quad(
    [[-W / 2, H, 0], [W / 2, H, 0], [W / 2, 0, 0], [-W / 2, 0, 0]],
    [[0, 0], [1, 0], [1, 1], [0, 1]],
    [0, 0, 1],
  );
  return b.done();
}

/** Union of the meshes' bounding boxes; DEFAULT_BOUNDS when none has a vertex. */
export function boundsOf(meshes) {
  const min = [Infinity, Infinity, Infinity];
  const max = [-Infinity, -Infinity, -Infinity];
  for (const m of meshes) {
    const p = m.position;
    for (let i = 0; i + 2 < p.length; i += 3) {
      for (let k = 0; k < 3; k++) {
        if (p[i + k] < min[k]) min[k] = p[i + k];
        if (p[i + k] > max[k]) max[k] = p[i + k];
      }
    }
  }
  if (min[0] > max[0]) return { min: DEFAULT_BOUNDS.min.slice(), max: DEFAULT_BOUNDS.max.slice() };
  return { min, max };
}

function sizeOf(bounds) {
  return [0, 1, 2].map((k) => bounds.max[k] - bounds.min[k]);
}

/**
 * Where the copies stand: the gap between the centre and each copy in "both",
 * the offset that centres the bounds on x and z and stands them on y = 0, and
 * the bobbing factor (tall models bob more, in proportion). Each copy turns
 * about its own upright axis (copyPlacement), so the gap is at least the
 * reach of its footprint's corners: the copies keep to their own sides.
 */
export function layoutOf(bounds) {
  const [w, h, d] = sizeOf(bounds);
  return {
    gap: Math.max(Math.max(w, 0.7 * d) * 0.62 + 6, Math.hypot(w, d) / 2 + 2),
    offset: [-(bounds.min[0] + bounds.max[0]) / 2, -bounds.min[1], -(bounds.min[2] + bounds.max[2]) / 2],
    bob: h < 80 ? 1 : h / 80,
  };
}

/**
 * Where the old and the new copy stand when turned by `turn` radians about
 * the upright axis through the middle of their bounds (the preview's spin
 * turns the copies, not the camera: a camera going round would line the two
 * up one behind the other). { old, new }, each { position: [x, y, z],
 * rotationY }; the copies stand `gap` to the left and right of the centre in
 * "both", on the centre otherwise.
 */
export function copyPlacement(layout, mode, turn) {
  const dx = mode === 'both' ? layout.gap : 0;
  const [x, y, z] = layout.offset;
  const c = Math.cos(turn), s = Math.sin(turn);
  // The offset turned with the copy keeps the middle of its bounds in place.
  const rx = x * c + z * s, rz = -x * s + z * c;
  return {
    old: { position: [rx - dx, y, rz], rotationY: turn },
    new: { position: [rx + dx, y, rz], rotationY: turn },
  };
}

/**
 * Camera placement that frames the shown copies: position, target, near and
 * far planes, for a vertical field of view in degrees.
 */
export function fitView(bounds, gap, mode, aspect, fovDeg) {
  const [w0, h, d] = sizeOf(bounds);
  const both = mode === 'both';
  const w = w0 + (both ? 2 * gap : 0);
  const r = Math.max(h, w / (aspect > 0 ? aspect : 1), d) * 0.5 + 2;
  const dist = (r / Math.tan(((fovDeg / 2) * Math.PI) / 180)) * 1.15;
  const dir = both ? [0, 0.32, 1] : [0.55, 0.32, 1];
  const len = Math.hypot(dir[0], dir[1], dir[2]);
  const ty = 0.48 * h;
  return {
    position: [(dir[0] / len) * dist, ty + (dir[1] / len) * dist, (dir[2] / len) * dist],
    target: [0, ty, 0],
    near: Math.max(0.1, dist / 200),
    far: dist * 20,
  };
}
