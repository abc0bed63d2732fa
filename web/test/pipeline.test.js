import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { geoToQon } from '../geo.js';
import { newRaster, fillRect, blit, scaleNearestPx } from '../imgtools.js';
import { guessMapping, matchesSkinLayout, slotQuads } from '../skinmap.js';
import {
  processImage, wholeRow, skinLike, pngDataURL, partNames, NOTE_LEGACY, WARN_LOOKS_SKIN, WARN_SLIM, WARN_NO_PARTS,
  WARN_NONE_TICKED, fitAnimation, noteEveryFrame,
} from '../pipeline.js';
import { readPNG } from './png.js';

const here = dirname(fileURLToPath(import.meta.url));
const corpus = process.env.PELTERRA_CORPUS || join(here, '..', '..', '..', 'shared', 'corpus');
const noCorpus = !existsSync(corpus) && 'corpus not found';
const SKINS = join(corpus, 'skins/skinview3d');

const pngURL = (file) => 'data:image/png;base64,' + readFileSync(file).toString('base64');
const copy = (r) => ({ width: r.width, height: r.height, data: new Uint8ClampedArray(r.data) });
const solid = (w, h, rgba) => {
  const r = newRaster(w, h);
  fillRect(r, 0, 0, w, h, rgba);
  return r;
};
const px = (r, x, y) => [...r.data.subarray((y * r.width + x) * 4, (y * r.width + x) * 4 + 4)];

// Runs the pipeline with stand-ins for decoding, encoding and the texture.
async function run({ tex, image, raw = 'data:image/png;base64,NOTPNG', opts, model = null, savedMap = null, uv = false, texture, block = null }) {
  const encoded = [];
  const res = await processImage({ tex, image, raw, opts, model, savedMap, uv }, {
    texPixels: async () => copy(texture ?? newRaster(tex.w, tex.h)),
    stitched: async () => block,
    standard: async (map) => matchesSkinLayout(model.doc, model.slot, map, texture.data, texture.width, texture.height),
    encode: (r) => {
      encoded.push(r);
      return `encoded:${r.width}x${r.height}`;
    },
  });
  return { res, encoded };
}

// One box bone "crate": a face-by-face model with no body part.
function crateModel() {
  const q = [];
  const faces = [
    [[1, 1, 0], [0, 1, 0], [0, 0, 0], [1, 0, 0], [0, 0, -1]],
    [[0, 1, 1], [1, 1, 1], [1, 0, 1], [0, 0, 1], [0, 0, 1]],
  ];
  for (const [a, b, c, d, n] of faces) {
    q.push(0);
    [a, b, c, d].forEach((p, i) => q.push(...p, [0, 1, 1, 0][i], [0, 0, 1, 1][i]));
    q.push(...n);
  }
  return { id: 'crate', slot: 0, doc: { tex: ['crate.png'], bones: [{ n: 'crate' }], quads: { 0: q } } };
}

function humanoid() {
  const geo = JSON.parse(readFileSync(join(corpus, 'geo/bedrock-samples/models/entity/humanoid.custom.geo.json'), 'utf8'));
  return { id: 'steve', slot: 0, doc: geoToQon(geo, 'steve.png') };
}

