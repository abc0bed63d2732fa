// Painting and recolouring a big texture in the studio page, in Chromium
// through the real engine: a mod jar made here holding a one-face quad model
// whose texture is 1024×1024 (a picture with shades, shapes and transparent
// pixels over a flat background). Measured as the user sees it:
//   1. a pencil stroke in the editor: for each pointer move, the time from
//      the move to the frame that shows it in the editor and in the 3D
//      preview's new side, and the longest main-thread task;
//   2. the same stroke on the 3D model's new side;
//   3. a hue slider drag: preview updates a second on the new card and on
//      the model;
//   4. a fill over the flat background (most of the texture) and a fill of
//      one colour everywhere: from the click to the editor showing it.
// "Shows it" is taken as the end of the display frame that drew it: a
// message posted from the draw is handled once that frame's rendering is
// done. Figures, not pass/fail.
//
//   node bench/paint.js [STROKES]
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir, loadavg, cpus } from 'node:os';
import { join } from 'node:path';
import { startEngine, launchBrowser } from '../e2e/engine.js';
import { openStudio, openIn, inPage, zip, waitUntil } from '../e2e/helpers.js';
import { pngBytesPx } from '../web/imgtools.js';

const STROKES = Number(process.argv[2] || 3);
const MOVES = 60;
const SIZE = 1024;
const MODEL = 'assets/demo/qon/hero.json';
const HERO = 'assets/demo/textures/entity/hero.png';
const FABRIC = ['fabric.mod.json', Buffer.from('{"schemaVersion":1,"id":"demo","version":"1.0.0","name":"Demo Mod"}')];

// One square face, 16 units wide, standing on the floor and facing the
// camera, showing the whole texture (as in the paint browser tests: quad
// models face −z, so the record is written turned back).
function record(bone, corners, normal = [0, 0, 1]) {
  const back = corners.map(([x, y, z, u, v]) => [-x, y, -z, u, v]);
  return [bone, ...back.flat(), -normal[0], normal[1], -normal[2]];
}
const doc = {
  tex: ['hero.png'],
  bones: [{ n: 'body' }],
  quads: { 0: record(0, [[-8, 16, 0, 0, 0], [8, 16, 0, 1, 0], [8, 0, 0, 1, 1], [-8, 0, 0, 0, 1]]) },
};

// A flat background (the fills' area, most of the texture), a
// band of shades across the top, rings, and a corner of fully transparent
// pixels over hidden colours.
const BACK = [40, 110, 130, 255];
const inBackground = (x, y) => {
  const r = Math.hypot(x - 700, y - 650);
  return y >= 200 && !(x < 160 && y > 860) && !(r < 220 && Math.floor(r / 24) % 2 === 0);
};
function picture() {
  const data = new Uint8ClampedArray(SIZE * SIZE * 4);
  for (let y = 0; y < SIZE; y++) {
    for (let x = 0; x < SIZE; x++) {
      const r = Math.hypot(x - 700, y - 650);
      let px = BACK;
      if (y < 200) px = [x & 255, (y * 3) & 255, (x ^ y) & 255, 255];
      else if (x < 160 && y > 860) px = [(x * 7) & 255, (y * 5) & 255, 9, 0];
      else if (!inBackground(x, y)) px = [200, 60 + (Math.floor(r) & 63), 40, r < 60 ? 128 : 255];
      data.set(px, (y * SIZE + x) * 4);
    }
  }
  return { width: SIZE, height: SIZE, data };
}

let flat = 0;
for (let i = 0; i < SIZE * SIZE; i++) flat += inBackground(i % SIZE, Math.floor(i / SIZE));
const share = `${Math.round((100 * flat) / (SIZE * SIZE))}%`;

const work = mkdtempSync(join(tmpdir(), 'pelterra-bench-paint-'));
const jarPath = join(work, 'demo.jar');
writeFileSync(jarPath, zip([FABRIC, [MODEL, Buffer.from(JSON.stringify(doc))], [HERO, Buffer.from(pngBytesPx(picture()))]]));

