// The body-part mapper and the parts overlay in the studio page against the
// real engine: a mod jar holding a player-like GeckoLib model from the corpus,
// a player skin applied to it, parts reassigned in the panel, and the overlay
// drawn over the old texture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { CORPUS } from './engine.js';
import { inPage, screenshot, waitUntil } from './helpers.js';
import { demoModSuite } from './demo_mod.js';
import { decodePNG } from '../web/test/png.js';
import { geoToQon } from '../web/geo.js';
import { protectMask } from '../web/skinmap.js';

const GECKO = join(CORPUS, 'geo/geckolib-1.16/assets/geckolib3');
const GEO = 'assets/demo/geo/hero.geo.json';
const TEX = 'assets/demo/textures/entity/hero.png';

const geoBytes = readFileSync(join(GECKO, 'geo/extendedrendererentity.geo.json'));
const texBytes = readFileSync(join(GECKO, 'textures/entity/extendedrendererentity.png'));
const skinBytes = readFileSync(join(CORPUS, 'skins/skinview3d/1_8_texturemap_redux_64x64.png'));
const original = decodePNG(texBytes);
const skin = decodePNG(skinBytes);
const doc = geoToQon(JSON.parse(geoBytes.toString('utf8')), 'hero.png');

const suite = demoModSuite('pelterra-mapper-', [[GEO, geoBytes], [TEX, texBytes]]);

const editOf = (page) => inPage(page, (m, p) => JSON.parse(JSON.stringify(m.state.S.edits[p] || null)), TEX);
const pixelsOf = (edit) => decodePNG(Buffer.from(edit.data.split(',')[1], 'base64')).data;
const px = (data, w, x, y) => [...data.subarray((y * w + x) * 4, (y * w + x) * 4 + 4)];

// Waits until the edit satisfies `ok` (a re-application is asynchronous).
async function editWhen(page, ok, what) {
  let e = null;
  await waitUntil(async () => { e = await editOf(page); return !!e && ok(e); }, 'the edit to become ' + what);
  return e;
}

// An opaque texel of the bone that no bone of another part covers (texture
// patches are shared in this model), for reading the overlay where only the
// bone's own part draws. `map` is the mapping the overlay shows.
function texelOf(bone, map) {
  const alike = (b) => (map[b] ?? null) === (map[bone] ?? null);
  const mine = protectMask(doc, 0, (b) => b === bone, 64, 64);
  const others = protectMask(doc, 0, (b) => !alike(b), 64, 64);
  const i = mine.findIndex((v, k) => v && !others[k] && original.data[k * 4 + 3] === 255);
  assert.ok(i >= 0, 'no texel of its own for ' + bone);
  return [i % 64, Math.floor(i / 64)];
}

// The overlay canvas's pixel at the centre of a texel (the overlay is 256 wide).
const overlayAt = (page, [x, y]) => page.evaluate(([tx, ty]) => {
  const c = document.querySelector('.card.old .view canvas.parts');
  return [...c.getContext('2d').getImageData(tx * 4 + 2, ty * 4 + 2, 1, 1).data];
}, [x, y]);

const near = (got, want, what) => {
  assert.ok(got.every((v, i) => Math.abs(v - want[i]) <= 3), `${what}: ${got} vs ${want.map(Math.round)}`);
};