describe('the whole-texture fit table', () => {
  test('rows in order', () => {
    const base = { tw: 64, th: 64, kind: 'texture', fit: 'auto', uv: false };
    const cases = [
      [{ kind: 'skin', iw: 64, ih: 32 }, 'legacy', []],
      [{ kind: 'skin', iw: 128, ih: 64, fit: 'scale' }, 'legacy', []],
      [{ kind: 'skin', iw: 64, ih: 32, fit: 'pad' }, 'pad', ['stretch']],
      [{ kind: 'skin', iw: 64, ih: 32, fit: 'stretch' }, 'stretch', ['pad']],
      [{ iw: 64, ih: 32 }, 'stretch', ['pad'], 'not a skin texture'],
      [{ tw: 128, th: 64, kind: 'skin', iw: 128, ih: 64 }, 'exact', [], 'texture not square'],
      [{ iw: 64, ih: 64 }, 'exact', []],
      [{ iw: 128, ih: 128 }, 'scale', []],
      [{ iw: 128, ih: 128, uv: true }, 'own', ['scale']],
      [{ iw: 128, ih: 128, uv: true, fit: 'scale' }, 'scale', []],
      [{ iw: 32, ih: 32, uv: true, fit: 'pad' }, 'own', ['scale']],
      [{ iw: 100, ih: 60 }, 'stretch', ['pad']],
      [{ iw: 100, ih: 60, fit: 'pad' }, 'pad', ['stretch']],
      [{ iw: 100, ih: 60, fit: 'scale' }, 'stretch', ['pad']],
    ];
    for (const [c, row, canFit, why] of cases) {
      assert.deepEqual(wholeRow({ ...base, ...c }), { row, canFit }, why || JSON.stringify(c));
    }
  });

  test('skin-like shapes', () => {
    const cases = [[64, 64, true], [64, 32, true], [128, 64, true], [1024, 1024, true], [1088, 1088, false],
      [96, 96, false], [64, 48, false], [0, 0, false]];
    for (const [w, h, want] of cases) assert.equal(skinLike(w, h), want, `${w}x${h}`);
  });
});

describe('PNG bytes only', () => {
  test('the supplied data is kept only when its bytes are a PNG', () => {
    const png = 'iVBORw0KGgoAAAANSUhEUg';
    const cases = [
      ['data:image/png;base64,' + png, 'data:image/png;base64,' + png],
      ['data:application/octet-stream;base64,' + png, 'data:image/png;base64,' + png],
      ['DATA:IMAGE/PNG;BASE64,' + png, 'data:image/png;base64,' + png],
      ['data:image/png;base64,/9j/4AAQSkZJRgABAQ', null], // a JPEG labelled PNG
      ['data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ', null],
      ['data:image/webp;base64,UklGRiQAAABXRUJQVlA4', null],
      ['data:image/png,%89PNG%0D%0A', null],
      ['blob:http://x/1', null],
      ['', null],
    ];
    for (const [url, want] of cases) assert.equal(pngDataURL(url), want, url);
  });

  test('an exact-size PNG is stored byte for byte; any other format is encoded as PNG', async () => {
    const tex = { w: 4, h: 4, kind: 'texture', path: 't.png' };
    const image = solid(4, 4, [1, 2, 3, 255]);
    const raw = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAAE';
    let { res, encoded } = await run({ tex, image, raw });
    assert.equal(res.data, raw);
    assert.equal(encoded.length, 0, 'no re-encoding of an image that fits');
    assert.equal(res.image, image);
    ({ res, encoded } = await run({ tex, image, raw: 'data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ' }));
    assert.equal(res.data, 'encoded:4x4');
    assert.equal(encoded[0], image);
    // Kept at its own resolution: the same rule.
    ({ res } = await run({ tex, image: solid(8, 8, [0, 0, 0, 255]), raw: 'data:image/webp;base64,UklGRiQAAABXRUJQ', uv: true }));
    assert.equal(res.data, 'encoded:8x8');
    assert.deepEqual(res.canFit, ['scale']);
  });
});

