// The Recolour panel in the studio page against the real engine: a mod jar
// holding a GeckoLib model from the corpus with a texture made here (hidden
// colours under fully transparent pixels, half-transparent ones), the
// sliders over the ticked parts, a palette swap over two selected textures,
// and the saved jar's pixels checked against the maths done here.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CORPUS, startEngine } from './engine.js';
import { inPage, studioSuite, waitUntil, waitDialog, press, zip, entryOf, screenshot } from './helpers.js';
import { decodePNG } from '../web/test/png.js';
import { geoToQon } from '../web/geo.js';
import { protectMask } from '../web/skinmap.js';
import { recolourPx, swapPx } from '../web/pixels.js';
import { pngBytesPx } from '../web/imgtools.js';

const GECKO = join(CORPUS, 'geo/geckolib-1.16/assets/geckolib3');
const geoBytes = readFileSync(join(GECKO, 'geo/extendedrendererentity.geo.json'));
const doc = geoToQon(JSON.parse(geoBytes.toString('utf8')), 'hero.png');

const HERO_GEO = 'assets/demo/geo/hero.geo.json';
const HERO = 'assets/demo/textures/entity/hero.png';
const VILLAIN_GEO = 'assets/demo/geo/villain.geo.json';
const VILLAIN = 'assets/demo/textures/entity/villain.png';
const FABRIC = ['fabric.mod.json', Buffer.from('{"schemaVersion":1,"id":"demo","version":"1.0.0","name":"Demo Mod"}')];

// A 64×64 texture in a few flat colours with shades, every seventh pixel
// fully transparent over a colour of its own, every eleventh half
// transparent: a canvas in between would lose or round those. An opaque one
// shows no layout, so only the mode asked for keeps it a whole texture (a
// player-shaped model would otherwise take it as a skin).
const RED = [200, 40, 40], DARK_RED = [160, 30, 30], GREEN = [40, 160, 60];
function texture(seed, opaque = false) {
  const data = new Uint8ClampedArray(64 * 64 * 4);
  for (let i = 0; i < 64 * 64; i++) {
    const x = i % 64, y = Math.floor(i / 64);
    const rgb = (x + y + seed) % 3 === 0 ? DARK_RED : (x * y + seed) % 5 === 0 ? GREEN : RED;
    const a = opaque ? 255 : i % 7 === 0 ? 0 : i % 11 === 0 ? 128 : 255;
    data.set(a === 0 ? [(i * 37) & 255, (i * 91) & 255, (i * 13 + seed) & 255, 0] : [...rgb, a], i * 4);
  }
  return { width: 64, height: 64, data };
}
const heroRaster = texture(0), villainRaster = texture(1, true);
const heroBytes = Buffer.from(pngBytesPx(heroRaster));
const villainBytes = Buffer.from(pngBytesPx(villainRaster));

let work = null, saved = null;
const suite = studioSuite({
  work: 'pelterra-recolour-',
  engine: false,
  setup: async (ctx) => {
    work = ctx.work;
    ctx.jarPath = join(work, 'demo.jar');
    writeFileSync(ctx.jarPath, zip([FABRIC, [HERO_GEO, geoBytes], [HERO, heroBytes], [VILLAIN_GEO, geoBytes], [VILLAIN, villainBytes]]));
    saved = join(work, 'demo-new.jar');
    ctx.engine = await startEngine({ dialogs: [{ ok: true, path: saved }] });
  },
});

async function openDemo() {
  const page = await suite.page({ viewport: { width: 1600, height: 1500 } });
  await inPage(page, (m, path) => m.input.openPath(path), suite.jarPath);
  await page.waitForFunction(() => document.getElementById('modName').textContent === 'Demo Mod');
  return page;
}

const stateOf = (page) => inPage(page, (m) => ({
  edits: Object.fromEntries(Object.entries(m.state.S.edits).map(([p, e]) => [p, { data: e.data, mode: e.mode, name: e.name }])),
  hist: m.state.S.hist.length,
}));
const pixelsOf = (url) => decodePNG(Buffer.from(url.split(',')[1], 'base64'));

