// The Paint panel in the studio page against the real engine: a mod jar
// holding a one-face quad model made here (its face shows the whole 16×16
// texture, so the pixel under any point of it is known) and a texture with
// hidden colours under fully transparent pixels. A pencil stroke and a fill
// in the editor, their undo and redo, a stroke on the 3D model with and
// without Mirror, and the saved jar's pixels checked against the maths done
// here, byte for byte.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startEngine, CORPUS } from './engine.js';
import { inPage, studioSuite, waitUntil, waitDialog, press, zip, entryOf, screenshot } from './helpers.js';
import { decodePNG } from '../web/test/png.js';
import { floodFillPx, copyRaster } from '../web/pixels.js';
import { pngBytesPx } from '../web/imgtools.js';
import { fitView, stampLine, brushFootprint } from '../web/paintrules.js';
import { geoToQon } from '../web/geo.js';
import { qonMeshData, facingViewer } from '../web/meshdata.js';

const MODEL = 'assets/demo/qon/hero.json';
const HERO = 'assets/demo/textures/entity/hero.png';
const FABRIC = ['fabric.mod.json', Buffer.from('{"schemaVersion":1,"id":"demo","version":"1.0.0","name":"Demo Mod"}')];

// One square face, 16 units wide, standing on the floor and facing the
// camera; u runs left to right across it, v top to bottom, one texture pixel
// a unit. Quad models face −z with their right at +x and the preview turns
// them to face the camera, so the record is written turned back (x and z
// negated); every other number here is in the shown, turned space.
function record(bone, corners, normal = [0, 0, 1]) {
  const back = corners.map(([x, y, z, u, v]) => [-x, y, -z, u, v]);
  return [bone, ...back.flat(), -normal[0], normal[1], -normal[2]];
}
const doc = {
  tex: ['hero.png'],
  bones: [{ n: 'body' }],
  quads: { 0: record(0, [[-8, 16, 0, 0, 0], [8, 16, 0, 1, 0], [8, 0, 0, 1, 1], [-8, 0, 0, 0, 1]]) },
};
// The middle of texture pixel (x, y) on the face.
const pointOf = (x, y) => [-8 + x + 0.5, 16 - y - 0.5, 0];

// 16×16: grey, split by a black column at x = 8, its last row fully
// transparent over colours of its own, a few half-transparent pixels.
const GREY = [120, 120, 120, 255], BLACK = [0, 0, 0, 255];
function texture() {
  const data = new Uint8ClampedArray(16 * 16 * 4);
  for (let i = 0; i < 256; i++) {
    const x = i % 16, y = Math.floor(i / 16);
    let px = x === 8 ? BLACK : GREY;
    if (y === 15) px = [(i * 37) & 255, (i * 91) & 255, (i * 13) & 255, 0];
    else if (x === 14 && y % 3 === 0) px = [200, 100, 50, 128];
    data.set(px, i * 4);
  }
  return { width: 16, height: 16, data };
}
const heroRaster = texture();

// A 64×64 player skin no model paints (the preview draws the player figure
// for it): grey, its hat layer fully transparent over hidden colours but for
// one red pixel on the hat's front.
const SKIN = 'assets/demo/textures/entity/steve.png';
const HAT_PIXEL = [45, 10];
function skin() {
  const data = new Uint8ClampedArray(64 * 64 * 4);
  for (let i = 0; i < 64 * 64; i++) {
    const x = i % 64, y = Math.floor(i / 64);
    const hat = x >= 32 && y < 16;
    data.set(hat ? [(i * 7) & 255, 1, 2, 0] : GREY, i * 4);
  }
  data.set([255, 0, 0, 255], (HAT_PIXEL[1] * 64 + HAT_PIXEL[0]) * 4);
  return { width: 64, height: 64, data };
}
const skinRaster = skin();

