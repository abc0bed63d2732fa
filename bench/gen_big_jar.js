// Writes a synthetic mod jar shaped like the big mods people reskin: PNG
// textures of 16-256 px (pixel art and noisy photos, some byte-identical
// copies, player skins), one item-model JSON per texture, quad models of
// 50-600 quads on the entity textures (characters, creatures, props, scenes,
// petrified twins), class files naming some textures, and one language file.
// Deterministic: the same options give the same bytes.
//
//   node bench/gen_big_jar.js OUT.jar [--textures N] [--items N] [--models N]
//                              [--classes N] [--max-size PX]
//
// Defaults: 6,000 textures, 6,000 item models, 400 quad models, 3,000 class
// files (15,402 entries, about 190 MB). Also imported by the browser tests
// for a smaller jar of the same shape, and for the zip writer of their small
// jars (zipBytes).
import { openSync, writeSync, closeSync } from 'node:fs';
import { deflateSync, deflateRawSync, crc32 } from 'node:zlib';
import { fileURLToPath } from 'node:url';

export const NS = 'bigmod';
export const DEFAULTS = Object.freeze({ textures: 6000, items: 6000, models: 400, classes: 3000, maxSize: 256 });

// Deterministic pseudo-random numbers (32-bit LCG).
function rng(seed) {
  let s = seed >>> 0;
  const next = () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0);
  next.int = (n) => next() % n;
  return next;
}

// ---------------------------------------------------------------------------
// PNG

const PNG_SIGNATURE = Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]);

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body, crc32(Buffer.from(type, 'latin1'))) >>> 0, 0);
  return Buffer.concat([head, body, crc]);
}