// Selects the model subject showing `path` and opens its Recolour panel.
async function openPanel(page, path) {
  await inPage(page, (m, p) => {
    const s = m.state.S.subjects.find((x) => x.type === 'model' && x.slots.includes(p));
    m.hooks.select(s.key);
  }, path);
  const slot = `.slot[data-path="${path}"]`;
  await page.waitForSelector(slot);
  await page.click(`${slot} .card.new .cbtns button:text-is("Recolour")`);
  await page.waitForSelector(`${slot} .recolour .rcparts .chip`);
  return `${slot} .recolour`;
}

// Moves a slider as a drag does: input events, then the release.
const drag = (page, panel, key, values) => page.$eval(`${panel} input[data-key="${key}"]`, (el, vs) => {
  for (const v of vs) {
    el.value = String(v);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  }
}, values);
const release = (page, panel, key) => page.$eval(`${panel} input[data-key="${key}"]`,
  (el) => el.dispatchEvent(new Event('change', { bubbles: true })));

// Every pixel of `got` against the expected raster, named at the first miss.
function samePixels(got, want, what) {
  assert.deepEqual([got.width, got.height], [want.width, want.height]);
  for (let i = 0; i < want.width * want.height; i++) {
    const a = [...got.data.subarray(i * 4, i * 4 + 4)], b = [...want.data.subarray(i * 4, i * 4 + 4)];
    if (a.join() !== b.join()) assert.fail(`${what}: pixel ${i % want.width},${Math.floor(i / want.width)} is ${a}, wanted ${b}`);
  }
}

const BONE = 'bipedHead';
const headMask = protectMask(doc, 0, (b) => b === BONE, 64, 64);

