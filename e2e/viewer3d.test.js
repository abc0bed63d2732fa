// The 3D preview in Chromium (software WebGL), with the modules the engine
// serves. A bare page at the engine's origin holds only the stage, so the
// viewer is tested on its own; the studio page wires it the same way.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { execFileSync } from 'node:child_process';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEngine, launchBrowser, CORPUS } from './engine.js';
import { decodePNG } from '../web/test/png.js';
import { geoToQon } from '../web/geo.js';
import { openStudio, inPage, closePages, waitInPage } from './helpers.js';

/* global viewer -- the bare test page's viewer (window.viewer), named in the functions run there */

const here = dirname(fileURLToPath(import.meta.url));
const shots = join(here, 'screenshots');

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8">
<script type="importmap">{"imports": {"three": "./three.module.js"}}</script>
<style>
  html, body { margin: 0; background: #0c150c; }
  #stage { position: relative; width: 480px; height: 320px; overflow: hidden;
    background: radial-gradient(ellipse at 50% 40%, #2b4a5a, #15262c 60%, #0a1410); }
  #lbls span { position: absolute; top: 10px; width: 44px; text-align: center; color: #b6ff6a;
    font: 14px monospace; pointer-events: none; }
</style></head>
<body><div id="stage"><div id="lbls"><span>OLD</span><span>NEW</span></div></div>
<script type="module">
import { Viewer } from './viewer3d.js';
const viewer = new Viewer(document.getElementById('stage'), document.getElementById('lbls'));
viewer.setSpin(false);
window.viewer = viewer;

// Helpers for the test: pictures made on a canvas, and what the camera sees.
window.picture = (w, h, rects) => {
  const c = document.createElement('canvas');
  c.width = w; c.height = h;
  const g = c.getContext('2d');
  for (const [x, y, rw, rh, colour] of rects) { g.fillStyle = colour; g.fillRect(x, y, rw, rh); }
  return c.toDataURL('image/png');
};
// Renders now and reads the drawing buffer (premultiplied RGBA, rows bottom up).
window.snap = () => {
  viewer.renderer.render(viewer.scene, viewer.camera);
  const gl = viewer.renderer.getContext();
  const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
  const px = new Uint8Array(w * h * 4);
  gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, px);
  window.lastSnap = { w, h, px };
  return { w, h };
};
// Pixel at a point of a slot's mesh in one copy ("old" or "new"), model units.
window.pixelAt = (copy, slot, x, y, z) => {
  const mesh = viewer.groups[copy].children[slot];
  mesh.updateWorldMatrix(true, false);
  const v = mesh.localToWorld(new mesh.position.constructor(x, y, z)).project(viewer.camera);
  const { w, h, px } = window.lastSnap;
  const sx = Math.round((v.x + 1) / 2 * (w - 1)), sy = Math.round((v.y + 1) / 2 * (h - 1));
  const o = (sy * w + sx) * 4;
  return { x: sx, y: h - 1 - sy, rgba: Array.from(px.subarray(o, o + 4)) };
};
// How many pixels of the last snap are of each colour class.
window.census = () => {
  const { px } = window.lastSnap;
  const n = { red: 0, blue: 0, yellow: 0, magenta: 0, cyan: 0, white: 0, opaque: 0 };
  for (let i = 0; i < px.length; i += 4) {
    const [r, g, b, a] = [px[i], px[i + 1], px[i + 2], px[i + 3]];
    if (a > 200) n.opaque++;
    if (a < 200) continue;
    const hi = (v) => v > 90, lo = (v) => v < 40;
    if (hi(r) && lo(g) && lo(b)) n.red++;
    else if (lo(r) && lo(g) && hi(b)) n.blue++;
    else if (hi(r) && hi(g) && lo(b)) n.yellow++;
    else if (hi(r) && lo(g) && hi(b)) n.magenta++;
    else if (lo(r) && hi(g) && hi(b)) n.cyan++;
    else if (hi(r) && hi(g) && hi(b)) n.white++;
  }
  return n;
};
// Resolves once check() is true, asking every 20 ms; fails after ms.
window.until = (check, what, ms = 20000) => new Promise((ok, fail) => {
  const end = performance.now() + ms;
  const ask = () => {
    if (check()) ok();
    else if (performance.now() > end) fail(new Error('never happened: ' + what));
    else setTimeout(ask, 20);
  };
  ask();
});
window.texturesReady = () => ['old', 'new'].every((k) => viewer.groups[k] &&
  viewer.groups[k].children.every((m) => !m.material.userData.src || m.material.map !== viewer.blank));