const SLOT = `.slot[data-path="${HERO}"]`;
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The page's recorders: pointer moves and slider inputs as handled, the
// editor's draws, the model's new-side updates and the 3D renders (each
// with the end of its display frame), and long tasks.
function install() {
  const B = (window.__bench = { moves: [], downs: [], inputs: [], editor: [], rasters: [], renders: [], maps: [], cards: [], long: [] });
  const afterFrame = (entry) => {
    const ch = new MessageChannel();
    ch.port1.onmessage = () => { entry.shown = performance.now(); };
    ch.port2.postMessage(0);
  };
  window.__benchAfter = afterFrame;
  window.addEventListener('pointermove', (e) => {
    if (e.buttons) B.moves.push({ t: e.timeStamp, at: performance.now(), n: e.getCoalescedEvents?.().length ?? 1 });
  });
  window.addEventListener('pointerdown', (e) => B.downs.push({ t: e.timeStamp }), { capture: true });
  window.addEventListener('input', (e) => {
    if (e.target.matches?.('.recolour input[type=range]')) B.inputs.push({ t: e.timeStamp, at: performance.now() });
  });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) B.long.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.matches?.('canvas.live') && n.closest('.card.new')) {
          const entry = { at: performance.now() };
          B.cards.push(entry);
          afterFrame(entry);
        }
      }
    }
  }).observe(document.body, { childList: true, subtree: true });
}

// Hooks the viewer on show (its renders, rasters and textures landing) and
// the editor canvas on show (its draws); again after the panel is redrawn.
const hook = (page) => inPage(page, (m) => {
  const B = window.__bench, after = window.__benchAfter;
  const v = m.state.S.viewer;
  if (v && !v.__bench) {
    v.__bench = true;
    const render = v.renderer.render.bind(v.renderer);
    v.renderer.render = (...a) => {
      const t = performance.now();
      render(...a);
      const entry = { at: performance.now() };
      entry.took = entry.at - t;
      B.renders.push(entry);
      after(entry);
    };
    const setNewRaster = v.setNewRaster.bind(v);
    v.setNewRaster = (...a) => {
      const entry = { at: performance.now() };
      B.rasters.push(entry);
      const out = setNewRaster(...a);
      entry.took = performance.now() - entry.at;
      return out;
    };
    const replaceMap = v.replaceMap.bind(v);
    v.replaceMap = (material, tex) => {
      if (v.groups.new?.children.some((c) => c.material === material) && tex !== v.blank) B.maps.push({ at: performance.now() });
      return replaceMap(material, tex);
    };
  }
  const c = document.querySelector('.paint canvas.pxed');
  if (c && !c.__bench) {
    c.__bench = true;
    const ctx = c.getContext('2d');
    const draw = ctx.drawImage;
    ctx.drawImage = function (...a) {
      const t = performance.now();
      draw.apply(this, a);
      const entry = { at: performance.now() };
      entry.took = entry.at - t;
      B.editor.push(entry);
      after(entry);
    };
  }
  return !!v && !!c;
});

const clear = (page) => page.evaluate(() => {
  for (const k of Object.keys(window.__bench)) window.__bench[k].length = 0;
  return performance.now();
});
const histOf = (page) => inPage(page, (m) => m.state.S.hist.length);