// An RGBA PNG; `pixel(x, y, out, o)` writes four bytes at out[o].
export function png(width, height, pixel) {
  const stride = width * 4 + 1;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) pixel(x, y, raw, y * stride + 1 + x * 4);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  return Buffer.concat([PNG_SIGNATURE, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// Blocky pixel art with `noise` random low bits per byte (8: incompressible).
function texturePng(w, h, noise, rand) {
  const mask = noise >= 8 ? 0xff : (1 << noise) - 1;
  const base = [rand.int(256), rand.int(256), rand.int(256)];
  const cell = Math.max(1, w >> 3);
  return png(w, h, (x, y, out, o) => {
    const k = ((x / cell) | 0) * 37 + ((y / cell) | 0) * 53;
    const r = rand();
    out[o] = (base[0] + k + (r & mask)) & 0xff;
    out[o + 1] = (base[1] + k * 3 + ((r >>> 8) & mask)) & 0xff;
    out[o + 2] = (base[2] + k * 7 + ((r >>> 16) & mask)) & 0xff;
    out[o + 3] = 255;
  });
}

// ---------------------------------------------------------------------------
// Zip (Deflate, or Store where Deflate does not help), written as it goes to
// a file (`path`) or kept in memory (no path; finish() then gives the bytes).

export class ZipFile {
  constructor(path) {
    this.fd = path ? openSync(path, 'w') : null;
    this.parts = [];
    this.offset = 0;
    this.central = [];
    this.count = 0;
  }

  write(buf) {
    if (this.fd === null) this.parts.push(buf);
    else writeSync(this.fd, buf);
    this.offset += buf.length;
  }

  add(name, body) {
    const n = Buffer.from(name);
    const crc = crc32(body) >>> 0;
    let data = deflateRawSync(body);
    let method = 8;
    if (data.length >= body.length) {
      data = body;
      method = 0;
    }
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(0x0800, 6); // names are UTF-8
    local.writeUInt16LE(method, 8);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(body.length, 22);
    local.writeUInt16LE(n.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(0x0800, 8);
    central.writeUInt16LE(method, 10);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(body.length, 24);
    central.writeUInt16LE(n.length, 28);
    central.writeUInt32LE(this.offset, 42);
    this.central.push(central, n);
    this.write(Buffer.concat([local, n, data]));
    this.count++;
  }

  // The size written, or the bytes when kept in memory.
  finish() {
    const cd = Buffer.concat(this.central);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054b50, 0);
    end.writeUInt16LE(this.count, 8);
    end.writeUInt16LE(this.count, 10);
    end.writeUInt32LE(cd.length, 12);
    end.writeUInt32LE(this.offset, 16);
    this.write(cd);
    this.write(end);
    if (this.fd === null) return Buffer.concat(this.parts);
    closeSync(this.fd);
    return this.offset;
  }
}

/** The bytes of a zip of [name, bytes] entries, in that order. */
export function zipBytes(entries) {
  const zip = new ZipFile();
  for (const [name, body] of entries) zip.add(name, body);
  return zip.finish();
}

// ---------------------------------------------------------------------------
// Models

const HUMANOID_BONES = ['head', 'body', 'right_arm', 'left_arm', 'right_leg', 'left_leg', 'hat', 'mcfx_glow'];
const CREATURE_BONES = ['torso', 'neck', 'jaw', 'tail', 'wing_l', 'wing_r', 'leg_fl', 'leg_fr', 'leg_bl', 'leg_br'];
const PROP_BONES = ['base', 'lid', 'handle', 'gem'];

// The six faces of a box as quad records (bone, four corners x y z u v, normal).
function boxFaces(bone, [x0, y0, z0], [x1, y1, z1], [u0, v0, u1, v1]) {
  const faces = [
    [[x0, y0, z1], [x1, y0, z1], [x1, y1, z1], [x0, y1, z1], [0, 0, 1]],
    [[x1, y0, z0], [x0, y0, z0], [x0, y1, z0], [x1, y1, z0], [0, 0, -1]],
    [[x1, y0, z1], [x1, y0, z0], [x1, y1, z0], [x1, y1, z1], [1, 0, 0]],
    [[x0, y0, z0], [x0, y0, z1], [x0, y1, z1], [x0, y1, z0], [-1, 0, 0]],
    [[x0, y1, z1], [x1, y1, z1], [x1, y1, z0], [x0, y1, z0], [0, 1, 0]],
    [[x0, y0, z0], [x1, y0, z0], [x1, y0, z1], [x0, y0, z1], [0, -1, 0]],
  ];
  const uv = [[u0, v1], [u1, v1], [u1, v0], [u0, v0]];
  return faces.map(([a, b, c, d, n]) => [bone, ...[a, b, c, d].flatMap((p, i) => [...p, ...uv[i]]), ...n]);
}

const round = (v) => Math.round(v * 1000) / 1000;

// Where a player's parts stand (min and max corners): the characters' boxes
// are put there, so they stand as players do.
const PLAYER_BOXES = Object.freeze({
  head: [[-4, 24, -4], [4, 32, 4]],
  body: [[-4, 12, -2], [4, 24, 2]],
  right_arm: [[4, 12, -2], [8, 24, 2]],
  left_arm: [[-8, 12, -2], [-4, 24, 2]],
  right_leg: [[0, 0, -2], [4, 12, 2]],
  left_leg: [[-4, 0, -2], [0, 12, 2]],
});

// A quad-model document: `slots` texture references, `quads` faces spread
// over them, boxes scattered over the bones (a player's parts where they
// stand).
function qonModel(texRefs, bones, quads, rand) {
  const perSlot = texRefs.map((_, i) => Math.floor(quads / texRefs.length) + (i < quads % texRefs.length ? 1 : 0));
  const lists = {};
  perSlot.forEach((n, slot) => {
    const out = [];
    // Every bone gets a box before any gets a second.
    for (let box = 0; out.length < n * 24; box++) {
      const pick = rand.int(bones.length);
      const bone = box < bones.length ? box : pick;
      let at = [rand.int(32) - 16, rand.int(32), rand.int(32) - 16];
      let size = [1 + rand.int(8), 1 + rand.int(8), 1 + rand.int(8)];
      const u = rand.int(48) / 64, v = rand.int(48) / 64;
      const part = Object.hasOwn(PLAYER_BOXES, bones[bone]) ? PLAYER_BOXES[bones[bone]] : null;
      if (part) {
        at = part[0];
        size = part[1].map((c, i) => c - part[0][i]);
      }
      for (const face of boxFaces(bone, at, at.map((c, i) => c + size[i]), [u, v, u + 0.25, v + 0.25])) {
        if (out.length < n * 24) out.push(...face.map(round));
      }
    }
    lists[String(slot)] = out;
  });
  return JSON.stringify({
    tex: texRefs,
    bones: bones.map((n) => ({ n, p: -1, o: [0, 0, 0], r: [0, 0, 0] })),
    quads: lists,
  });
}

function classFile(mentions, rand) {
  const parts = [Buffer.from([0xca, 0xfe, 0xba, 0xbe, 0, 0, 0, 0x3d])];
  let size = 8;
  const target = 1500 + rand.int(5000);
  while (size < target) {
    let b;
    if (rand.int(4) === 0) b = Buffer.from(`net/example/${NS}/client/render/Renderer${rand.int(500)}`);
    else b = Buffer.from(Array.from({ length: 24 }, () => rand.int(40)));
    parts.push(b);
    size += b.length;
  }
  for (const m of mentions) parts.push(Buffer.from([1, 0, m.length]), Buffer.from(m));
  return Buffer.concat(parts);
}

// ---------------------------------------------------------------------------
// The jar

// Texture size and noise by position: many small pixel-art files, fewer big
// noisy ones, like a real mod.
function textureShape(i, n, maxSize, rand) {
  const f = i / n;
  const cap = (s) => Math.min(s, maxSize);
  if (f < 0.40) return { folder: 'item', w: 16, h: 16, noise: 2 };
  if (f < 0.62) return { folder: 'block', w: cap(16 << rand.int(2)), h: cap(16 << rand.int(2)), noise: 3 };
  if (f < 0.70) return { folder: 'entity/player', w: 64, h: i % 3 ? 64 : 32, noise: 8 };
  if (f < 0.84) return { folder: 'entity', w: cap(128), h: cap(i % 4 ? 128 : 64), noise: 8 };
  if (f < 0.92) return { folder: 'entity/big', w: cap(256), h: cap(256), noise: 8 };
  return { folder: 'gui', w: cap(128), h: cap(128), noise: 5 };
}

// Writes the jar; returns { bytes, entries, textures, models, paths } where
// paths lists the texture paths in entry order and models the quad-model ids.
export function genModJar(path, options = {}) {
  const o = { ...DEFAULTS, ...options };
  const rand = rng(20261215);
  const zip = new ZipFile(path);
  zip.add('META-INF/mods.toml',
    Buffer.from(`modLoader="javafml"\n[[mods]]\nmodId="${NS}"\nversion="3.1.4"\ndisplayName="Big Mod"\nauthors="Bench"\n`));

  // Textures. Every 40th entity texture is a byte-identical copy of the one
  // before it (linked copies).
  const paths = [];
  const entityTex = [];
  let last = null;
  for (let i = 0; i < o.textures; i++) {
    const shape = textureShape(i, o.textures, o.maxSize, rand);
    const p = `assets/${NS}/textures/${shape.folder}/t${i}.png`;
    const isEntity = shape.folder.startsWith('entity');
    const body = isEntity && last && i % 40 === 0 ? last : texturePng(shape.w, shape.h, shape.noise, rand);
    zip.add(p, body);
    paths.push(p);
    if (isEntity) entityTex.push(p);
    last = isEntity ? body : null;
  }

  // Item models, one per texture (wrapping round when there are more).
  for (let i = 0; i < o.items; i++) {
    const p = paths[i % paths.length];
    const ref = `${NS}:${p.slice(`assets/${NS}/textures/`.length, -'.png'.length)}`;
    zip.add(`assets/${NS}/models/item/m${i}.json`,
      Buffer.from(JSON.stringify({ parent: 'minecraft:item/generated', textures: { layer0: ref } })));
  }

  // Quad models on the entity textures: characters, creatures, props,
  // scenes, and petrified twins of some characters.
  const lang = {};
  const models = [];
  let next = 0;
  const takeTex = () => entityTex[next++ % Math.max(1, entityTex.length)];
  for (let i = 0; i < o.models; i++) {
    const kind = i % 10;
    let id, bones;
    if (kind < 3) {
      id = `hero_${i}`;
      bones = HUMANOID_BONES;
      lang[`entity.${NS}.${id}`] = `Hero ${i}`;
    } else if (kind === 3 && i > 3) {
      id = `hero_${i - 3}_stone`;
      bones = HUMANOID_BONES;
    } else if (kind < 6) {
      id = `beast_${i}`;
      bones = CREATURE_BONES;
      lang[`entity.${NS}.${id}`] = `Beast ${i}`;
    } else if (kind < 9) {
      id = `prop_${i}`;
      bones = PROP_BONES;
    } else {
      id = `s${String(i % 100).padStart(2, '0')}_scene_${i}`;
      bones = [...HUMANOID_BONES, ...PROP_BONES];
    }
    const slots = 1 + (i % 3 === 0 ? 2 : i % 2);
    const refs = Array.from({ length: slots }, () => `${NS}:${takeTex().slice(`assets/${NS}/`.length)}`);
    const quads = 50 + Math.floor((550 * i) / Math.max(1, o.models - 1));
    zip.add(`assets/${NS}/qon/${id}.json`, Buffer.from(qonModel(refs, bones, quads, rand)));
    models.push(id);
  }

  // Class files, every tenth naming a texture by its file name.
  for (let i = 0; i < o.classes; i++) {
    const mentions = i % 10 === 0 && paths.length ? [`${NS}:textures/${paths[i % paths.length].split('/').slice(3).join('/')}`] : [];
    zip.add(`net/example/${NS}/c${Math.floor(i / 100)}/Class${i}.class`, classFile(mentions, rand));
  }

  zip.add(`assets/${NS}/lang/en_us.json`, Buffer.from(JSON.stringify(lang)));
  const bytes = zip.finish();
  return { bytes, entries: zip.count, textures: paths.length, models, paths };
}

function main(argv) {
  const [out, ...rest] = argv;
  if (!out) {
    process.stderr.write('usage: node bench/gen_big_jar.js OUT.jar [--textures N] [--items N] [--models N] [--classes N] [--max-size PX]\n');
    process.exit(2);
  }
  const names = { '--textures': 'textures', '--items': 'items', '--models': 'models', '--classes': 'classes', '--max-size': 'maxSize' };
  const opts = {};
  for (let i = 0; i < rest.length; i += 2) {
    const key = names[rest[i]];
    const n = Number(rest[i + 1]);
    if (!key || !Number.isInteger(n) || n < 0) {
      process.stderr.write(`gen_big_jar: bad option ${rest[i]} ${rest[i + 1] ?? ''}\n`);
      process.exit(2);
    }
    opts[key] = n;
  }
  const r = genModJar(out, opts);
  console.log(`wrote ${out}: ${r.entries} entries, ${r.textures} textures, ${r.models.length} quad models, ` +
    `${(r.bytes / 1048576).toFixed(1)} MiB`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) main(process.argv.slice(2));