window.ready = true;
</script></body></html>`;

// A two-slot model. Slot 0: a 16×16 square, the model's front (u 0..0.5 of
// its 32×16 texture) and an effect-bone square showing the cyan half; slot 1:
// a square standing beside it. Quad models face −z with their right at +x;
// the viewer turns them to face the camera, so the records are written turned
// back (x and z negated) and every other number of these tests is in the
// shown, turned space.
function record(bone, corners, normal = [0, 0, 1]) {
  const back = corners.map(([x, y, z, u, v]) => [-x, y, -z, u, v]);
  return [bone, ...back.flat(), -normal[0], normal[1], -normal[2]];
}
const MODEL = {
  tex: ['quadrants.png', 'side.png'],
  bones: [{ n: 'body' }, { n: 'mcfx_glow' }, { n: 'arm' }],
  quads: {
    0: [
      ...record(0, [[-8, 16, 0, 0, 0], [8, 16, 0, 0.5, 0], [8, 0, 0, 0.5, 1], [-8, 0, 0, 0, 1]]),
      ...record(1, [[-8, 34, 0, 0.5, 0], [8, 34, 0, 1, 0], [8, 18, 0, 1, 1], [-8, 18, 0, 0.5, 1]]),
    ],
    1: [...record(2, [[10, 12, 0, 0, 0], [16, 12, 0, 1, 0], [16, 0, 0, 1, 1], [10, 0, 0, 0, 1]])],
  },
};

let engine;
let browser;
let page;
const warnings = [];

before(async () => {
  mkdirSync(shots, { recursive: true });
  engine = await startEngine();
  browser = await launchBrowser();
  page = await browser.newPage({ viewport: { width: 480, height: 320 }, deviceScaleFactor: 1 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  page.on('console', (m) => {
    const loud = m.type() === 'warning' || m.type() === 'error';
    if (loud && !/GL Driver Message/.test(m.text())) warnings.push(m.text());
  });
  await page.route(`${engine.origin}/__viewer_test.html`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html', body: PAGE }));
  await page.goto(`${engine.origin}/__viewer_test.html`);
  await page.waitForFunction(() => window.ready === true, null, { timeout: 30000 }).catch(() => {
    throw new Error(`the viewer did not start: ${errors.join('; ')}`);
  });
});

after(async () => {
  await browser?.close();
  await engine?.stop();
});

async function showModel(newSlot0, mode = 'both') {
  await page.evaluate(({ model, newSlot0, mode }) => {
    viewer.setMode(mode, false);
    const quadrants = window.picture(32, 16, [
      [0, 0, 8, 8, '#ff0000'], [8, 0, 8, 8, '#0000ff'], [0, 8, 8, 8, '#ffff00'], [8, 8, 8, 8, '#ff00ff'],
      [16, 0, 16, 16, '#00ffff'],
    ]);
    const side = window.picture(4, 4, [[0, 0, 4, 4, '#ffffff']]);
    const fresh = newSlot0 && window.picture(32, 16, [[0, 0, 16, 16, newSlot0], [16, 0, 16, 16, '#00ffff']]);
    viewer.show({ type: 'qon', key: 'm', doc: model }, [quadrants, side], [fresh, null]);
  }, { model: MODEL, newSlot0, mode });
  await page.waitForFunction(() => window.texturesReady());
}

async function shot(name) {
  // Two frames so the render loop has drawn the settled scene.
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  const png = await page.locator('#stage').screenshot();
  writeFileSync(join(shots, `${name}.png`), png);
  return decodePNG(png);
}

const classify = ([r, g, b, a]) => {
  if (a < 200) return 'none';
  const hi = (v) => v > 90, lo = (v) => v < 40;
  if (hi(r) && lo(g) && lo(b)) return 'red';
  if (lo(r) && lo(g) && hi(b)) return 'blue';
  if (hi(r) && hi(g) && lo(b)) return 'yellow';
  if (hi(r) && lo(g) && hi(b)) return 'magenta';
  if (hi(r) && hi(g) && hi(b)) return 'white';
  return 'other';
};

test('a quad model shows old and new side by side, texture upright and unflipped', async () => {
  await showModel('#ff00ff');
  await page.evaluate(() => window.snap());
  const at = (copy, slot, x, y) =>
    page.evaluate(([c, s, px, py]) => window.pixelAt(c, s, px, py, 0), [copy, slot, x, y]);
  // Quadrant centres of the 16×16 square: top-left red, top-right blue,
  // bottom-left yellow, bottom-right magenta.
  const quadrants = [[-4, 12, 'red'], [4, 12, 'blue'], [-4, 4, 'yellow'], [4, 4, 'magenta']];
  for (const [x, y, colour] of quadrants) {
    const p = await at('old', 0, x, y);
    assert.equal(classify(p.rgba), colour, `old copy at ${x},${y}: ${p.rgba}`);
  }
  const oldCentre = await at('old', 0, 0, 8);
  const newCentre = await at('new', 0, 0, 8);
  assert.ok(oldCentre.x < 240 && newCentre.x > 240, 'old on the left, new on the right');
  for (const [x, y] of quadrants) assert.equal(classify((await at('new', 0, x, y)).rgba), 'magenta');
  // Slot 1 has no new picture: the new copy shows the old one.
  assert.equal(classify((await at('new', 1, 13, 6)).rgba), 'white');
  assert.equal(classify((await at('old', 1, 13, 6)).rgba), 'white');

  const seen = await page.evaluate(() => window.census());
  assert.equal(seen.cyan, 0, 'effect-bone quads are never drawn');
  assert.ok(seen.red > 200 && seen.yellow > 200 && seen.blue > 200, JSON.stringify(seen));

  // Labels stand over the two copies.
  const img = await shot('viewer3d-model-both');
  assert.equal(img.width, 480);
  // What the renderer draws (offscreen, where the browser can) is what the
  // stage shows: the model's red and blue squares are on the screenshot.
  let red = 0, blue = 0;
  for (let i = 0; i < img.data.length; i += 4) {
    const [r, g, b] = [img.data[i], img.data[i + 1], img.data[i + 2]];
    if (r > 150 && g < 60 && b < 60) red++;
    if (b > 150 && r < 60 && g < 60) blue++;
  }
  assert.ok(red > 200 && blue > 200, `red ${red}, blue ${blue} on the screenshot`);
  assert.equal(await page.evaluate(() => viewer.renderer.domElement instanceof OffscreenCanvas), true,
    'the renderer draws into an offscreen canvas, whose frames reach the screen without the page waiting for them');
  const labels = await page.evaluate(() => [...document.querySelectorAll('#lbls span')].map((s) => {
    const r = s.getBoundingClientRect();
    return { visible: getComputedStyle(s).display !== 'none', left: r.left };
  }));
  assert.ok(labels.every((l) => l.visible));
  const gapX = await page.evaluate(() => {
    const v = new viewer.camera.position.constructor();
    return [-viewer.gap, viewer.gap].map((x) => ((v.set(x, 0, 0).project(viewer.camera).x + 1) / 2) * 480 - 22);
  });
  assert.ok(Math.abs(labels[0].left - gapX[0]) < 2 && Math.abs(labels[1].left - gapX[1]) < 2,
    `labels at ${labels.map((l) => l.left)}, expected ${gapX}`);
});

test('the display mode decides which copy is drawn and hides the labels', async () => {
  await showModel('#ff00ff');
  const counts = {};
  for (const mode of ['old', 'new', 'both']) {
    await page.evaluate((m) => viewer.setMode(m), mode);
    await page.evaluate(() => window.snap());
    counts[mode] = await page.evaluate(() => window.census());
    const shown = await page.evaluate(() => getComputedStyle(document.querySelector('#lbls span')).display);
    assert.equal(shown === 'none', mode !== 'both', `labels in ${mode}`);
    await shot(`viewer3d-model-${mode}`);
  }
  assert.ok(counts.old.red > 200 && counts.old.blue > 200, JSON.stringify(counts.old));
  assert.ok(counts.new.red === 0 && counts.new.blue === 0 && counts.new.magenta > 800, JSON.stringify(counts.new));
  assert.ok(counts.both.red > 0 && counts.both.magenta > counts.both.red, JSON.stringify(counts.both));
  // A single copy is seen from the side and framed larger.
  const single = await page.evaluate(() => (viewer.setMode('old'), viewer.camera.position.toArray()));
  assert.ok(single[0] > 1, 'single copy seen slightly from the side');
  const both = await page.evaluate(() => (viewer.setMode('both'), viewer.camera.position.toArray()));
  assert.ok(Math.abs(both[0]) < 1e-6);
  // Without a refit the camera stays.
  await page.evaluate(() => viewer.camera.position.set(5, 6, 70));
  await page.evaluate(() => viewer.setMode('new', false));
  const kept = await page.evaluate(() => viewer.camera.position.toArray());
  assert.ok(kept.every((v, i) => Math.abs(v - [5, 6, 70][i]) < 1e-6), `camera moved to ${kept}`);
});

test('highlighting a slot fades the others in both copies', async () => {
  await showModel(null);
  const alphaOf = (copy, slot, x, y) => page.evaluate(([c, s, px, py]) => window.pixelAt(c, s, px, py, 0).rgba[3],
    [copy, slot, x, y]);
  // Faded faces let the floor grid show through: hide it to measure them.
  await page.evaluate(() => { viewer.grid.visible = false; });
  await page.evaluate(() => (viewer.highlight(0), window.snap()));
  assert.ok(await alphaOf('old', 1, 13, 6) < 80);
  assert.ok(await alphaOf('new', 1, 13, 6) < 80);
  assert.equal(await alphaOf('old', 0, -4, 12), 255);
  await page.evaluate(() => (viewer.highlight(1), window.snap()));
  assert.ok(await alphaOf('new', 0, -4, 12) < 80);
  assert.equal(await alphaOf('new', 1, 13, 6), 255);
  await page.evaluate(() => { viewer.grid.visible = true; });
  await shot('viewer3d-model-highlight');
  await page.evaluate(() => (viewer.highlight(null), window.snap()));
  assert.equal(await alphaOf('old', 1, 13, 6), 255);
  assert.equal(await alphaOf('new', 0, -4, 12), 255);
});

test('new textures swap on the new side only', async () => {
  await showModel(null);
  const before = await page.evaluate(() => viewer.groups.old.children[0].material.map);
  await page.evaluate(() => {
    window.oldMap = viewer.groups.old.children[0].material.map;
    viewer.setNewTexture(0, window.picture(32, 16, [[0, 0, 32, 16, '#0000ff']]), 'unused');
  });
  await page.waitForFunction(() => {
    window.snap();
    return window.pixelAt('new', 0, 0, 8, 0).rgba[2] > 90;
  });
  const p = await page.evaluate(() => ({
    old: window.pixelAt('old', 0, -4, 12, 0).rgba,
    same: viewer.groups.old.children[0].material.map === window.oldMap,
  }));
  assert.ok(p.same);
  assert.equal(classify(p.old), 'red');
  assert.ok(before);
  // No new picture: back to the fallback (the old one).
  await page.evaluate(() => viewer.setNewTexture(0, null, viewer.groups.old.children[0].material.userData.src));
  await page.waitForFunction(() => {
    window.snap();
    return window.pixelAt('new', 0, -4, 12, 0).rgba[0] > 90 && window.pixelAt('new', 0, -4, 12, 0).rgba[2] < 40;
  });
});

function skinDataURL(name) {
  return `data:image/png;base64,${readFileSync(join(CORPUS, name)).toString('base64')}`;
}

test('the player figure: wide and slim arms, old skins with mirrored limbs', async () => {
  // Opaque skins of each layout, so every face of every box is drawn.
  const look = async (width, height, slim, name) => {
    await page.evaluate(([w, h, s]) => {
      const url = window.picture(w, h, [[0, 0, w, h, '#ff0000']]);
      viewer.show({ type: 'player', key: 'p', width: w, height: h, slim: s }, [url], [url]);
      viewer.setMode('old');
    }, [width, height, slim]);
    await page.waitForFunction(() => window.texturesReady());
    await page.evaluate(() => window.snap());
    const probe = (x, y, z) => page.evaluate(([px, py, pz]) => window.pixelAt('old', 0, px, py, pz).rgba[3], [x, y, z]);
    const result = {
      outerArm: await probe(-7.9, 18, 2.3), // inside a wide arm's sleeve only
      leftArm: await probe(6, 18, 2),
      leftLeg: await probe(2, 6, 2),
      head: await probe(0, 28, 4.5),
      bounds: await page.evaluate(() => viewer.bounds),
    };
    await shot(name);
    return result;
  };
  const wide = await look(64, 64, false, 'viewer3d-player-wide');
  const slim = await look(64, 64, true, 'viewer3d-player-slim');
  const legacy = await look(64, 32, false, 'viewer3d-player-legacy');
  assert.equal(wide.outerArm, 255);
  assert.equal(slim.outerArm, 0);
  for (const r of [wide, slim, legacy]) {
    assert.equal(r.leftArm, 255);
    assert.equal(r.leftLeg, 255);
    assert.equal(r.head, 255);
  }
  assert.deepEqual(wide.bounds, { min: [-8.25, -0.25, -4.5], max: [8.25, 32.5, 4.5] });
  assert.deepEqual(legacy.bounds, { min: [-8, 0, -4.5], max: [8, 32.5, 4.5] });

  // A real skin for the eye.
  await page.evaluate((url) => {
    viewer.show({ type: 'player', key: 'steve', width: 64, height: 64, slim: false }, [url], [null]);
    viewer.setMode('both');
  }, skinDataURL('geo/bedrock-samples/textures/entity/steve.png'));
  await page.waitForFunction(() => window.texturesReady());
  await shot('viewer3d-player-steve');
});

test('real geometry files are drawn with their textures', async () => {
  const cases = [
    ['sniffer', 'geo/bedrock-samples/models/entity/sniffer.geo.json',
      'geo/bedrock-samples/textures/entity/sniffer/sniffer.png'],
    ['creeper', 'geo/geckolib-1.16/assets/geckolib3/geo/creeper.geo.json',
      'geo/geckolib-1.16/assets/geckolib3/textures/model/entity/creeper.png'],
    ['ghast', 'geo/bedrock-samples/models/entity/ghast.geo.json',
      'geo/bedrock-samples/textures/entity/ghast/ghast.png'],
  ];
  for (const [name, geo, png] of cases) {
    const doc = geoToQon(JSON.parse(readFileSync(join(CORPUS, geo), 'utf8')), png.split('/').pop());
    await page.evaluate(([d, url]) => {
      viewer.show({ type: 'qon', key: 'g', doc: d }, [url], [null]);
      viewer.setMode('both');
    }, [doc, skinDataURL(png)]);
    await page.waitForFunction(() => window.texturesReady());
    await page.evaluate(() => window.snap());
    const seen = await page.evaluate(() => window.census());
    assert.ok(seen.opaque > 4000, `${name}: ${JSON.stringify(seen)}`);
    const b = await page.evaluate(() => viewer.bounds);
    assert.ok([...b.min, ...b.max].every(Number.isFinite), name);
    await shot(`viewer3d-geo-${name}`);
  }
});

test('a texture without a model stands as a flat plane', async () => {
  await page.evaluate(() => {
    const url = window.picture(256, 64, [[0, 0, 256, 64, '#ffff00']]);
    viewer.show({ type: 'flat', key: 'f', width: 256, height: 64 }, [url], [null]);
  });
  await page.waitForFunction(() => window.texturesReady());
  await page.evaluate(() => window.snap());
  const b = await page.evaluate(() => viewer.bounds);
  assert.deepEqual(b, { min: [-16, 0, 0], max: [16, 8, 0] });
  const inside = await page.evaluate(() => window.pixelAt('old', 0, 15, 7.5, 0).rgba);
  const above = await page.evaluate(() => window.pixelAt('old', 0, 0, 9, 0).rgba);
  assert.equal(classify(inside), 'yellow');
  assert.ok(above[3] < 200);
  await shot('viewer3d-flat');
});

test('clearing and replacing the scene frees geometries, materials and textures', async () => {
  const memory = () => page.evaluate(() => (window.snap(), { ...viewer.renderer.info.memory }));
  await showModel('#ff00ff');
  await page.evaluate(() => viewer.clear());
  const empty = await memory();
  await showModel('#ff00ff');
  const one = await memory();
  assert.ok(one.geometries >= empty.geometries + 3, `${JSON.stringify(empty)} -> ${JSON.stringify(one)}`);
  assert.ok(one.textures >= empty.textures + 3, `${JSON.stringify(empty)} -> ${JSON.stringify(one)}`);
  for (let i = 0; i < 3; i++) {
    await showModel('#ff00ff');
    await page.evaluate(() => viewer.setNewTexture(0, window.picture(32, 16, [[0, 0, 32, 16, '#0000ff']])));
    await page.waitForFunction(() => (window.snap(), window.pixelAt('new', 0, 0, 8, 0).rgba[2] > 90));
    assert.deepEqual(await memory(), one, 'a new show or a swapped texture keeps nothing of the old one');
  }
  await page.evaluate(() => viewer.clear());
  assert.deepEqual(await memory(), empty);
  const labels = await page.evaluate(() => getComputedStyle(document.querySelector('#lbls span')).display);
  assert.equal(labels, 'none', 'no labels over an empty stage');
  const { materials } = await page.evaluate(() => {
    let n = 0;
    viewer.scene.traverse((o) => { if (o.material) n++; });
    return { materials: n };
  });
  assert.equal(materials, 0);
});

test('the stage keeps its canvas through resizes and the camera follows its shape', async () => {
  await showModel(null);
  const canvases = await page.evaluate(() => document.querySelectorAll('#stage canvas').length);
  assert.equal(canvases, 1);
  await page.evaluate(() => { document.getElementById('stage').style.width = '300px'; });
  await page.waitForFunction(() => Math.abs(viewer.camera.aspect - 300 / 320) < 1e-6);
  const size = await page.evaluate(() => [viewer.renderer.domElement.width, viewer.renderer.domElement.height]);
  assert.deepEqual(size, [300, 320]);
  await page.evaluate(() => { document.getElementById('stage').style.width = '480px'; });
  await page.waitForFunction(() => Math.abs(viewer.camera.aspect - 1.5) < 1e-6);
});

test('the render loop spins, bobs and rests while the stage is hidden', async () => {
  await showModel(null);
  const sample = () => page.evaluate(() => new Promise((ok) => {
    const seen = [];
    const step = () => {
      seen.push({ y: viewer.root.position.y, cam: viewer.camera.position.toArray(), turn: viewer.groups.new?.rotation.y ?? null });
      if (seen.length < 20) requestAnimationFrame(step);
      else ok(seen);
    };
    requestAnimationFrame(step);
  }));
  await page.evaluate(() => viewer.setSpin(false));
  let seen = await sample();
  const ys = seen.map((s) => s.y);
  assert.ok(Math.max(...ys) - Math.min(...ys) > 1e-4, 'the model bobs');
  assert.ok(ys.every((y) => Math.abs(y) <= 0.15 + 1e-9));
  assert.deepEqual(seen[0].cam, seen.at(-1).cam, 'no spin: the camera rests');
  assert.equal(seen[0].turn, seen.at(-1).turn, 'no spin: the copies rest');

  // The spin turns each copy about its own axis; the camera stays, so the
  // two never line up one behind the other.
  await page.evaluate(() => viewer.setSpin(true));
  seen = await sample();
  assert.notEqual(seen[0].turn, seen.at(-1).turn, 'spin: the copies turn');
  assert.deepEqual(seen[0].cam, seen.at(-1).cam, 'spin: the camera stays');
  await page.evaluate(() => viewer.setSpin(false));

  // A quarter turn on, the copies still stand apart on the screen.
  const sides = await page.evaluate(async () => {
    const THREE = await import('./three.module.js');
    viewer.turn = Math.PI / 2;
    viewer.placeCopies();
    // Where the copy's vertices reach across the screen.
    const span = (group) => {
      group.updateWorldMatrix(true, true);
      const xs = [];
      for (const mesh of group.children) {
        const p = mesh.geometry.attributes.position;
        for (let i = 0; i < p.count; i++) {
          xs.push(mesh.localToWorld(new THREE.Vector3().fromBufferAttribute(p, i)).project(viewer.camera).x);
        }
      }
      return [Math.min(...xs), Math.max(...xs)];
    };
    return { old: span(viewer.groups.old), new: span(viewer.groups.new) };
  });
  assert.ok(sides.old[1] < sides.new[0], `old copy up to ${sides.old[1]}, new copy from ${sides.new[0]}`);

  const renders = await page.evaluate(() => new Promise((ok) => {
    const r = viewer.renderer;
    const original = r.render;
    let n = 0;
    r.render = function (...args) { n++; return original.apply(this, args); };
    const stage = document.getElementById('stage');
    stage.style.display = 'none';
    const frames = (k, then) => (k ? requestAnimationFrame(() => frames(k - 1, then)) : then());
    // The stage's resize observer reports the hiding after the frame's own
    // callbacks have run, so counting starts one frame later.
    frames(1, () => {
      n = 0;
      frames(5, () => {
        const hidden = n;
        stage.style.display = '';
        frames(5, () => {
          r.render = original;
          ok({ hidden, shown: n - hidden });
        });
      });
    });
  }));
  assert.equal(renders.hidden, 0);
  assert.ok(renders.shown >= 3);

  await page.evaluate(() => viewer.clear());
  seen = await sample();
  assert.ok(seen.every((s) => s.y === 0), 'an empty stage does not bob');
});

test('the page-side chooser drives the viewer: show afresh, then swap only the new side', async () => {
  const geo = 'assets/mymod/geo/creeper.geo.json';
  const png = 'assets/mymod/textures/entity/creeper.png';
  const served = [];
  await page.route(`${engine.origin}/api/file?**`, (route) => {
    const p = new URL(route.request().url()).searchParams.get('p');
    served.push(p);
    const file = { [geo]: 'geo/geckolib-1.16/assets/geckolib3/geo/creeper.geo.json',
      [png]: 'geo/geckolib-1.16/assets/geckolib3/textures/model/entity/creeper.png' }[p];
    if (!file) {
      return route.fulfill({ status: 400, contentType: 'application/json', body: '{"error":"unknown entry"}' });
    }
    return route.fulfill({ status: 200, contentType: p.endsWith('.png') ? 'image/png' : 'application/json',
      body: readFileSync(join(CORPUS, file)) });
  });
  const result = await page.evaluate(async ({ geo, png }) => {
    const { update3D } = await import('./preview.js');
    const model = { id: 'creeper', path: geo, format: 'geo', slots: [{ index: 0, texture: png }] };
    const edits = {};
    const empty = document.createElement('div');
    const S = {
      viewer, sel: 'm:creeper', stone3d: false, v3sig: null, modelJson: new Map(),
      cat: { textures: { [png]: { path: png, w: 64, h: 32, kind: 'texture' } } },
      models: new Map([['creeper', model]]),
      byKey: new Map([['m:creeper', { key: 'm:creeper', type: 'model', model, slots: [png] }]]),
    };
    const deps = {
      S, empty,
      fileURL: (p) => `/api/file?p=${encodeURIComponent(p)}&t=tok&tab=t1`,
      effective: () => ({ out: edits, origin: {} }),
    };
    await update3D(deps, true);
    await window.until(() => window.texturesReady(), 'the textures are ready');
    const geometry = viewer.geometries[0];
    const oldMap = viewer.groups.old.children[0].material.map;
    // The new side keeps its old picture until the new one has arrived.
    const shownMap = viewer.groups.new.children[0].material.map;
    edits[png] = window.picture(64, 32, [[0, 0, 64, 32, '#ff00ff']]);
    await update3D(deps, false);
    await window.until(() => viewer.groups.new.children[0].material.userData.src === edits[png] &&
      ![viewer.blank, shownMap].includes(viewer.groups.new.children[0].material.map), 'the new picture is shown');
    return {
      sameGeometry: viewer.geometries[0] === geometry,
      sameOldMap: viewer.groups.old.children[0].material.map === oldMap,
      sig: S.v3sig,
      tex: S.viewer.geometries.length,
      emptyShown: empty.style.display !== 'none',
    };
  }, { geo, png });
  assert.deepEqual(served.filter((p) => p === geo), [geo], 'the model is fetched once');
  assert.ok(served.includes(png));
  assert.ok(result.sameGeometry && result.sameOldMap, JSON.stringify(result));
  assert.ok(result.sig.startsWith('creeper|'));
  assert.equal(result.emptyShown, false);
  await page.evaluate(() => window.snap());
  const seen = await page.evaluate(() => window.census());
  assert.ok(seen.magenta > 1000, JSON.stringify(seen));
  await shot('viewer3d-chooser-edit');
  await page.unroute(`${engine.origin}/api/file?**`);
});

// A cube whose six faces have six flat colours, as a Blockbench document and
// as a GeckoLib geometry in a mod jar: the front (north) red, the back blue,
// the model's right side (east) yellow, its left (west) magenta, top and
// bottom white.
const FACE_COLOURS = [['north', '#ff0000'], ['south', '#0000ff'], ['east', '#ffff00'], ['west', '#ff00ff'],
  ['up', '#ffffff'], ['down', '#ffffff']];

async function facesPng() {
  const url = await page.evaluate((colours) => window.picture(48, 8, colours.map(([, c], i) => [i * 8, 0, 8, 8, c])),
    FACE_COLOURS);
  return Buffer.from(url.split(',')[1], 'base64');
}

function facesBbmodel(png) {
  const faces = Object.fromEntries(FACE_COLOURS.map(([name], i) => [name, { uv: [i * 8, 0, i * 8 + 8, 8], texture: 0 }]));
  return JSON.stringify({
    meta: { format_version: '4.5', model_format: 'free', box_uv: false },
    name: 'faces', resolution: { width: 48, height: 8 },
    elements: [{ name: 'cube', type: 'cube', uuid: 'c1', from: [-8, 0, -8], to: [8, 16, 8], origin: [0, 0, 0], faces }],
    outliner: ['c1'],
    textures: [{ name: 'faces.png', id: '0', uuid: 't1', width: 48, height: 8, uv_width: 48, uv_height: 8,
      source: 'data:image/png;base64,' + png.toString('base64') }],
  });
}

function facesGeoJar(work, png) {
  const root = join(work, 'geo-mod');
  const uv = Object.fromEntries(FACE_COLOURS.map(([name], i) => [name, { uv: [i * 8, 0], uv_size: [8, 8] }]));
  const geo = {
    format_version: '1.12.0',
    'minecraft:geometry': [{
      description: { identifier: 'geometry.faces', texture_width: 48, texture_height: 8 },
      bones: [{ name: 'body', pivot: [0, 0, 0], cubes: [{ origin: [-8, 0, -8], size: [16, 16, 16], uv }] }],
    }],
  };
  mkdirSync(join(root, 'assets/demo/geo/entity'), { recursive: true });
  mkdirSync(join(root, 'assets/demo/textures/entity'), { recursive: true });
  writeFileSync(join(root, 'assets/demo/geo/entity/faces.geo.json'), JSON.stringify(geo));
  writeFileSync(join(root, 'assets/demo/textures/entity/faces.png'), png);
  const jar = join(work, 'faces.jar');
  execFileSync('zip', ['-q', '-r', '-X', jar, '.'], { cwd: root });
  return jar;
}

test('models open and reset facing the viewer, right side where the player figure has it', async () => {
  const work = mkdtempSync(join(tmpdir(), 'pelterra-facing-'));
  try {
    const png = await facesPng();
    const bbmodel = join(work, 'faces.bbmodel');
    writeFileSync(bbmodel, facesBbmodel(png));
    const files = [['bbmodel', bbmodel], ['geo', facesGeoJar(work, png)]];
    for (const [kind, file] of files) {
      const studio = await openStudio(browser, engine, { viewport: { width: 1400, height: 900 } });
      await inPage(studio, (m, p) => m.input.openPath(p), file);
      await waitInPage(studio, () => import('/state.js').then(({ S }) => {
        const g = S.viewer?.groups;
        return !!(g?.old?.children.length && g.new?.children.length &&
          [...g.old.children, ...g.new.children].every((m) => m.material.map !== S.viewer.blank));
      }));
      // Still, so that every picture is taken from where the view was put. A
      // few pixels of the stage's own backdrop count as colours; the faces
      // count in thousands.
      await inPage(studio, (m) => { m.state.S.viewer.setSpin(false); m.state.S.viewer.controls.enableDamping = false; });
      // The picture as it reaches the screen. A frame drawn into the offscreen
      // canvas may reach it a little later than the page's own turns, so
      // a picture with no face at all yet is taken again, for up to 5 s.
      const look = async (name) => {
        const since = await studio.evaluate(() => performance.now());
        await waitInPage(studio, (t) => import('/state.js').then(({ S }) => S.viewer.lastFrame > t), since);
        const deadline = Date.now() + 5000;
        for (;;) {
          await studio.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
          const shotPng = await studio.locator('#stage').screenshot();
          writeFileSync(join(shots, `viewer3d-facing-${kind}-${name}.png`), shotPng);
          const img = decodePNG(shotPng);
          const n = { red: 0, blue: 0, yellow: 0, magenta: 0 };
          for (let i = 0; i < img.data.length; i += 4) {
            const c = classify([img.data[i], img.data[i + 1], img.data[i + 2], 255]);
            if (c in n) n[c]++;
          }
          if (n.red + n.blue + n.yellow + n.magenta > 0 || Date.now() > deadline) return n;
          await new Promise((ok) => setTimeout(ok, 100));
        }
      };
      const reset = () => studio.click('#bResetCam');
      await reset();
      let seen = await look('both');
      assert.ok(seen.red > 2000 && seen.blue < 200, `${kind}: the front faces the viewer ${JSON.stringify(seen)}`);
      // Seen from the viewer's right, as the single-copy view does: the side
      // showing is the model's left, as on the player figure.
      await inPage(studio, (m) => m.state.S.viewer.setMode('new'));
      seen = await look('side');
      assert.ok(seen.red > 1000 && seen.magenta > 300 && seen.yellow < 100 && seen.blue < 200,
        `${kind}: the left side shows beside the face ${JSON.stringify(seen)}`);
      // Turned round to the back, RESET VIEW brings the face back.
      await inPage(studio, (m) => {
        const v = m.state.S.viewer;
        v.camera.position.set(-v.camera.position.x, v.camera.position.y, -v.camera.position.z);
        v.controls.update();
      });
      seen = await look('turned');
      assert.ok(seen.blue > 1000 && seen.red < 200, `${kind}: turned round ${JSON.stringify(seen)}`);
      await reset();
      seen = await look('reset');
      assert.ok(seen.red > 1000 && seen.blue < 200, `${kind}: after RESET VIEW ${JSON.stringify(seen)}`);
      await studio.close();
    }
  } finally {
    await closePages();
    rmSync(work, { recursive: true, force: true });
  }
});

test('three.js had nothing to complain about', () => {
  assert.deepEqual(warnings, []);
});