// A block: a blockstate, its model (the game's cube with one texture on
// every side) and a grey 16×16 texture. Its north side faces the camera,
// u running left to right across it, v top to bottom.
const BOX = 'assets/demo/textures/block/box.png';
const BOX_FILES = [
  ['assets/demo/blockstates/box.json', Buffer.from('{"variants": {"": {"model": "demo:block/box"}}}')],
  ['assets/demo/models/block/box.json', Buffer.from('{"parent": "minecraft:block/cube_all", "textures": {"all": "demo:block/box"}}')],
  [BOX, Buffer.from(pngBytesPx({ width: 16, height: 16, data: new Uint8ClampedArray(16 * 16 * 4).map((_, i) => (i % 4 === 3 ? 255 : 90)) }))],
];
const boxPoint = (x, y) => [-8 + x + 0.5, 16 - y - 0.5, 8];

// A GeckoLib model from the corpus with an opaque 64×64 texture whose every
// pixel has a colour of its own.
const GEO = 'assets/demo/geo/golem.geo.json';
const GOLEM = 'assets/demo/textures/entity/golem.png';
const geoBytes = readFileSync(join(CORPUS, 'geo/geckolib-1.16/assets/geckolib3/geo/extendedrendererentity.geo.json'));
const golemRaster = { width: 64, height: 64, data: new Uint8ClampedArray(64 * 64 * 4) };
for (let i = 0; i < 64 * 64; i++) golemRaster.data.set([(i % 64) * 4, Math.floor(i / 64) * 4, 128, 255], i * 4);

// The slot and UV where a ray (model space, as the preview shows the model)
// first meets the model's triangles, worked out here without three.js.
function firstHit(meshes, origin, dir) {
  const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  let best = null;
  meshes.forEach((m, slot) => {
    const at = (k) => [m.position[k * 3], m.position[k * 3 + 1], m.position[k * 3 + 2]];
    for (let t = 0; t < m.index.length; t += 3) {
      const [a, b, c] = [m.index[t], m.index[t + 1], m.index[t + 2]];
      const e1 = sub(at(b), at(a)), e2 = sub(at(c), at(a));
      const p = cross(dir, e2);
      const det = dot(e1, p);
      if (Math.abs(det) < 1e-12) continue;
      const s0 = sub(origin, at(a));
      const u = dot(s0, p) / det;
      const q = cross(s0, e1);
      const v = dot(dir, q) / det;
      const dist = dot(e2, q) / det;
      if (u < 0 || v < 0 || u + v > 1 || dist <= 0 || (best && dist >= best.dist)) continue;
      const uv = [0, 1].map((k) => m.uv[a * 2 + k] * (1 - u - v) + m.uv[b * 2 + k] * u + m.uv[c * 2 + k] * v);
      best = { slot, dist, uv };
    }
  });
  return best;
}
// The middle of the head's front pixel (x, y) of its 8×8 square at (8, 8),
// on the figure, and of the hat's front pixel of its square at (40, 8): the
// hat is the head's box grown by half a unit on every side.
const headPoint = (x, y) => [-4 + (x - 8) + 0.5, 32 - (y - 8) - 0.5, 4];
const hatPoint = (x, y) => [-4.5 + (x - 40 + 0.5) * 1.125, 32.5 - (y - 8 + 0.5) * 1.125, 4.5];

let saved = null;
const suite = studioSuite({
  work: 'pelterra-paint-',
  engine: false,
  setup: async (ctx) => {
    ctx.jarPath = join(ctx.work, 'demo.jar');
    writeFileSync(ctx.jarPath, zip([FABRIC, [MODEL, Buffer.from(JSON.stringify(doc))], [HERO, Buffer.from(pngBytesPx(heroRaster))],
      [SKIN, Buffer.from(pngBytesPx(skinRaster))], [GEO, geoBytes], [GOLEM, Buffer.from(pngBytesPx(golemRaster))],
      ...BOX_FILES]));
    saved = join(ctx.work, 'demo-new.jar');
    ctx.engine = await startEngine({ dialogs: [{ ok: true, path: saved }] });
  },
});

const stateOf = (page) => inPage(page, (m) => ({
  edits: Object.fromEntries(Object.entries(m.state.S.edits).map(([p, e]) => [p, { data: e.data, mode: e.mode }])),
  hist: m.state.S.hist.length,
}));
const pixelsOf = (url) => decodePNG(Buffer.from(url.split(',')[1], 'base64'));