describe('whole texture', () => {
  test('a 64×32 skin on a loose 64×64 skin texture converts; with pad it sits top-left', { skip: noCorpus }, async () => {
    const tex = { w: 64, h: 64, kind: 'skin', path: 'a/loose.png' };
    const image = readPNG(join(SKINS, 'hacksore_64x32.png'));
    let { res } = await run({ tex, image });
    assert.equal(res.mode, 'whole');
    assert.deepEqual([res.w, res.h], [64, 64]);
    assert.deepEqual(res.notes, [NOTE_LEGACY]);
    assert.deepEqual(res.canFit, []);
    assert.deepEqual(px(res.image, 20, 52), px(image, 4 + 3 - 0, 20), 'left leg front mirrored from the right leg');
    ({ res } = await run({ tex, image, opts: { fit: 'pad' } }));
    assert.deepEqual(res.warns, ['Image was 64×32; placed top-left and cropped/padded to 64×64']);
    assert.deepEqual(res.canFit, ['stretch']);
    assert.deepEqual(px(res.image, 10, 10), px(image, 10, 10));
    assert.equal(px(res.image, 20, 52)[3], 0, 'the lower half stays empty');
  });

  test('an HD image on a face-by-face model without body parts stays HD until scaled', async () => {
    const tex = { w: 64, h: 64, kind: 'texture', path: 'a/crate.png' };
    const image = solid(128, 128, [200, 10, 10, 255]);
    const raw = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAIAAAACA';
    let { res } = await run({ tex, image, raw, model: crateModel(), uv: true });
    assert.equal(res.mode, 'whole');
    assert.equal(res.how, 'none');
    assert.equal(res.data, raw);
    assert.deepEqual([res.w, res.h], [128, 128]);
    assert.deepEqual(res.notes, ["HD texture 128×128 kept — this mod's models use UV coordinates, so it renders at full detail"]);
    assert.deepEqual(res.canFit, ['scale']);
    assert.deepEqual(res.warns, [], 'skin-like but no body part: no hint');
    ({ res } = await run({ tex, image, raw, model: crateModel(), uv: true, opts: { fit: 'scale', mode: 'whole' } }));
    assert.deepEqual([res.w, res.h], [64, 64]);
    assert.equal(res.data, 'encoded:64x64');
    assert.deepEqual(res.notes, ['Resized 128×128 → 64×64']);
    ({ res } = await run({ tex, image: solid(32, 32, [1, 1, 1, 255]), model: crateModel(), uv: true }));
    assert.deepEqual(res.notes, ['Image 32×32 kept at its own resolution (it covers the whole 64×64 texture)']);
  });

  test('an image of another shape is stretched, offering pad, and padded, offering stretch', async () => {
    const tex = { w: 64, h: 64, kind: 'texture', path: 'a/x.png' };
    const image = solid(100, 60, [0, 255, 0, 255]);
    let { res } = await run({ tex, image });
    assert.deepEqual(res.warns, ['Image was 100×60 but this texture is 64×64 — it was stretched over the WHOLE texture']);
    assert.deepEqual(res.canFit, ['pad']);
    assert.deepEqual(px(res.image, 63, 63), [0, 255, 0, 255]);
    ({ res } = await run({ tex, image, opts: 'pad' }));
    assert.deepEqual(res.canFit, ['stretch']);
    assert.equal(px(res.image, 10, 63)[3], 0);
  });

  test('a mode that needs a model or a block falls back to whole', async () => {
    const tex = { w: 64, h: 64, kind: 'texture', path: 'a/x.png' };
    for (const mode of ['skin', 'parts', 'stitched']) {
      const { res } = await run({ tex, image: solid(64, 64, [1, 1, 1, 255]), opts: { mode } });
      assert.equal(res.mode, 'whole', mode);
    }
  });
});