describe('recolour', () => {
  test('a recolour of the ticked parts changes only their pixels, previews live, is one undo step and saves byte for byte', async () => {
    const page = await openDemo();
    const panel = await openPanel(page, HERO);
    await page.click(`${panel} .rcparts .chip[data-bone="${BONE}"]`);
    await page.waitForSelector(`${panel} .rcwhere button[data-where="parts"].on`);
    assert.ok(headMask.some(Boolean), 'the head covers some texels');

    // Dragging shows the result on the card without storing anything.
    await drag(page, panel, 'hue', [30, 60, 120]);
    await page.waitForSelector(`.slot[data-path="${HERO}"] .card.new .view canvas.live`);
    assert.equal(await page.$eval(`${panel} input[data-key="hue"] + .rcval`, (el) => el.textContent), '+120°');
    assert.deepEqual((await stateOf(page)).edits, {}, 'nothing is stored while the slider moves');
    // The model's new side shows the preview too, given the raster itself.
    const newSide = () => inPage(page, (m) => {
      const map = m.state.S.viewer?.groups.new?.children[0]?.material.map;
      return map?.isDataTexture ? { width: map.image.width, height: map.image.height, data: [...map.image.data] } : null;
    });
    const hue120 = recolourPx(heroRaster, { hue: 120 }, headMask);
    const isHue120 = (r) => r && r.width === hue120.width && r.data.every((v, i) => v === hue120.data[i]);
    await waitUntil(async () => isHue120(await newSide()), 'the 3D new side to show the last step of the drag');

    await release(page, panel, 'hue');
    await waitUntil(async () => !!(await stateOf(page)).edits[HERO], 'the recolour to be stored');
    const st = await stateOf(page);
    assert.equal(st.hist, 1, 'one step of history');
    assert.equal(st.edits[HERO].mode, 'whole');
    const want = recolourPx(heroRaster, { hue: 120 }, headMask);
    samePixels(pixelsOf(st.edits[HERO].data), want, 'the stored recolour');
    let inside = 0;
    for (let i = 0; i < 64 * 64; i++) if (headMask[i] && heroRaster.data[i * 4 + 3] > 0) inside++;
    assert.ok(inside > 0 && want.data.some((v, i) => v !== heroRaster.data[i]), 'the head did change');
    await screenshot(page, 'recolour-parts');

    // "Reset sliders" brings the starting look back as one more step; undo
    // returns to the recolour.
    await page.click(`${panel} button[data-act="reset"]`);
    await waitUntil(async () => (await stateOf(page)).hist === 2, 'the reset to be stored');
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), heroRaster, 'the reset look');
    assert.equal(await page.$eval(`${panel} input[data-key="hue"]`, (el) => el.value), '0');
    await inPage(page, (m) => m.hooks.undo());
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), want, 'the recolour after undoing the reset');

    // Saved as a new jar: the PNG holds exactly those pixels, hidden colours included.
    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    await press(page, 'Save as new jar…');
    await waitDialog(page, 'SAVED!');
    await press(page, 'OK');
    samePixels(decodePNG(entryOf(saved, HERO)), want, 'the saved texture');
    samePixels(decodePNG(entryOf(saved, VILLAIN)), villainRaster, 'the untouched texture');

    // Undo takes the whole recolour back in one step.
    await inPage(page, (m) => m.hooks.undo());
    assert.deepEqual((await stateOf(page)).edits, {});
  });

  test('a palette swap across two selected textures is one step and carries the shades along', async () => {
    const page = await openDemo();
    const panel = await openPanel(page, HERO);
    await inPage(page, (m) => {
      const S = m.state.S;
      S.selectMode = true;
      for (const s of S.subjects) if (s.type === 'model') S.picked[s.model.id] = true;
      m.hooks.renderSubject();
    });
    await page.click(`${panel} .rcwhere button[data-where="picked"]`);
    await page.waitForSelector(`${panel} .rcwhere button[data-where="picked"].on`);
    assert.equal(await page.$eval(`${panel} button[data-where="picked"]`, (el) => el.textContent), 'Selected textures (2)');

    const swatches = await page.$$eval(`${panel} .swatch`, (els) => els.map((el) => el.dataset.colour));
    assert.ok(swatches.includes('#c82828'), `the red is in the palette: ${swatches}`);
    await page.click(`${panel} .swatch[data-colour="#c82828"]`);
    await page.waitForSelector(`${panel} .swatch.on[data-colour="#c82828"]`);
    await page.$eval(`${panel} input.rcto`, (el) => {
      el.value = '#2828c8';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await page.$eval(`${panel} input[data-key="tolerance"]`, (el) => {
      el.value = '50';
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await page.click(`${panel} button[data-act="swap"]`);
    await waitUntil(async () => Object.keys((await stateOf(page)).edits).length === 2, 'both textures to be swapped');
    const st = await stateOf(page);
    assert.equal(st.hist, 1, 'one step for both textures');
    for (const [path, raster] of [[HERO, heroRaster], [VILLAIN, villainRaster]]) {
      const want = swapPx(raster, { from: RED, to: [40, 40, 200], tolerance: 80 }).raster;
      const got = pixelsOf(st.edits[path].data);
      samePixels(got, want, path);
      // The darker shade moved with it: blue now, and still darker.
      const dark = [...got.data].findIndex((v, i) => i % 4 === 0 && raster.data[i + 3] === 255 &&
        raster.data[i] === DARK_RED[0] && raster.data[i + 1] === DARK_RED[1]);
      assert.ok(got.data[dark + 2] > got.data[dark] && got.data[dark + 2] < 200, `${path}: the dark red became a darker blue`);
    }
    await inPage(page, (m) => m.hooks.undo());
    assert.deepEqual((await stateOf(page)).edits, {});
  });

  test('an image copied onto ticked parts keeps every other byte of the texture, hidden colours included', async () => {
    const page = await openDemo();
    await inPage(page, (m, a) => m.hooks.setEdit(a.path, a.url, 'villain.png', { mode: 'parts', sel: { [a.bone]: true } }, true),
      { path: HERO, url: 'data:image/png;base64,' + villainBytes.toString('base64'), bone: BONE });
    await waitUntil(async () => !!(await stateOf(page)).edits[HERO], 'the parts to be copied');
    const got = pixelsOf((await stateOf(page)).edits[HERO].data);
    let copied = 0;
    for (let i = 0; i < 64 * 64; i++) {
      const a = [...got.data.subarray(i * 4, i * 4 + 4)], b = [...heroRaster.data.subarray(i * 4, i * 4 + 4)];
      if (a.join() === b.join()) continue;
      assert.ok(headMask[i], `pixel ${i % 64},${Math.floor(i / 64)} outside the head changed: ${a} from ${b}`);
      copied++;
    }
    assert.ok(copied > 0, 'the head was copied');
  });
});
