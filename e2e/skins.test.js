// Player skins taken in by the real page: the image's pixels reach the
// texture as the file stores them, whatever colour chunks the PNG carries,
// and half-transparent pixels keep their colour.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32 } from 'node:zlib';
import { CORPUS } from './engine.js';
import { inPage, waitInPage } from './helpers.js';
import { demoModSuite } from './demo_mod.js';
import { png } from '../bench/gen_big_jar.js';
import { decodePNG } from '../web/test/png.js';
import { geoToQon } from '../web/geo.js';
import { guessMapping, protectMask } from '../web/skinmap.js';

const GECKO = join(CORPUS, 'geo/geckolib-1.16/assets/geckolib3');
const GEO = 'assets/demo/geo/hero.geo.json';
const TEX = 'assets/demo/textures/entity/hero.png';
const geoBytes = readFileSync(join(GECKO, 'geo/extendedrendererentity.geo.json'));
const texBytes = readFileSync(join(GECKO, 'textures/entity/extendedrendererentity.png'));
const doc = geoToQon(JSON.parse(geoBytes.toString('utf8')), 'hero.png');

const suite = demoModSuite('pelterra-skins-', [[GEO, geoBytes], [TEX, texBytes]]);

function chunk(type, body) {
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  out.write(type, 4, 'latin1');
  body.copy(out, 8);
  out.writeUInt32BE(crc32(body, crc32(Buffer.from(type, 'latin1'))) >>> 0, 8 + body.length);
  return out;
}

// The PNG with gAMA (gamma 1/1.8, as old Mac tools wrote) and cHRM (wide
// primaries) chunks put in after its header: a colour-managing decoder
// shifts every colour of it.
function withColourChunks(bytes) {
  const gama = Buffer.alloc(4);
  gama.writeUInt32BE(55556, 0);
  const chrm = Buffer.alloc(32);
  [31270, 32900, 73470, 26530, 11400, 82600, 15660, 1770].forEach((v, i) => chrm.writeUInt32BE(v, i * 4));
  const afterHeader = 8 + 12 + 13;
  return Buffer.concat([bytes.subarray(0, afterHeader), chunk('gAMA', gama), chunk('cHRM', chrm), bytes.subarray(afterHeader)]);
}

// A 64×64 skin of many colours: opaque everywhere but the second layer's
// rows (y 0–7 right half, and y 32–47), which are half transparent.
const skinPixel = (x, y) => {
  const half = (y < 8 && x >= 32) || (y >= 32 && y < 48);
  return [(x * 37 + y * 11) & 255, (x * 5 + y * 29 + 40) & 255, (x * 13 + y * 3 + 90) & 255, half ? 40 + ((x + y) % 160) : 255];
};
const skinBytes = withColourChunks(png(64, 64, (x, y, out, o) => out.set(skinPixel(x, y), o)));
const skinURL = 'data:image/png;base64,' + skinBytes.toString('base64');

test('an image is decoded for editing as stored: no colour conversion, no premultiplied alpha', async () => {
  const page = await suite.page();
  const got = await page.evaluate(async (url) => {
    const { decodePixels } = await import('/imgtools.js');
    const r = await decodePixels(url);
    return { width: r.width, height: r.height, data: [...r.data] };
  }, skinURL);
  assert.equal(got.width, 64);
  assert.equal(got.height, 64);
  let wrong = 0;
  const first = [];
  for (let y = 0; y < 64; y++) {
    for (let x = 0; x < 64; x++) {
      const have = got.data.slice((y * 64 + x) * 4, (y * 64 + x) * 4 + 4);
      if (have.join() !== skinPixel(x, y).join() && wrong++ < 3) first.push(`${x},${y}: ${have} vs ${skinPixel(x, y)}`);
    }
  }
  assert.equal(wrong, 0, first.join('; '));
  // What does not decode is refused with the page's text.
  const refused = await page.evaluate(async () => {
    const { decodePixels } = await import('/imgtools.js');
    return decodePixels('data:image/png;base64,AAAA').then(() => 'decoded', (e) => e.message);
  });
  assert.equal(refused, 'That file is not a readable image');
});

test('a skin with colour chunks is painted onto the model with its own pixels', async () => {
  const page = await suite.openDemo();
  await page.waitForSelector(`.slot[data-path="${TEX}"]`);
  await inPage(page, (m, a) => m.hooks.setEdit(a.path, a.url, 'hero_skin.png', { mode: 'skin' }), { path: TEX, url: skinURL });
  await waitInPage(page, (p) => import('/state.js').then((s) => !!s.S.edits[p]), TEX);
  const edit = await inPage(page, (m, p) => ({ ...m.state.S.edits[p] }), TEX);
  assert.equal(edit.mode, 'skin');
  const out = decodePNG(Buffer.from(edit.data.split(',')[1], 'base64'));
  // The head reads the skin one to one in this model, whose texture has the
  // skin's layout and size; its texels shared with a kept bone (the cape)
  // keep the texture's own. Opaque skin pixels must arrive unchanged.
  const { map } = guessMapping(doc, 0);
  assert.equal(map.bipedHead, 'head');
  const head = protectMask(doc, 0, (b) => b === 'bipedHead', 64, 64);
  const kept = protectMask(doc, 0, (b) => !map[b], 64, 64);
  let checked = 0;
  for (let i = 0; i < 64 * 64; i++) {
    const x = i % 64, y = Math.floor(i / 64);
    if (!head[i] || kept[i] || skinPixel(x, y)[3] !== 255) continue;
    checked++;
    assert.deepEqual([...out.data.subarray(i * 4, i * 4 + 4)], skinPixel(x, y), `head ${x},${y}`);
  }
  assert.ok(checked > 300, `${checked} head texels checked`);
  // Pixels the skin does not reach keep the texture's own, colour chunks or
  // not: the texture is read as stored too.
  const original = decodePNG(texBytes);
  let same = 0, all = 0;
  for (let i = 0; i < 64 * 64; i++) {
    if (!kept[i] || original.data[i * 4 + 3] !== 255) continue;
    all++;
    if (out.data.subarray(i * 4, i * 4 + 4).join() === original.data.subarray(i * 4, i * 4 + 4).join()) same++;
  }
  assert.ok(all > 0 && same === all, `${same} of ${all} kept texels unchanged`);
});