// A model of named boxes (bone, min, max), every face painted with the whole
// texture: enough for the mapper to guess parts from names.
function boxModel(id, boxes) {
  const q = [];
  const bones = [...new Set(boxes.map((b) => b[0]))];
  for (const [bone, [x0, y0, z0], [x1, y1, z1]] of boxes) {
    const faces = [
      [[x1, y1, z0], [x0, y1, z0], [x0, y0, z0], [x1, y0, z0], [0, 0, -1]],
      [[x0, y1, z1], [x1, y1, z1], [x1, y0, z1], [x0, y0, z1], [0, 0, 1]],
      [[x1, y1, z1], [x1, y1, z0], [x1, y0, z0], [x1, y0, z1], [1, 0, 0]],
      [[x0, y1, z0], [x0, y1, z1], [x0, y0, z1], [x0, y0, z0], [-1, 0, 0]],
      [[x1, y1, z1], [x0, y1, z1], [x0, y1, z0], [x1, y1, z0], [0, 1, 0]],
      [[x1, y0, z1], [x0, y0, z1], [x0, y0, z0], [x1, y0, z0], [0, -1, 0]],
    ];
    for (const [a, b, c, d, n] of faces) {
      q.push(bones.indexOf(bone));
      [a, b, c, d].forEach((p, i) => q.push(...p, [0, 1, 1, 0][i], [0, 0, 1, 1][i]));
      q.push(...n);
    }
  }
  return { id, slot: 0, doc: { tex: [id + '.png'], bones: bones.map((n) => ({ n })), quads: { 0: q } } };
}

describe('animated textures keep their frame layout', () => {
  // A strip of four 16×16 frames, as a stove's flames are drawn.
  const tex = { w: 16, h: 64, kind: 'texture', path: 'assets/m/textures/block/stove_on.png',
    animation: { frameWidth: 16, frameHeight: 16, frames: [{ index: 0, time: 8 }], frametime: 8, interpolate: true } };

  test('a whole strip is taken as it is', async () => {
    const image = solid(16, 64, [1, 2, 3, 255]);
    const raw = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAABA';
    const { res } = await run({ tex, image, raw });
    assert.equal(res.data, raw);
    assert.deepEqual([res.w, res.h], [16, 64]);
    assert.deepEqual(res.notes, []);
  });

  test('one frame is copied into every frame', async () => {
    const frame = solid(16, 16, [0, 0, 0, 0]);
    fillRect(frame, 3, 5, 1, 1, [250, 120, 0, 255]);
    const { res, encoded } = await run({ tex, image: frame });
    assert.deepEqual([res.w, res.h], [16, 64]);
    assert.deepEqual(res.notes, [noteEveryFrame(4, 16, 16)]);
    for (let f = 0; f < 4; f++) {
      assert.deepEqual(px(res.image, 3, 5 + 16 * f), [250, 120, 0, 255], `frame ${f}`);
      assert.equal(px(res.image, 4, 5 + 16 * f)[3], 0, `frame ${f} elsewhere clear`);
    }
    assert.equal(encoded.at(-1).height, 64, 'what is stored is the whole strip');
  });

  test('frames side by side and frames not square', () => {
    const wide = { w: 48, h: 16, animation: { frameWidth: 16, frameHeight: 16 } };
    const frame = solid(16, 16, [9, 9, 9, 255]);
    const { image, note } = fitAnimation(wide, frame);
    assert.deepEqual([image.width, image.height], [48, 16]);
    assert.deepEqual(px(image, 40, 8), [9, 9, 9, 255]);
    assert.equal(note, noteEveryFrame(3, 16, 16));
    const flat = { w: 32, h: 32, animation: { frameWidth: 32, frameHeight: 8 } };
    assert.equal(fitAnimation(flat, solid(32, 8, [1, 1, 1, 255])).image.height, 32);
  });

  test('any other size is refused, naming both, and nothing is stored', async () => {
    await assert.rejects(run({ tex, image: solid(32, 32, [1, 1, 1, 255]) }), {
      message: 'This texture is an animation of 4 frames of 16×16 (a 16×64 strip): an image of 32×32 is neither one frame nor the whole strip',
    });
  });

  test('a texture that is not animated is left to the other rules', () => {
    const image = solid(8, 8, [1, 1, 1, 255]);
    assert.equal(fitAnimation({ w: 16, h: 16 }, image).image, image);
    assert.equal(fitAnimation({ w: 16, h: 16, animation: { frameWidth: 0 } }, image).image, image);
  });
});