// The display frame interval, from 60 animation frames.
const frameInterval = (page) => page.evaluate(() => new Promise((done) => {
  const ts = [];
  const tick = (t) => {
    ts.push(t);
    if (ts.length > 60) done(ts.slice(1).map((x, i) => x - ts[i]).sort((a, b) => a - b)[30]);
    else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}));

// A stroke of MOVES moves from `a` to `b` (page points), one move every
// `every` ms as a mouse reports them; then the release, until it is stored.
async function stroke(page, a, b, every = 8) {
  await page.mouse.move(...a);
  await sleep(50);
  const hist = await histOf(page);
  await hook(page);
  const t0 = await clear(page);
  await page.mouse.down();
  let next = Date.now();
  for (let i = 1; i <= MOVES; i++) {
    const f = i / MOVES;
    await page.mouse.move(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f);
    next += every;
    await sleep(Math.max(0, next - Date.now()));
  }
  await sleep(100);
  const tUp = await page.evaluate(() => performance.now());
  await page.mouse.up();
  await waitUntil(async () => (await histOf(page)) > hist, 'the stroke to be stored');
  await sleep(200);
  const got = await page.evaluate(() => JSON.parse(JSON.stringify(window.__bench)));
  return { ...got, t0, tUp };
}

// Per handled move: its time to the end of the frame that drew it in the
// editor, and in the 3D preview (the first render after the first raster
// handed to the model after the move).
function moveLatencies(run) {
  const editor = [], model = [], parts = { queued: [], waited: [], drawn: [] };
  for (const mv of run.moves) {
    const d = run.editor.find((e) => e.at >= mv.at && e.shown);
    if (d) {
      editor.push(d.shown - mv.t);
      parts.queued.push(mv.at - mv.t);
      parts.waited.push(d.at - mv.at);
      parts.drawn.push(d.shown - d.at);
    }
    const r = run.rasters.find((e) => e.at >= mv.at);
    const f = r && run.renders.find((e) => e.at >= r.at && e.shown);
    if (f) model.push(f.shown - mv.t);
  }
  return { editor, model, parts };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const worst = (xs) => Math.max(...xs);
const ms = (t) => (t === undefined || !Number.isFinite(t) ? 'n/a' : `${t.toFixed(1)} ms`);
const longest = (long, from, to) => Math.max(0, ...long.filter((e) => e.start >= from && e.start < to).map((e) => e.ms));
const taskText = (t) => (t ? `${t.toFixed(0)} ms` : 'none over 50 ms');

function reportStrokes(what, runs, frame) {
  const editor = [], model = [];
  const took = { editor: [], rasters: [], renders: [] }, parts = { queued: [], waited: [], drawn: [] };
  let moves = 0, events = 0, during = 0, release = 0;
  for (const run of runs) {
    const l = moveLatencies(run);
    editor.push(...l.editor);
    for (const k of Object.keys(parts)) parts[k].push(...l.parts[k]);
    model.push(...l.model);
    for (const k of Object.keys(took)) took[k].push(...run[k].filter((e) => e.at < run.tUp).map((e) => e.took));
    moves += run.moves.length;
    events += run.moves.reduce((n, mv) => n + mv.n, 0);
    during = Math.max(during, longest(run.long, run.t0, run.tUp));
    release = Math.max(release, longest(run.long, run.tUp, Infinity));
  }
  console.log(`  ${what}: ${runs.length} strokes of ${MOVES} mouse moves; ${moves} pointermove events handled (${events} with the coalesced ones)`);
  console.log(`    move -> editor shows it: median ${ms(median(editor))}, worst ${ms(worst(editor))} (target <= one frame, ${ms(frame)}); over a frame: ${editor.filter((t) => t > frame).length} of ${editor.length}`);
  console.log(`    move -> 3D preview shows it: median ${ms(median(model))}, worst ${ms(worst(model))} (target <= one frame, ${ms(frame)}); over a frame: ${model.filter((t) => t > frame).length} of ${model.length}`);
  console.log(`    of which, median (worst): the move waiting for the page ${ms(median(parts.queued))} (${ms(worst(parts.queued))}), its handling to the editor's draw at the next frame ${ms(median(parts.waited))} (${ms(worst(parts.waited))}), the draw to the frame's end ${ms(median(parts.drawn))} (${ms(worst(parts.drawn))})`);
  console.log(`    JS calls of a frame, median (worst): the editor's drawImage ${ms(median(took.editor))} (${ms(worst(took.editor))}), setNewRaster ${ms(median(took.rasters))} (${ms(worst(took.rasters))}), renderer.render ${ms(median(took.renders))} (${ms(worst(took.renders))}); 3D renders ${took.renders.length} for ${took.rasters.length} rasters`);
  console.log(`    longest main-thread task while painting: ${taskText(during)} (target <= 50 ms); on release (the stroke stored): ${taskText(release)}`);
}

// The page point over a point of the new model's slot 0.
const modelPoint = (page, point) => inPage(page, (m, p) => {
  const viewer = m.state.S.viewer;
  const mesh = viewer.groups.new.children[0];
  viewer.scene.updateMatrixWorld();
  const v = mesh.localToWorld(new mesh.position.constructor(...p)).project(viewer.camera);
  const r = viewer.canvas.getBoundingClientRect();
  return [r.left + ((v.x + 1) / 2) * r.width, r.top + ((1 - v.y) / 2) * r.height];
}, point);

async function openPanel(page, name) {
  await page.click(`${SLOT} .card.new .cbtns button:text-is("${name}")`);
}

async function setColour(page, hex) {
  await page.fill(`${SLOT} .paint input.phex`, hex);
  await page.press(`${SLOT} .paint input.phex`, 'Enter');
  await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.value === want, [`${SLOT} .paint input.phex`, hex]);
}

const engine = await startEngine();
const browser = await launchBrowser();
try {
  const page = await openStudio(browser, engine, { viewport: { width: 1600, height: 1500 } });
  await page.evaluate(install);
  await openIn(page, jarPath);
  await inPage(page, (m, p) => m.hooks.select(m.state.S.subjects.find((x) => x.type === 'model' && x.slots.includes(p)).key), HERO);
  await page.waitForSelector(SLOT);
  // The model held still, so the point under the pointer is known.
  await page.click('#bSpin');
  await waitUntil(() => inPage(page, (m, p) => {
    const { viewer, v3slots } = m.state.S;
    const mesh = viewer?.groups.new?.children[0];
    return v3slots?.[0] === p && !!mesh && mesh.material.map !== viewer.blank;
  }, HERO), 'the model to be shown');
  await openPanel(page, 'Paint');
  await page.waitForSelector(`${SLOT} .paint canvas.pxed[data-zoom]`);
  const frame = await frameInterval(page);
  const zoom = await page.$eval(`${SLOT} .paint canvas.pxed`, (c) => c.dataset.zoom);
  console.log(`== paint: a ${SIZE}×${SIZE} texture on a one-face model (editor zoom ${Number(zoom).toFixed(3)}); display frame: ${ms(frame)}; load average ${loadavg()[0].toFixed(2)} on ${cpus().length} cores`);

  // 4. Fills, first, so the flat background is whole: contiguous over it
  // (its colour changing each time), then one colour everywhere.
  await page.keyboard.press('g');
  await page.waitForSelector(`${SLOT} .paint button[data-tool="fill"].on`);
  const fills = { contiguous: [], global: [] }, fillParts = { contiguous: [], global: [] };
  let fillLong = 0;
  for (const mode of ['contiguous', 'global']) {
    await page.click(`${SLOT} .paint button[data-fill="${mode}"]`);
    await page.waitForSelector(`${SLOT} .paint button[data-fill="${mode}"].on`);
    for (let i = 0; i < 2 * STROKES; i++) {
      await setColour(page, ['#336699', '#993366', '#669933'][i % 3]);
      // A background pixel: right of the transparent corner, below the rings.
      const at = await page.$eval(`${SLOT} .paint canvas.pxed`, (c, size) => {
        const r = c.getBoundingClientRect();
        const [zoom, [px, py]] = [Number(c.dataset.zoom), c.dataset.pan.split(',').map(Number)];
        return [r.left + px + (size * 0.3 + 0.5) * zoom, r.top + py + (size * 0.97 + 0.5) * zoom];
      }, SIZE);
      await page.mouse.move(...at);
      await sleep(50);
      const hist = await histOf(page);
      await hook(page);
      await clear(page);
      await page.mouse.down();
      await page.mouse.up();
      await waitUntil(async () => (await histOf(page)) > hist, 'the fill to be stored');
      await sleep(200);
      const got = await page.evaluate(() => JSON.parse(JSON.stringify(window.__bench)));
      const t0 = got.downs[0].t;
      const d = got.editor.find((e) => e.at >= t0 && e.shown);
      fills[mode].push(d ? d.shown - t0 : NaN);
      if (d) fillParts[mode].push([d.at - t0, d.shown - d.at]);
      fillLong = Math.max(fillLong, longest(got.long, t0, Infinity));
    }
  }
  for (const [mode, times] of Object.entries(fills)) {
    console.log(`  fill, ${mode === 'contiguous' ? `contiguous over the flat background (${share} of the texture)` : 'same colour everywhere'}: click -> editor shows it: median ${ms(median(times))}, worst ${ms(worst(times))} (target <= 100 ms), ${times.length} fills`);
    const parts = fillParts[mode];
    console.log(`    of which, median: the click to the editor's draw (the fill worked out) ${ms(median(parts.map((p) => p[0])))}, the draw to the frame's end (the fill's picture encoded for storing in the same task, then the frame) ${ms(median(parts.map((p) => p[1])))}`);
  }
  console.log(`    longest main-thread task of a fill (the fill and its storing): ${taskText(fillLong)}`);

  await page.keyboard.press('b');
  await page.waitForSelector(`${SLOT} .paint button[data-tool="pencil"].on`);

  // 1. Strokes across the editor, size 1, alternating colours.
  // The picture's place in the editor (fitted into it).
  const box = await page.$eval(`${SLOT} .paint canvas.pxed`, (c, size) => {
    const r = c.getBoundingClientRect();
    const [zoom, [px, py]] = [Number(c.dataset.zoom), c.dataset.pan.split(',').map(Number)];
    return { left: r.left + px, top: r.top + py, w: size * zoom, h: size * zoom };
  }, SIZE);
  const editorRuns = [];
  for (let i = 0; i < STROKES; i++) {
    await setColour(page, i % 2 ? '#ffcc00' : '#ff0000');
    const y = box.top + box.h * (0.3 + 0.2 * i / Math.max(1, STROKES));
    editorRuns.push(await stroke(page, [box.left + box.w * 0.1, y], [box.left + box.w * 0.9, y + box.h * 0.1]));
  }
  reportStrokes('pencil stroke in the editor', editorRuns, frame);

  // 2. Strokes on the model's new side.
  const modelRuns = [];
  for (let i = 0; i < STROKES; i++) {
    await setColour(page, i % 2 ? '#00ff00' : '#0000ff');
    const a = await modelPoint(page, [-6, 4 + i, 0]);
    const b = await modelPoint(page, [6, 10 + i, 0]);
    modelRuns.push(await stroke(page, a, b));
  }
  reportStrokes('pencil stroke on the 3D model', modelRuns, frame);

  // 3. Hue slider drags on the Recolour panel, with the mouse.
  await page.click(`${SLOT} .paint button:text-is("Close")`);
  await openPanel(page, 'Recolour');
  const HUE = `${SLOT} .recolour input[data-key="hue"]`;
  await page.waitForSelector(HUE);
  await hook(page);
  const drags = [];
  for (let i = 0; i < STROKES; i++) {
    const r = await page.$eval(HUE, (el) => {
      el.scrollIntoView({ block: 'center' });
      const b = el.getBoundingClientRect();
      return { left: b.left, top: b.top, w: b.width, h: b.height };
    });
    const y = r.top + r.h / 2;
    const hist = await histOf(page);
    const [from, to] = i % 2 ? [r.left + r.w - 4, r.left + 4] : [r.left + 4, r.left + r.w - 4];
    await page.mouse.move(from, y);
    await sleep(50);
    const t0 = await clear(page);
    await page.mouse.down();
    let next = Date.now();
    for (let k = 1; k <= MOVES; k++) {
      await page.mouse.move(from + (to - from) * k / MOVES, y);
      next += 16;
      await sleep(Math.max(0, next - Date.now()));
    }
    await sleep(300);
    const tUp = await page.evaluate(() => performance.now());
    await page.mouse.up();
    await waitUntil(async () => (await histOf(page)) > hist, 'the recolour to be stored');
    await sleep(200);
    const got = await page.evaluate(() => JSON.parse(JSON.stringify(window.__bench)));
    drags.push({ ...got, t0, tUp });
  }
  // Preview updates a second from the first input to the last one, and the
  // gaps between updates (the worst as the lowest rate).
  const rates = (list, run) => {
    const first = run.inputs[0]?.at, last = run.inputs.at(-1)?.at;
    const ups = list.filter((e) => e.at >= first && e.at <= last + 1000 && e.at < run.tUp);
    const span = (ups.at(-1)?.at ?? first) - first;
    const gaps = ups.slice(1).map((e, k) => e.at - ups[k].at);
    return { count: ups.length, fps: span > 0 ? ((ups.length - 1) * 1000) / span : 0, gaps, lag: ups.length ? ups.at(-1).at - last : NaN };
  };
  const lasted = drags.map((run) => (run.inputs.at(-1)?.at ?? 0) - (run.inputs[0]?.at ?? 0));
  console.log(`  hue slider drag: ${drags.length} drags of ${MOVES} mouse moves sent one each 16 ms (each waits for the page to take the last); the drag lasted median ${ms(median(lasted))}, worst ${ms(worst(lasted))}`);
  // The model takes a step either as a picture that lands (a texture
  // replaced) or as a raster handed to it.
  const modelUpdates = (run) => [...run.maps, ...run.rasters].sort((a, b) => a.at - b.at);
  for (const [what, listOf] of [['new card', (run) => run.cards], ['3D preview', modelUpdates]]) {
    const fps = [], gaps = [], lags = [];
    let counts = 0, inputs = 0;
    for (const run of drags) {
      const r = rates(listOf(run), run);
      fps.push(r.fps);
      gaps.push(...r.gaps);
      lags.push(r.lag);
      counts += r.count;
      inputs += run.inputs.length;
    }
    console.log(`    ${what}: ${counts} updates for ${inputs} input events; updates a second per drag: median ${median(fps).toFixed(1)}, worst ${Math.min(...fps).toFixed(1)} (target >= 30); gap between updates: median ${ms(median(gaps))}, worst ${ms(worst(gaps))}; last input -> last update: worst ${ms(worst(lags))}`);
  }
  const dragLong = Math.max(...drags.map((run) => longest(run.long, run.t0, run.tUp)));
  const storeLong = Math.max(...drags.map((run) => longest(run.long, run.tUp, Infinity)));
  console.log(`    longest main-thread task while dragging: ${taskText(dragLong)}; on release (stored): ${taskText(storeLong)}`);
  if (page.errors?.length) console.log(`  page errors: ${page.errors.join(' | ')}`);
} finally {
  await browser.close();
  await engine.stop();
  rmSync(work, { recursive: true, force: true });
}