// Every pixel of `got` against the expected raster, named at the first miss.
function samePixels(got, want, what) {
  assert.deepEqual([got.width, got.height], [want.width, want.height]);
  for (let i = 0; i < want.width * want.height; i++) {
    const a = [...got.data.subarray(i * 4, i * 4 + 4)], b = [...want.data.subarray(i * 4, i * 4 + 4)];
    if (a.join() !== b.join()) assert.fail(`${what}: pixel ${i % want.width},${Math.floor(i / want.width)} is ${a}, wanted ${b}`);
  }
}

const SLOT = `.slot[data-path="${HERO}"]`;
const PANEL = `${SLOT} .paint`;

// Opens the mod, selects the subject showing `path` (its model, else the
// texture itself) and opens the slot's Paint panel.
async function openPaint(path = HERO) {
  const page = await suite.page({ viewport: { width: 1600, height: 1500 } });
  await inPage(page, (m, p) => m.input.openPath(p), suite.jarPath);
  await page.waitForFunction(() => document.getElementById('modName').textContent === 'Demo Mod');
  await inPage(page, (m, p) => {
    const all = m.state.S.subjects.filter((x) => x.slots.includes(p));
    m.hooks.select((all.find((x) => x.type === 'model') ?? all[0]).key);
  }, path);
  const slot = `.slot[data-path="${path}"]`;
  await page.waitForSelector(slot);
  await page.click(`${slot} .card.new .cbtns button:text-is("Paint")`);
  // The editor has read the texture and drawn it.
  await page.waitForSelector(`${slot} .paint canvas.pxed[data-zoom]`);
  return page;
}

// Turns the spin off, so the point under the pointer is known, and waits
// until the new side shows slot 0 drawing `path`.
async function holdModel(page, path) {
  await page.click('#bSpin');
  await waitUntil(() => inPage(page, (m, p) => {
    const { viewer, v3slots } = m.state.S;
    const mesh = viewer?.groups.new?.children[0];
    return v3slots?.[0] === p && !!mesh && mesh.material.map !== viewer.blank;
  }, path), 'the model to be shown');
}

// The page point over the middle of texture pixel (x, y) in the editor.
async function editorPoint(page, x, y) {
  const box = await page.$eval(`${PANEL} canvas.pxed`, (c) => {
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, w: c.clientWidth, h: c.clientHeight };
  });
  const v = fitView(16, 16, box.w, box.h);
  return [box.left + v.panX + (x + 0.5) * v.zoom, box.top + v.panY + (y + 0.5) * v.zoom];
}

async function setColour(page, hex) {
  await page.fill(`${PANEL} input.phex`, hex);
  await page.press(`${PANEL} input.phex`, 'Enter');
  await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.value === want, [`${PANEL} input.phex`, hex]);
}

const waitHist = (page, n, what) => waitUntil(async () => (await stateOf(page)).hist === n, what);

// The page point over a point of the new model's slot 0 (shown space).
const modelPoint = (page, point) => inPage(page, (m, p) => {
  const viewer = m.state.S.viewer;
  const mesh = viewer.groups.new.children[0];
  viewer.scene.updateMatrixWorld();
  const v = mesh.localToWorld(new mesh.position.constructor(...p)).project(viewer.camera);
  const r = viewer.canvas.getBoundingClientRect();
  return [r.left + ((v.x + 1) / 2) * r.width, r.top + ((1 - v.y) / 2) * r.height];
}, point);