describe('which models get the player-skin mode by themselves', () => {
  const head = ['head', [-4, 24, -4], [4, 32, 4]];
  const body = ['body', [-4, 12, -2], [4, 24, 2]];
  const rarm = ['right_arm', [4, 12, -2], [8, 24, 2]];
  const larm = ['left_arm', [-8, 12, -2], [-4, 24, 2]];
  const rleg = ['right_leg', [0, 0, -2], [4, 12, 2]];
  const lleg = ['left_leg', [-4, 0, -2], [0, 12, 2]];
  const cases = [
    // [what, boxes, mode]
    ['a flying creature: head, body, wings, tail', [head, body, ['wing_left', [-20, 20, 0], [-4, 21, 8]],
      ['wing_right', [4, 20, 0], [20, 21, 8]], ['tail', [-1, 14, 2], [1, 16, 14]]], 'whole'],
    ['a head on a body', [head, body], 'whole'],
    ['a ghost without legs', [head, body, rarm, larm], 'whole'],
    ['one arm short', [head, body, rarm, rleg, lleg], 'whole'],
    ['player-shaped', [head, body, rarm, larm, rleg, lleg], 'skin'],
  ];
  for (const [what, boxes, want] of cases) {
    test(what, async () => {
      const model = boxModel('creature', boxes);
      const image = solid(64, 64, [200, 10, 10, 255]);
      // A texture of its own layout (no two pixels alike), so a same-size image
      // is not taken whole for being in the player layout already.
      const texture = newRaster(64, 64);
      for (let i = 0; i < 64 * 64; i++) texture.data.set([i & 255, i >> 8, 77, 255], i * 4);
      const { res } = await run({ tex: { w: 64, h: 64, kind: 'texture', path: 'a/creature.png' }, image, model, texture });
      assert.equal(res.mode, want);
      if (want === 'whole') {
        // The whole image is the new texture.
        assert.deepEqual(res.image.data, image.data);
        assert.deepEqual(res.notes.filter((n) => n.startsWith('Player skin')), []);
      }
    });
  }
});

// A real geometry from the corpus as the painting model; `rename` gives its
// bones other names, as mods call a quadruped's front legs arms.
function geoModel(file, { key = null, rename = {} } = {}) {
  let geo = JSON.parse(readFileSync(join(corpus, file), 'utf8'));
  if (key) geo = geo[key];
  const bones = geo['minecraft:geometry'] ? geo['minecraft:geometry'][0].bones : geo.bones;
  for (const b of bones) {
    if (Object.hasOwn(rename, b.name)) b.name = rename[b.name];
    if (Object.hasOwn(rename, b.parent)) b.parent = rename[b.parent];
  }
  return { id: 'm', slot: 0, doc: geoToQon(geo, 't.png') };
}

// The same texture in other colours: every pixel's colour turned, alpha kept.
function recolour(r) {
  const out = copy(r);
  for (let i = 0; i < out.data.length; i += 4) out.data.set([out.data[i + 2], out.data[i], out.data[i + 1] ^ 0x55], i);
  return out;
}

// A repaint: a recolour whose opaque pixels are partly painted over, a few
// of them made transparent and a few transparent ones filled.
function repaint(r) {
  const out = recolour(r);
  let cleared = 0, filled = 0;
  for (let p = 0; p < out.width * out.height; p++) {
    const a = out.data[p * 4 + 3];
    if (p % 5 === 0 && a > 0) out.data.set([250, 250, 0, a], p * 4);
    if (p % 97 === 0 && a > 0 && cleared++ < 20) out.data[p * 4 + 3] = 0;
    if (p % 89 === 0 && a === 0 && filled++ < 20) out.data[p * 4 + 3] = 255;
  }
  return out;
}