test('the mapper paints body parts, takes a changed part and the overlay shows the parts', async () => {
  // Tall enough to show the old card and the whole panel together.
  const page = await suite.openDemo({ viewport: { width: 1600, height: 1500 } });
  await page.waitForSelector(`.slot[data-path="${TEX}"]`);
  assert.equal(await page.$('.mapper'), null, 'no mapper before an edit');

  await inPage(page, (m, a) => m.hooks.setEdit(a.path, a.url, 'hero_skin.png'), {
    path: TEX, url: 'data:image/png;base64,' + skinBytes.toString('base64'),
  });
  // The model's texture is not laid out like a player skin, so the skin is
  // painted part by part.
  let edit = await editWhen(page, (e) => e.mode === 'skin', 'skin');
  await page.waitForSelector('.mapper .mrow');
  const panel = () => page.$eval('.mapper', (el) => ({
    heading: el.querySelector('h4').textContent,
    how: el.querySelector('.mhow')?.textContent ?? null,
    modes: [...el.querySelectorAll('.mmodes button')].map((b) => [b.textContent, b.getAttribute('aria-pressed')]),
    desc: el.querySelector('.mdesc').textContent,
    legend: [...el.querySelectorAll('.mlegend .lg')].map((l) => [l.textContent, l.querySelector('.sq').style.background]),
    rows: [...el.querySelectorAll('.mrow')].map((r) => ({
      bone: r.querySelector('.bn').textContent, faces: r.querySelector('.nf').textContent,
      part: r.querySelector('select')?.value ?? null, on: r.querySelector('.switch')?.getAttribute('aria-checked') ?? null,
    })),
    buttons: [...el.querySelectorAll('.mbtns button')].map((b) => b.textContent),
  }));
  let p = await panel();
  assert.equal(p.heading, 'HOW TO APPLY YOUR IMAGE');
  assert.equal(p.how, 'detected from bone names');
  assert.deepEqual(p.modes, [['WHOLE TEXTURE', 'false'], ['PLAYER SKIN → BODY PARTS', 'true'], ['ONLY CHOSEN PARTS', 'false']]);
  assert.ok(p.desc.startsWith('Your image is a normal Minecraft player skin.'));
  assert.deepEqual(p.legend, [
    ['Head', 'rgb(255, 216, 74)'], ['Body', 'rgb(92, 184, 58)'], ['Right arm', 'rgb(89, 227, 255)'],
    ['Left arm', 'rgb(61, 139, 255)'], ['Right leg', 'rgb(255, 122, 89)'], ['Left leg', 'rgb(255, 74, 210)'],
  ]);
  assert.equal(p.rows.length, 24);
  assert.deepEqual(p.rows.find((r) => r.bone === 'bipedHead'), { bone: 'bipedHead', faces: '12 faces', part: 'head', on: null });
  assert.deepEqual(p.rows.find((r) => r.bone === 'bipedCape'), { bone: 'bipedCape', faces: '6 faces', part: '', on: null });
  assert.deepEqual(p.buttons, ['Auto-detect', 'Keep all original']);
  const painted = pixelsOf(edit);

  // The head keeps its own pixels: nothing of its faces is written any more.
  const hist = (await inPage(page, (m) => m.state.S.hist.length));
  await page.selectOption('.mapper .mrow[data-bone="bipedHead"] select', '');
  edit = await editWhen(page, (e) => e.map.bipedHead === null, 'head kept');
  assert.equal(edit.how, 'saved');
  assert.equal(await inPage(page, (m) => m.state.S.hist.length), hist + 1, 'one history step');
  const saved = await inPage(page, (m) => ({ ...m.state.S.mapCache['hero#0'] }));
  assert.equal(saved.bipedHead, null);
  assert.equal(saved.bipedBody, 'body');
  assert.equal((await panel()).how, 'your saved choice');
  const headMask = protectMask(doc, 0, (b) => b === 'bipedHead', 64, 64);
  const kept = pixelsOf(edit);
  let headPixels = 0, wasPainted = 0;
  for (let i = 0; i < 64 * 64; i++) {
    if (!headMask[i]) continue;
    headPixels++;
    const x = i % 64, y = Math.floor(i / 64);
    assert.deepEqual(px(kept, 64, x, y), px(original.data, 64, x, y), `head texel ${x},${y}`);
    if (px(painted, 64, x, y).join() !== px(original.data, 64, x, y).join()) wasPainted++;
  }
  assert.ok(headPixels > 300 && wasPainted > 100, `${headPixels} head texels, ${wasPainted} had been painted`);
  // The rest is painted as before.
  const bodyMask = protectMask(doc, 0, (b) => b === 'bipedBody', 64, 64);
  let bodyPainted = 0;
  for (let i = 0; i < 64 * 64; i++) {
    if (!bodyMask[i] || headMask[i]) continue;
    assert.deepEqual(px(kept, 64, i % 64, i >> 6), px(painted, 64, i % 64, i >> 6));
    if (px(kept, 64, i % 64, i >> 6).join() !== px(original.data, 64, i % 64, i >> 6).join()) bodyPainted++;
  }
  assert.ok(bodyPainted > 100, `${bodyPainted} body texels painted`);

  // The cape, a prop, takes the body part: its faces now change too.
  await page.selectOption('.mapper .mrow[data-bone="bipedCape"] select', 'body');
  edit = await editWhen(page, (e) => e.map.bipedCape === 'body', 'cape painted');
  const capeMask = protectMask(doc, 0, (b) => b === 'bipedCape', 64, 64);
  const withCape = pixelsOf(edit);
  let capeChanged = 0;
  for (let i = 0; i < 64 * 64; i++) {
    if (capeMask[i] && px(withCape, 64, i % 64, i >> 6).join() !== px(kept, 64, i % 64, i >> 6).join()) capeChanged++;
  }
  assert.ok(capeChanged > 50, `${capeChanged} cape texels changed`);
  assert.equal(await page.$eval('.mapper .mrow[data-bone="bipedCape"] .sq', (e) => e.style.background), 'rgb(92, 184, 58)');

  // The parts overlay of the old card: darkened texture, parts lit and tinted.
  await page.click('.card.old .vsw .vbtn:has-text("Parts")');
  await page.waitForSelector('.card.old .view canvas.parts');
  const size = await page.$eval('.card.old .view canvas.parts', (c) => [c.width, c.height]);
  assert.deepEqual(size, [256, 256]);
  const tex = (xy) => px(original.data, 64, ...xy);
  const tint = (t, [r, g, b]) => {
    const a = 0x55 / 255;
    return [t[0] * (1 - a) + r * a, t[1] * (1 - a) + g * a, t[2] * (1 - a) + b * a, 255];
  };
  const shown = { ...edit.map };
  const body = texelOf('bipedBody', shown);
  near(await overlayAt(page, body), tint(tex(body), [0x5c, 0xb8, 0x3a]), 'body front');
  const cape = texelOf('bipedCape', shown);
  near(await overlayAt(page, cape), tint(tex(cape), [0x5c, 0xb8, 0x3a]), 'cape, now body');
  // The head keeps its pixels, so it is not outlined: darkened like the rest.
  const head = texelOf('bipedHead', shown);
  const dark = (t) => [t[0] * 0.55, t[1] * 0.55, t[2] * 0.55, 255];
  near(await overlayAt(page, head), dark(tex(head)), 'kept head');
  const leg = texelOf('bipedLegRight', shown);
  near(await overlayAt(page, leg), tint(tex(leg), [0xff, 0x7a, 0x59]), 'right leg');

  // Hovering a row highlights that bone in white.
  await page.hover('.mapper .mrow[data-bone="bipedHead"]');
  const lit = (t) => [t[0] * 0.55 + 255 * 0.45, t[1] * 0.55 + 255 * 0.45, t[2] * 0.55 + 255 * 0.45, 255];
  await page.waitForFunction(([x, y]) => {
    const c = document.querySelector('.card.old .view canvas.parts');
    return c && c.getContext('2d').getImageData(x * 4 + 2, y * 4 + 2, 1, 1).data[0] > 120;
  }, head);
  near(await overlayAt(page, head), lit(tex(head)), 'highlighted head');
  await page.mouse.move(5, 5);
  await page.waitForFunction(([x, y]) => {
    const c = document.querySelector('.card.old .view canvas.parts');
    return c && c.getContext('2d').getImageData(x * 4 + 2, y * 4 + 2, 1, 1).data[0] < 120;
  }, head);
  near(await overlayAt(page, head), dark(tex(head)), 'head after the hover');
  await page.hover('.mapper .mrow[data-bone="bipedCape"]');
  await page.$eval('.slot', (el) => el.scrollIntoView({ block: 'start' }));
  await screenshot(page, 'mapper-skin-mode');
  await page.mouse.move(5, 5);

  // Auto-detect forgets the choice and guesses afresh.
  await page.click('.mapper .mbtns button:has-text("Auto-detect")');
  edit = await editWhen(page, (e) => e.map.bipedHead === 'head' && e.map.bipedCape === null, 'guessed again');
  assert.equal(edit.how, 'names');
  assert.equal(await inPage(page, (m) => m.state.S.mapCache['hero#0'].bipedHead), 'head');

  // Only chosen parts: switches, flipping one bone's tick.
  await page.click('.mapper .mmodes button[data-mode="parts"]');
  edit = await editWhen(page, (e) => e.mode === 'parts' && e.sel, 'parts');
  p = await panel();
  assert.equal(p.how, null, 'no how in the parts mode');
  assert.deepEqual(p.buttons, ['Auto-detect']);
  assert.deepEqual(p.rows.find((r) => r.bone === 'bipedCape'), { bone: 'bipedCape', faces: '6 faces', part: null, on: 'false' });
  assert.equal(p.rows.find((r) => r.bone === 'bipedBody').on, 'true');
  await page.click('.mapper .mrow[data-bone="bipedCape"] .switch');
  edit = await editWhen(page, (e) => e.sel.bipedCape === true, 'cape ticked');
  assert.equal(edit.sel.bipedBody, true);
  assert.equal(await page.$eval('.mapper .mrow[data-bone="bipedCape"] .switch', (e) => e.getAttribute('aria-checked')), 'true');
  // In the overlay a ticked bone shows as body.
  await page.waitForFunction(([x, y]) => {
    const c = document.querySelector('.card.old .view canvas.parts');
    return c && c.getContext('2d').getImageData(x * 4 + 2, y * 4 + 2, 1, 1).data[1] > 0;
  }, leg);
  near(await overlayAt(page, leg), tint(tex(leg), [0x5c, 0xb8, 0x3a]), 'ticked leg');
  await page.$eval('.slot', (el) => el.scrollIntoView({ block: 'start' }));
  await screenshot(page, 'mapper-parts-mode');

  // The whole texture: no part list, the image replaces the sheet.
  await page.click('.mapper .mmodes button[data-mode="whole"]');
  edit = await editWhen(page, (e) => e.mode === 'whole', 'whole');
  p = await panel();
  assert.ok(p.desc.startsWith('Your image replaces the entire texture sheet'));
  assert.deepEqual([p.rows, p.buttons, p.legend], [[], [], []]);
  assert.deepEqual(pixelsOf(edit), skin.data);
  assert.deepEqual(page.errors, []);
  await page.close();
});