describe('paint', () => {
  test('a pencil stroke and a fill in the editor change exactly their pixels, each one undo step', async () => {
    const page = await openPaint();
    assert.deepEqual((await stateOf(page)).edits, {});
    await setColour(page, '#ff0000');

    // A stroke from (2, 2) to (5, 2), size 1.
    const [x0, y0] = await editorPoint(page, 2, 2);
    const [x1, y1] = await editorPoint(page, 5, 2);
    await page.mouse.move(x0, y0);
    await page.mouse.down();
    await page.mouse.move(x1, y1, { steps: 6 });
    // Live: the new card shows the stroke before it is stored.
    await page.waitForSelector(`${SLOT} .card.new .view canvas.live`);
    // ... and so does the model's new side, from the raster itself.
    const modelShows = () => inPage(page, (m) => {
      const map = m.state.S.viewer?.groups.new?.children[0]?.material.map;
      return map?.isDataTexture ? [...map.image.data.subarray((2 * 16 + 5) * 4, (2 * 16 + 6) * 4)] : null;
    });
    await waitUntil(async () => (await modelShows())?.join() === '255,0,0,255', 'the model to show the stroke');
    assert.deepEqual((await stateOf(page)).edits, {}, 'nothing is stored while the stroke runs');
    await page.mouse.up();
    await waitHist(page, 1, 'the stroke to be stored');
    const stroke = copyRaster(heroRaster);
    stampLine(stroke, 2, 2, 5, 2, brushFootprint(1), [255, 0, 0, 255]);
    let st = await stateOf(page);
    assert.equal(st.edits[HERO].mode, 'whole');
    samePixels(pixelsOf(st.edits[HERO].data), stroke, 'the stroke');

    // The fill (G), contiguous: the grey left of the black column only.
    await page.keyboard.press('g');
    await page.waitForSelector(`${PANEL} button[data-tool="fill"].on`);
    await setColour(page, '#0000ff');
    const [fx, fy] = await editorPoint(page, 1, 10);
    await page.mouse.click(fx, fy);
    await waitHist(page, 2, 'the fill to be stored');
    const filled = floodFillPx(stroke, 1, 10, [0, 0, 255, 255]).raster;
    st = await stateOf(page);
    samePixels(pixelsOf(st.edits[HERO].data), filled, 'the fill');
    assert.deepEqual([...pixelsOf(st.edits[HERO].data).data.subarray((2 * 16 + 12) * 4, (2 * 16 + 13) * 4)], GREY,
      'the right of the column kept its grey');
    await screenshot(page, 'paint-editor');

    // Undo takes back the fill, then the stroke; redo brings each back.
    await page.keyboard.press('Control+z');
    await waitUntil(async () => (await stateOf(page)).hist === 1, 'the fill to be undone');
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), stroke, 'after undoing the fill');
    await page.keyboard.press('Control+z');
    await waitUntil(async () => !(await stateOf(page)).edits[HERO], 'the stroke to be undone');
    await page.keyboard.press('Control+y');
    await waitUntil(async () => !!(await stateOf(page)).edits[HERO], 'the stroke to be redone');
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), stroke, 'the stroke redone');
    await page.keyboard.press('Control+y');
    await waitUntil(async () => (await stateOf(page)).hist === 2, 'the fill to be redone');
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), filled, 'the fill redone');

    // After an undo the editor paints on the look it shows now: a stroke
    // over the undone fill starts from the stroke alone.
    await page.keyboard.press('Control+z');
    await waitUntil(async () => (await stateOf(page)).hist === 1, 'the fill to be undone again');
    await page.keyboard.press('b');
    await page.waitForSelector(`${PANEL} button[data-tool="pencil"].on`);
    const [px, py] = await editorPoint(page, 10, 12);
    await waitUntil(async () => {
      await page.mouse.click(px, py);
      return (await stateOf(page)).hist === 2;
    }, 'the dot to be stored');
    const dot = copyRaster(stroke);
    stampLine(dot, 10, 12, 10, 12, brushFootprint(1), [0, 0, 255, 255]);
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), dot, 'a dot after the undo');

    // The eyedropper (I) takes the black of the column; X swaps the colours;
    // ] makes the brush bigger.
    const hexNow = () => page.$eval(`${PANEL} input.phex`, (el) => el.value);
    await page.keyboard.press('i');
    await page.waitForSelector(`${PANEL} button[data-tool="eyedropper"].on`);
    await page.mouse.click(...(await editorPoint(page, 8, 0)));
    await waitUntil(async () => (await hexNow()) === '#000000', 'the black to be picked');
    await page.keyboard.press('x');
    await waitUntil(async () => (await hexNow()) === '#ffffff', 'the colours to be swapped');
    await page.keyboard.press('x');
    await page.keyboard.press(']');
    await page.keyboard.press(']');
    await page.waitForFunction((sel) => document.querySelector(sel)?.value === '3', `${PANEL} input[data-key="size"]`);

    // A line (L) of size 3 in black, dragged from (1, 4) to (6, 7): one step.
    await page.keyboard.press('l');
    await page.waitForSelector(`${PANEL} button[data-tool="line"].on`);
    await page.mouse.move(...(await editorPoint(page, 1, 4)));
    await page.mouse.down();
    await page.mouse.move(...(await editorPoint(page, 12, 13)), { steps: 4 });
    await page.mouse.move(...(await editorPoint(page, 6, 7)), { steps: 4 });
    await page.mouse.up();
    await waitHist(page, 3, 'the line to be stored');
    const line = copyRaster(dot);
    stampLine(line, 1, 4, 6, 7, brushFootprint(3), [0, 0, 0, 255]);
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), line, 'the line, drawn afresh from its start');

    // Ctrl+wheel zooms in about the pointer: the pixel under it stays there.
    const [zx, zy] = await editorPoint(page, 3, 3);
    await page.mouse.move(zx, zy);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.keyboard.up('Control');
    await page.waitForSelector(`${PANEL} canvas.pxed[data-zoom="24"]`);
    await page.mouse.click(zx, zy);
    await waitHist(page, 4, 'the dot after zooming to be stored');
    stampLine(line, 3, 3, 3, 3, brushFootprint(3), [0, 0, 0, 255]);
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), line, 'a dot under the pointer after zooming');

    // A middle drag pans the editor, and so does a drag with space held;
    // neither paints.
    const panNow = async () => (await page.$eval(`${PANEL} canvas.pxed`, (c) => c.dataset.pan)).split(',').map(Number);
    const [p0x, p0y] = await panNow();
    await page.mouse.move(zx, zy);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(zx + 40, zy + 30, { steps: 4 });
    await page.mouse.up({ button: 'middle' });
    assert.deepEqual(await panNow(), [p0x + 40, p0y + 30], 'the middle drag pans');
    await page.mouse.move(zx, zy);
    await page.keyboard.down(' ');
    await page.mouse.down();
    await page.mouse.move(zx - 20, zy - 10, { steps: 4 });
    await page.mouse.up();
    await page.keyboard.up(' ');
    assert.deepEqual(await panNow(), [p0x + 20, p0y + 20], 'space and a drag pan');
    assert.equal((await stateOf(page)).hist, 4, 'panning painted nothing');
  });

  test('a stroke on the 3D model paints the pixel under the pointer, and with Mirror its mirror image; the saved jar keeps every other byte', async () => {
    const page = await openPaint();
    await holdModel(page, HERO);
    await setColour(page, '#00ff00');

    // Without Mirror: one pixel.
    const [ax, ay] = await modelPoint(page, pointOf(3, 6));
    await page.mouse.click(ax, ay);
    await waitHist(page, 1, 'the stroke on the model to be stored');
    const one = copyRaster(heroRaster);
    stampLine(one, 3, 6, 3, 6, brushFootprint(1), [0, 255, 0, 255]);
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), one, 'the stroke on the model');

    // With Mirror, a drag: its pixels and their mirror images across the
    // model's middle (x → 15 − x), as one step.
    await page.click(`${PANEL} button[data-act="mirror"]`);
    await page.waitForSelector(`${PANEL} button[data-act="mirror"].on`);
    await setColour(page, '#ff00ff');
    const [bx, by] = await modelPoint(page, pointOf(1, 11));
    const [cx, cy] = await modelPoint(page, pointOf(1, 13));
    const camera = () => inPage(page, (m) => m.state.S.viewer.camera.position.toArray().map((v) => v.toFixed(4)));
    const cameraBefore = await camera();
    await page.mouse.move(bx, by);
    await page.mouse.down();
    await page.mouse.move(cx, cy, { steps: 8 });
    await page.mouse.up();
    await waitHist(page, 2, 'the mirrored stroke to be stored');
    const both = copyRaster(one);
    for (const x of [1, 14]) stampLine(both, x, 11, x, 13, brushFootprint(1), [255, 0, 255, 255]);
    samePixels(pixelsOf((await stateOf(page)).edits[HERO].data), both, 'the mirrored stroke');
    // The view did not turn under the stroke.
    assert.deepEqual(await camera(), cameraBefore, 'the camera stays where it was');
    await screenshot(page, 'paint-model');

    // The right button still turns the view (about its target: a turn, not
    // a pan), painting nothing.
    const target = () => inPage(page, (m) => m.state.S.viewer.controls.target.toArray().map((v) => v.toFixed(4)));
    const turned = async (button) => {
      const before = await camera(), aim = await target();
      await page.mouse.move(bx, by);
      await page.mouse.down({ button });
      await page.mouse.move(bx + 80, by + 10, { steps: 6 });
      await page.mouse.up({ button });
      await waitUntil(async () => (await camera()).join() !== before.join(), `the view to turn with the ${button} button`);
      assert.deepEqual(await target(), aim, `the ${button} button turns the view rather than panning it`);
    };
    await turned('right');
    // With a tool that does not paint the model, the left button turns it too.
    await page.keyboard.press('l');
    await page.waitForSelector(`${PANEL} button[data-tool="line"].on`);
    await turned('left');
    assert.equal((await stateOf(page)).hist, 2, 'turning the view stored nothing');

    // Saved as a new jar: the painted pixels and every other byte as it was,
    // the hidden colours of the transparent row included.
    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    await press(page, 'Save as new jar…');
    await waitDialog(page, 'SAVED!');
    await press(page, 'OK');
    samePixels(decodePNG(entryOf(saved, HERO)), both, 'the saved texture');
    samePixels(decodePNG(entryOf(saved, SKIN)), skinRaster, 'the untouched skin');
  });

  test('on a GeckoLib model a click paints the pixel the face under the pointer shows', async () => {
    const page = await openPaint(GOLEM);
    await holdModel(page, GOLEM);
    await inPage(page, (m) => m.state.S.viewer.pause(true));
    const meshes = qonMeshData(geoToQon(JSON.parse(geoBytes.toString('utf8')), 'golem.png')).map(facingViewer);
    // Aim at a point a third of the way into each of a few faces that face
    // the camera; the face in front of it (if any) decides the pixel.
    const quads = [];
    for (let q = 0; q < meshes[0].quads; q++) {
      const o = q * 4;
      if (meshes[0].normal[o * 3 + 2] > 0.9) quads.push(o);
    }
    assert.ok(quads.length > 4, 'the model has faces towards the camera');
    const want = copyRaster(golemRaster);
    let painted = 0;
    for (const o of quads.filter((_, i) => i % Math.floor(quads.length / 4) === 0).slice(0, 4)) {
      const p = (k) => [0, 1, 2].map((c) => meshes[0].position[(o + k) * 3 + c]);
      const point = [0, 1, 2].map((c) => p(0)[c] + 0.34 * (p(1)[c] - p(0)[c]) + 0.31 * (p(3)[c] - p(0)[c]));
      const aim = await inPage(page, (m, pt) => {
        const viewer = m.state.S.viewer;
        const group = viewer.groups.new;
        viewer.scene.updateMatrixWorld();
        const V = viewer.camera.position.constructor;
        const eye = group.worldToLocal(viewer.camera.getWorldPosition(new V()));
        const v = group.localToWorld(new V(...pt)).project(viewer.camera);
        const r = viewer.canvas.getBoundingClientRect();
        return { eye: eye.toArray(), at: [r.left + ((v.x + 1) / 2) * r.width, r.top + ((1 - v.y) / 2) * r.height] };
      }, point);
      const dir = point.map((c, k) => c - aim.eye[k]);
      const hit = firstHit(meshes, aim.eye, dir);
      assert.ok(hit, 'the ray meets the model');
      const px = [Math.floor(hit.uv[0] * 64), Math.floor(hit.uv[1] * 64)];
      // A point on a pixel's edge could go either way: aim elsewhere.
      if (hit.uv.some((t) => Math.abs(t * 64 - Math.round(t * 64)) < 0.05)) continue;
      await page.mouse.click(...aim.at);
      painted++;
      stampLine(want, px[0], px[1], px[0], px[1], brushFootprint(1), [0, 0, 0, 255]);
      await waitHist(page, painted, `the click on face ${o / 4} to be stored`);
      samePixels(pixelsOf((await stateOf(page)).edits[GOLEM].data), want, `the pixel under face ${o / 4}`);
    }
    assert.ok(painted >= 2, `enough faces were clicked: ${painted}`);
  });

  test('on a block model a stroke with Mirror paints the pixels under the pointer and their mirror images; a fill reaches its colour everywhere', async () => {
    const page = await openPaint(BOX);
    await holdModel(page, BOX);
    const panel = `.slot[data-path="${BOX}"] .paint`;
    await page.click(`${panel} button[data-act="mirror"]`);
    await page.waitForSelector(`${panel} button[data-act="mirror"].on`);
    const [ax, ay] = await modelPoint(page, boxPoint(4, 5));
    const [bx, by] = await modelPoint(page, boxPoint(6, 5));
    await page.mouse.move(ax, ay);
    await page.mouse.down();
    await page.mouse.move(bx, by, { steps: 5 });
    await page.mouse.up();
    await waitHist(page, 1, 'the stroke on the block to be stored');
    const got = pixelsOf((await stateOf(page)).edits[BOX].data);
    const black = [];
    for (let i = 0; i < 256; i++) if (got.data[i * 4] === 0) black.push([i % 16, Math.floor(i / 16)].join());
    assert.deepEqual(black.sort(), ['4,5', '5,5', '6,5', '9,5', '10,5', '11,5'].sort());

    // A fill of the same colour everywhere (G), from a grey pixel of the
    // model: every grey pixel takes the colour, the stroke's stay black.
    await page.keyboard.press('g');
    await page.click(`${panel} button[data-fill="global"]`);
    await page.waitForSelector(`${panel} button[data-fill="global"].on`);
    await page.fill(`${panel} input.phex`, '#ffff00');
    await page.press(`${panel} input.phex`, 'Enter');
    await page.mouse.click(...(await modelPoint(page, boxPoint(2, 12))));
    await waitHist(page, 2, 'the fill on the block to be stored');
    const filled = pixelsOf((await stateOf(page)).edits[BOX].data);
    for (let i = 0; i < 256; i++) {
      const want = black.includes([i % 16, Math.floor(i / 16)].join()) ? [0, 0, 0, 255] : [255, 255, 0, 255];
      assert.deepEqual([...filled.data.subarray(i * 4, i * 4 + 4)], want, `pixel ${i % 16},${Math.floor(i / 16)}`);
    }
  });

  test('on the player figure a stroke goes through an empty hat texel to the head, and paints a hat texel that shows', async () => {
    const page = await openPaint(SKIN);
    await holdModel(page, SKIN);
    // Not even the bob moves it.
    await inPage(page, (m) => m.state.S.viewer.pause(true));
    const panel = `.slot[data-path="${SKIN}"] .paint`;
    await page.fill(`${panel} input.phex`, '#0000ff');
    await page.press(`${panel} input.phex`, 'Enter');
    const stored = async () => pixelsOf((await stateOf(page)).edits[SKIN].data);

    // Under (10, 11) of the head the hat is empty: the head is painted.
    const [ax, ay] = await modelPoint(page, headPoint(10, 11));
    await page.mouse.click(ax, ay);
    await waitHist(page, 1, 'the head stroke to be stored');
    const head = copyRaster(skinRaster);
    stampLine(head, 10, 11, 10, 11, brushFootprint(1), [0, 0, 255, 255]);
    samePixels(await stored(), head, 'the head painted through the empty hat');

    // The hat's red pixel (45, 10) shows: it is painted, not the head under it.
    const [bx, by] = await modelPoint(page, hatPoint(...HAT_PIXEL));
    await page.mouse.click(bx, by);
    await waitHist(page, 2, 'the hat stroke to be stored');
    const hat = copyRaster(head);
    stampLine(hat, ...HAT_PIXEL, ...HAT_PIXEL, brushFootprint(1), [0, 0, 255, 255]);
    samePixels(await stored(), hat, 'the hat pixel painted, the head under it kept');
    await screenshot(page, 'paint-figure');
  });
});