describe('real shapes and images: which take a skin by parts', { skip: noCorpus }, () => {
  const ENTITY = 'geo/bedrock-samples/textures/entity/';
  const GECKO = 'mods/geckolib-neoforge-1.20.4/resources/assets/geckolib/geo/entity/';
  const player = () => geoModel('geo/bedrock-samples/models/entity/humanoid.custom.geo.json');
  const zombie = () => geoModel('geo/bedrock-samples/models/mobs.json', { key: 'geometry.humanoid' });
  const skin = () => readPNG(join(SKINS, '1_8_texturemap_redux_64x64.png'));
  // A texture of a layout of its own, with transparent pixels.
  const stand = () => readPNG(join(corpus, ENTITY + 'armor_stand.png'));
  const zombieTex = () => readPNG(join(corpus, ENTITY + 'zombie/zombie.png'));
  const hd = (r) => scaleNearestPx(r, r.width * 2, r.height * 2);
  const cases = [
    // [what, model, texture, image, mode]
    ['a player with a skin onto another layout', player, stand, skin, 'skin'],
    ['a hunched biped that stands as a player at rest', () => geoModel(GECKO + 'gremlin.geo.json'), stand, skin, 'skin'],
    ['four legs under a body, named as a player\'s limbs',
      () => geoModel('geo/bedrock-samples/models/mobs.json', {
        key: 'geometry.quadruped', rename: { leg0: 'rightLeg', leg1: 'leftLeg', leg2: 'rightArm', leg3: 'leftArm' },
      }), stand, skin, 'whole'],
    ['four legs under an upright body, the front ones named arms',
      () => geoModel(GECKO + 'creeper.geo.json', {
        rename: { leg5: 'rightArm', leg6: 'leftArm', leg8: 'rightLeg', leg7: 'leftLeg' },
      }), stand, skin, 'whole'],
    ['a recoloured zombie texture', zombie, zombieTex, () => recolour(zombieTex()), 'whole'],
    ['a recoloured HD zombie texture, 128×64', zombie, () => hd(zombieTex()), () => recolour(hd(zombieTex())), 'whole'],
    ['a repainted zombie texture', zombie, zombieTex, () => repaint(zombieTex()), 'whole'],
    ['a recoloured player texture', player, stand, () => recolour(stand()), 'whole'],
  ];
  for (const [what, model, texture, image, want] of cases) {
    test(what, async () => {
      const tex = texture(), img = image();
      const { res } = await run({ tex: { w: tex.width, h: tex.height, kind: 'texture', path: 'a/t.png' }, image: img, model: model(), texture: tex });
      assert.equal(res.mode, want);
      if (want === 'whole') {
        // The image is the new texture as it is: nothing painted or converted.
        assert.deepEqual(res.image.data, img.data);
        assert.deepEqual(res.notes, []);
      }
    });
  }
});

describe('player skins on models', { skip: noCorpus }, () => {
  const steve = () => readPNG(join(corpus, 'geo/bedrock-samples/textures/entity/steve.png'));
  const slim = () => readPNG(join(SKINS, 'skin-1.8-slim-no_hd.png'));
  const classic = () => readPNG(join(SKINS, '1_8_texturemap_redux_64x64.png'));

  test('a texture already in the vanilla layout takes a same-size skin whole', async () => {
    const model = humanoid();
    const tex = { w: 64, h: 64, kind: 'skin', path: 'a/steve.png' };
    const raw = pngURL(join(SKINS, '1_8_texturemap_redux_64x64.png'));
    const { res } = await run({ tex, image: classic(), raw, model, texture: steve() });
    assert.equal(res.how, 'names');
    assert.equal(res.mode, 'whole');
    assert.equal(res.data, raw);
  });

  test('a texture with its own layout is painted part by part, props kept', async () => {
    const model = humanoid();
    // The same model on a texture whose layout is not the skin's: a sheet of
    // one colour, so standard-layout fails and every kept pixel is visible.
    const texture = solid(64, 64, [9, 9, 9, 255]);
    const tex = { w: 64, h: 64, kind: 'skin', path: 'a/odd.png' };
    const { map } = guessMapping(model.doc, 0);
    const { res } = await run({ tex, image: slim(), model, texture });
    assert.equal(res.mode, 'skin');
    assert.deepEqual(res.notes, [
      `Player skin painted onto the ${partNames(map).join(', ')} — every other part of this 64×64 texture was kept (slim arms detected)`,
    ]);
    assert.equal(res.data, 'encoded:64x64');
    assert.ok(partNames(map).includes('head'));
    // The skin's face pixel lands on the head's front.
    assert.deepEqual(px(res.image, 12, 12), px(slim(), 12, 12));
    assert.deepEqual(px(res.image, 1, 1), [9, 9, 9, 255], 'outside every painted face');
    assert.deepEqual(res.bones.map((b) => b.name), [...new Set(slotQuads(model.doc, 0).map((q) => q.bone))]);
  });

  test('an HD old-layout skin is painted at the texture\'s resolution, not cut down to 64×64', async () => {
    // 512×256, eight pixels per layout pixel; the face is a checker of 2×2
    // blocks, finer than one layout pixel.
    const skin = solid(512, 256, [90, 90, 90, 255]);
    for (let y = 64; y < 128; y++) {
      for (let x = 64; x < 128; x++) skin.data.set((x >> 1) % 2 === (y >> 1) % 2 ? [250, 0, 0, 255] : [0, 0, 250, 255], (y * 512 + x) * 4);
    }
    const texture = solid(256, 256, [9, 9, 9, 255]);
    const { res } = await run({
      tex: { w: 256, h: 256, kind: 'texture', path: 'a/big.png' }, image: skin, model: humanoid(), texture, opts: { mode: 'skin' },
    });
    assert.deepEqual(res.notes.slice(0, 1), [NOTE_LEGACY]);
    assert.equal(res.w, 256);
    // The head's front is at 32–63 of the 256-pixel texture: each texture
    // pixel reads its own block, so neighbours alternate.
    for (let y = 33; y < 63; y++) {
      for (let x = 33; x < 63; x++) {
        const want = x % 2 === y % 2 ? [250, 0, 0, 255] : [0, 0, 250, 255];
        assert.deepEqual(px(res.image, x, y), want, `${x},${y}`);
      }
    }
  });

  test('with no part mapped nothing is painted and the warning says so', async () => {
    const model = humanoid();
    const texture = solid(64, 64, [9, 9, 9, 255]);
    const none = Object.fromEntries(slotQuads(model.doc, 0).map((q) => [q.bone, null]));
    const { res } = await run({
      tex: { w: 64, h: 64, kind: 'skin', path: 'a/odd.png' }, image: classic(), model, texture, opts: { mode: 'skin', map: none },
    });
    assert.deepEqual(res.warns, [WARN_NO_PARTS]);
    assert.equal(res.how, 'saved');
    assert.deepEqual(res.image.data, texture.data);
  });

  test('a remembered mapping is used before a guess', async () => {
    const model = humanoid();
    const saved = { Head: null };
    const { res } = await run({
      tex: { w: 64, h: 64, kind: 'skin', path: 'a/odd.png' }, image: classic(), model, savedMap: saved,
      texture: solid(64, 64, [9, 9, 9, 255]),
    });
    assert.equal(res.how, 'saved');
    assert.equal(res.map, saved);
    assert.equal(res.mode, 'whole', 'no part mapped: whole');
  });

  test('chosen parts copy only the ticked bones at the same coordinates', async () => {
    const model = humanoid();
    const texture = solid(64, 64, [9, 9, 9, 255]);
    const tex = { w: 64, h: 64, kind: 'skin', path: 'a/odd.png' };
    const image = solid(32, 32, [250, 0, 0, 255]);
    const headBone = slotQuads(model.doc, 0).find((q) => /head/i.test(q.bone)).bone;
    let { res } = await run({ tex, image, model, texture, opts: { mode: 'parts', sel: { [headBone]: true } } });
    assert.deepEqual(res.notes, ['Image 32×32 was resized to 64×64 to line up with the texture', 'Copied only 1 chosen part from your image — the rest of the texture was kept']);
    assert.deepEqual(px(res.image, 12, 12), [250, 0, 0, 255], 'head front');
    assert.deepEqual(px(res.image, 22, 24), [9, 9, 9, 255], 'body front kept');
    ({ res } = await run({ tex, image: solid(64, 32, [250, 0, 0, 255]), model, texture, opts: { mode: 'parts', sel: {} } }));
    assert.deepEqual(res.warns, ['Image 64×32 was resized to 64×64 to line up with the texture', WARN_NONE_TICKED]);
    // Without a selection the mapped bones are ticked.
    ({ res } = await run({ tex, image: solid(64, 64, [250, 0, 0, 255]), model, texture, opts: { mode: 'parts' } }));
    const k = Object.values(res.sel).filter(Boolean).length;
    assert.ok(k >= 6);
    assert.deepEqual(res.notes, [`Copied only ${k} chosen parts from your image — the rest of the texture was kept`]);
  });

  test('the hints of the whole mode: a skin on a model, a slim skin', async () => {
    const model = humanoid();
    const big = scaleNearestPx(classic(), 128, 128);
    let { res } = await run({ tex: { w: 64, h: 64, kind: 'skin', path: 'a/hero.png' }, image: big, model, texture: steve(), opts: { mode: 'whole' }, uv: true });
    assert.deepEqual(res.warns, [WARN_LOOKS_SKIN]);
    ({ res } = await run({ tex: { w: 64, h: 64, kind: 'skin', path: 'a/hero.png' }, image: slim() }));
    assert.deepEqual(res.warns, [WARN_SLIM]);
    ({ res } = await run({ tex: { w: 64, h: 64, kind: 'skin', path: 'a/hero_slim.png' }, image: slim() }));
    assert.deepEqual(res.warns, []);
  });

  test('a skin stitched into a sheet is replaced block only', async () => {
    const sheet = solid(128, 128, [0, 0, 0, 0]);
    fillRect(sheet, 0, 70, 40, 40, [5, 6, 7, 255]);
    blit(sheet, steve(), { dx: 64, dy: 0 });
    const before = copy(sheet);
    const block = { x: 64, y: 0, s: 1, score: 2 };
    const skin = classic();
    const { res } = await run({
      tex: { w: 128, h: 128, kind: 'texture', path: 'a/sheet.png' }, image: skin, texture: sheet, block, model: humanoid(),
    });
    assert.equal(res.mode, 'stitched');
    assert.deepEqual(res.stitch, block);
    assert.deepEqual(res.notes, ['Found the player skin stitched into this 128×128 texture (at 64,0) and replaced just that block — everything that uses it (hands, arms, legs…) gets the new skin, the rest of the texture is kept']);
    assert.deepEqual(px(res.image, 64 + 12, 12), px(skin, 12, 12));
    assert.deepEqual(px(res.image, 64 + 2, 2), px(before, 64 + 2, 2), 'an empty area of the layout stays');
    assert.deepEqual(px(res.image, 10, 80), [5, 6, 7, 255]);
    // A legacy skin converts first; any other shape is squashed.
    const old = readPNG(join(SKINS, 'hacksore_64x32.png'));
    let r = await run({ tex: { w: 128, h: 128, kind: 'texture', path: 'a/sheet.png' }, image: old, texture: sheet, block });
    assert.deepEqual(r.res.notes[0], NOTE_LEGACY);
    r = await run({ tex: { w: 128, h: 128, kind: 'texture', path: 'a/sheet.png' }, image: solid(50, 70, [1, 1, 1, 255]), texture: sheet, block, opts: { mode: 'stitched' } });
    assert.deepEqual(r.res.warns, ['Image was 50×70 — squashed to 64×64 first']);
  });
});
