// The sidebar list and the subject view against the real engine, with
// jars zipped at test time from real mod resource trees of the corpus.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, extname } from 'node:path';
import { startEngine, launchBrowser, CORPUS } from './engine.js';
import { openStudio, inPage, screenshot, toasts, listAll, showRow } from './helpers.js';

// PELTERRA_WEB_DIR serves the page's own files from a folder instead of the
// engine's embedded copy, so page changes can be tried without a rebuild.
const WEB_DIR = process.env.PELTERRA_WEB_DIR || '';
const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html' };
const ASSETS = {
  'three.module.js': 'node_modules/three/build/three.module.js',
  'OrbitControls.js': 'node_modules/three/examples/jsm/controls/OrbitControls.js',
};
async function overlay(page) {
  if (!WEB_DIR) return;
  await page.route(/\/[A-Za-z0-9.]+\.(js|css|html)(\?.*)?$/, (r) => {
    const name = new URL(r.request().url()).pathname.slice(1);
    const file = ASSETS[name] ? join(WEB_DIR, '..', ASSETS[name]) : join(WEB_DIR, name);
    if (!existsSync(file)) return r.continue();
    return r.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] });
  });
}

const MODS = join(CORPUS, 'mods');
let browser, engine, work, mcaJar, geckoJar;

function zipTree(dir, out, leaveOut = []) {
  execFileSync('zip', ['-q', '-r', '-X', out, '.', ...(leaveOut.length ? ['-x', ...leaveOut] : [])], { cwd: dir });
  return out;
}

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'pelterra-catalogue-'));
  // Without its block and item models the villager mod is a mod of loose
  // textures, as the tests of loose textures want.
  mcaJar = zipTree(join(MODS, 'mca-fabric', 'resources'), join(work, 'mca-fabric.jar'), ['assets/*/models/*', 'assets/*/blockstates/*']);
  geckoJar = zipTree(join(MODS, 'geckolib-neoforge-1.20.4', 'resources'), join(work, 'geckolib-neoforge.jar'));
  browser = await launchBrowser();
  engine = await startEngine();
});
after(async () => {
  await browser?.close();
  await engine?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

async function studio(opts = {}) {
  return openStudio(browser, engine, { ...opts, before: overlay });
}

async function open(page, path) {
  await inPage(page, (m, p) => m.input.openPath(p), path);
  await page.waitForFunction(() => !document.getElementById('loader').classList.contains('on'));
}

const chips = (page) => page.$$eval('#cats .cat', (els) => els.map((e) => [e.firstChild.textContent, Number(e.querySelector('.n').textContent), e.classList.contains('on')]));
// The list makes only the rows near its view: it is scrolled through.
const listRows = (page) => listAll(page);
const state = (page) => inPage(page, (m) => ({
  sel: m.state.S.sel, filter: m.state.S.filter, q: m.state.S.q, picked: Object.keys(m.state.S.picked),
  subjects: m.state.S.subjects.map((s) => ({ key: s.key, cat: s.cat, name: s.name, slots: s.slots })),
}));

describe('a mod with geo models', () => {
  let page, st;
  before(async () => {
    page = await studio();
    await open(page, geckoJar);
    st = await state(page);
  });
  after(async () => { await page?.close(); });

  test('chips show the categories that have subjects, with their counts', async () => {
    assert.ok(st.subjects.some((s) => s.key.startsWith('m:')), 'some model subjects');
    const counts = {};
    for (const s of st.subjects) counts[s.cat] = (counts[s.cat] || 0) + 1;
    const got = await chips(page);
    assert.deepEqual(got[0], ['All', st.subjects.length, true]);
    const labels = {
      character: 'Characters', creature: 'Creatures', prop: 'Props', scene: 'Scenes', other: 'Loose', bbmodel: '.bbmodel', bbs: 'BBS',
      block: 'Blocks', item: 'Items',
    };
    for (const [label, n] of got.slice(1)) {
      const cat = Object.keys(labels).find((k) => labels[k] === label);
      assert.equal(n, counts[cat], label);
    }
    assert.equal(got.length - 1, Object.keys(counts).length);
    assert.deepEqual(page.errors, []);
  });

  test('the list groups subjects under headings, each item with a thumbnail and a sub-line', async () => {
    const rows = await listRows(page);
    assert.match(rows[0], /^# /);
    const items = rows.filter((r) => !r.startsWith('# '));
    assert.deepEqual(items, st.subjects.map((s) => s.key));
    // One heading per run of a category.
    let runs = 0;
    st.subjects.forEach((s, i) => { if (i === 0 || st.subjects[i - 1].cat !== s.cat) runs++; });
    assert.equal(rows.length - items.length, runs);
    await page.waitForFunction(() => document.querySelectorAll('#list .thumb canvas').length > 5);
    const first = await page.$eval('#list .item', (e) => ({ name: e.querySelector('.nm').textContent, sub: e.querySelector('.sub').textContent, title: e.title }));
    assert.match(first.sub, /\d+ textures?|\d+×\d+ · /);
    assert.ok(first.title.length > 0);
  });

  test('searching by part of a texture path finds the model that paints it', async () => {
    const model = st.subjects.find((s) => s.key.startsWith('m:'));
    const piece = model.slots[0].split('/').slice(-1)[0].replace('.png', '').toUpperCase();
    await page.fill('#search', '  ' + piece + ' ');
    const rows = (await listRows(page)).filter((r) => !r.startsWith('# '));
    assert.ok(rows.includes(model.key), `${piece} → ${rows}`);
    await page.fill('#search', 'no such thing anywhere');
    assert.deepEqual(await page.$$eval('#list > *', (els) => els.map((e) => e.textContent)), ['Nothing matches.']);
    await page.fill('#search', '');
    assert.equal((await listRows(page)).filter((r) => !r.startsWith('# ')).length, st.subjects.length);
  });

  test('a category chip filters the list', async () => {
    const got = await chips(page);
    const [label, n] = got[1];
    await page.click(`#cats .cat >> nth=1`);
    const rows = await listRows(page);
    assert.equal(rows.filter((r) => !r.startsWith('# ')).length, n);
    assert.equal(rows.filter((r) => r.startsWith('# ')).length, 1);
    assert.deepEqual((await chips(page)).find((c) => c[2]), [label, n, true]);
    await page.click('#cats .cat >> nth=0');
  });

  test('selecting a model shows its subject view with slots, uses and bone chips', async () => {
    const model = st.subjects.find((s) => s.key === 'm:gremlin') || st.subjects.find((s) => s.key.startsWith('m:'));
    await page.click(`#list .item[data-key="${model.key}"]`);
    assert.equal((await state(page)).sel, model.key);
    assert.equal(await page.textContent('#subject .stitle'), model.name);
    const tags = await page.$$eval('#subject .tags .tag', (els) => els.map((e) => e.textContent));
    assert.match(tags[1], /\.geo\.json$/);
    assert.match(tags[2], /^\d+ bones · \d+ faces$/);
    assert.equal(await page.textContent('#subject .shead .btn.stone'), 'Export model');
    assert.equal(await page.textContent('#subject .shead .btn:not(.stone)'), '✎ Rename');
    const slots = await page.$$eval('#subject .slot', (els) => els.map((e) => ({
      path: e.dataset.path,
      head: e.querySelector('.slothead h3').textContent,
      faces: e.querySelector('.slothead .faces')?.textContent,
      old: e.querySelector('.card.old .clabel span').textContent,
      neu: e.querySelector('.card.new .clabel span').textContent,
      arrow: e.querySelector('.arrow .cap').textContent,
      hint: e.querySelector('.drop .hint')?.textContent,
      views: [...e.querySelectorAll('.vsw .vbtn')].map((b) => b.textContent),
      word: e.querySelector('.card.new .word').textContent,
      summary: e.querySelector('.det summary').textContent,
    })));
    assert.deepEqual(slots.map((s) => s.path), model.slots);
    const s0 = slots[0];
    assert.match(s0.head, /^#1 {2}[A-Z ]+$/);
    assert.match(s0.faces, /^\d+ faces$/);
    assert.equal(s0.old, 'OLD SKIN');
    assert.equal(s0.neu, 'NEW SKIN');
    assert.equal(s0.arrow, 'DROP →');
    assert.match(s0.hint, /^DROP NEW SKINPNG · \d+×\d+ recommended$/);
    assert.ok(s0.views.includes('Texture') && s0.views.includes('Parts'), s0.views.join());
    assert.equal(s0.word, 'empty');
    assert.match(s0.summary, /^▸ Details\d+ parts?/);
    // The old card shows the texture.
    await page.waitForSelector('#subject .slot .card.old .view .pic');

    // Bone chips sit in the details section, hidden effect bones left out.
    const cat = await inPage(page, (m, key) => m.state.S.byKey[key].model.slots, model.key);
    await page.click('#subject .slot >> nth=0 >> summary');
    const bones = await page.$$eval('#subject .slot >> nth=0 >> .chip.bone', (els) => els.map((e) => e.textContent));
    const visible = cat[0].bones.filter((b) => !/^(mcfx_|fx_)/.test(b));
    assert.equal(bones.length, Math.min(40, visible.length));
    assert.equal(await inPage(page, (m, p) => m.state.S.partsView[p], model.slots[0]), true);

    // Hovering the drop zone marks it for the page; one slot means no 3D highlight.
    await page.hover('#subject .slot >> nth=0 >> .drop');
    assert.deepEqual(await inPage(page, (m) => [m.state.S.hoverSrc, m.state.S.viewer.highlighted]), [model.slots[0], null]);
    await page.hover('#subject .stitle');
    assert.deepEqual(await inPage(page, (m) => [m.state.S.hoverSrc, m.state.S.viewer.highlighted]), [null, null]);
    await screenshot(page, 'catalogue-model');
  });

  test('the Texture / Figure / Parts switch changes the old card and is kept per texture', async () => {
    const sel = (await state(page)).sel;
    const p = (await state(page)).subjects.find((s) => s.key === sel).slots[0];
    await page.click('#subject .slot >> nth=0 >> .vbtn:text-is("Parts")');
    assert.equal(await inPage(page, (m, q) => m.state.S.figure[q], p), 'parts');
    assert.equal(await page.textContent('#subject .slot >> nth=0 >> .vbtn.on'), 'Parts');
    // The parts view draws the parts overlay over the texture.
    await page.waitForSelector('#subject .slot .card.old .view canvas.pic.parts');
    assert.equal(await page.$$eval('#subject .slot >> nth=0 >> .card.old .view > img', (els) => els.length), 0);
    await page.click('#subject .slot >> nth=0 >> .vbtn:text-is("Figure")');
    assert.equal(await inPage(page, (m, q) => m.state.S.figure[q], p), true);
    await page.waitForSelector('#subject .slot .card.old .view.figure canvas.pic');
    assert.equal(await page.$$eval('#subject .slot .drop.figure', (els) => els.length), 1);
    await screenshot(page, 'catalogue-figure');
    await page.click('#subject .slot >> nth=0 >> .vbtn:text-is("Texture")');
    assert.equal(await inPage(page, (m, q) => m.state.S.figure[q], p), false);
    await page.waitForSelector('#subject .slot .card.old .view:not(.figure) img.pic');
    assert.equal(await page.textContent('#subject .slot >> nth=0 >> .vbtn.on'), 'Texture');
  });

  test('the 3D preview shows the selected model', async () => {
    await page.waitForFunction(() => getComputedStyle(document.getElementById('empty3d')).display === 'none');
    const sig = await inPage(page, (m) => m.state.S.v3sig);
    assert.match(sig, new RegExp('^' + (await state(page)).sel.slice(2) + '\\|'));
  });

  test('header and title follow the open file', async () => {
    assert.equal(await page.isDisabled('#bSave'), false);
    assert.equal(await page.isDisabled('#bExport'), false);
    assert.equal(await page.textContent('#saveTxt'), 'Save JAR');
    assert.equal(await page.textContent('#chgCount'), '0');
    assert.equal(await page.title(), 'Pelterra — geckolib-neoforge.jar');
    assert.equal(await page.textContent('#changes .sechead'), 'PENDING CHANGES · 0 FILES');
    assert.equal(await page.textContent('#changes .chnone'), 'No changes yet. Drop a PNG onto a NEW SKIN slot.');
  });

  test('a rename hint and a rename show their notes on the model', async () => {
    const key = (await state(page)).sel;
    const id = key.slice(2);
    // A picture for the model named after another character brings the offer.
    const tex = await inPage(page, (m, k) => m.state.S.byKey[k].slots[0], key);
    await inPage(page, async (m, p) => {
      const c = document.createElement('canvas');
      c.width = 16;
      c.height = 16;
      c.getContext('2d').fillRect(0, 0, 16, 16);
      await m.hooks.setEdit(p, c.toDataURL('image/png'), 'goblin.png', {}, true);
    }, tex);
    assert.equal(await page.textContent('#subject .rnote > span'),
      `New skin “goblin” — rename this character to goblin too? Then /morph ${id} becomes /morph goblin.`);
    assert.deepEqual(await page.$$eval('#subject .rnote .btn', (els) => els.map((e) => e.textContent)), ['Rename to goblin…', 'No thanks']);
    await page.click('#subject .rnote .btn:text-is("No thanks")');
    assert.equal(await page.$$eval('#subject .rnote', (els) => els.length), 0);
    assert.equal(await inPage(page, (m, i) => m.state.S.renameHints[i], id), undefined);
    await inPage(page, (m, p) => m.hooks.removeEdit(p), tex);

    await inPage(page, (m, i) => { m.state.S.renames[i] = 'goblin'; m.hooks.afterChange(); }, id);
    assert.equal(await page.textContent('#subject .rnote > span'), `Renamed: ${id} → goblin — after saving, commands use /morph goblin`);
    assert.equal(await page.textContent('#chgCount'), '1');
    assert.equal(await page.title(), 'Pelterra — geckolib-neoforge.jar (1 changed)');
    await page.click('#subject .rnote .btn:text-is("Undo rename")');
    assert.deepEqual(await inPage(page, (m) => Object.keys(m.state.S.renames)), []);
    assert.equal(await page.textContent('#chgCount'), '0');
    assert.equal(await page.title(), 'Pelterra — geckolib-neoforge.jar');
  });

  test('selection mode picks models, and a texture click still selects', async () => {
    await page.click('#bSelMode');
    assert.equal(await page.textContent('#bSelMode'), '✕ Done selecting');
    assert.equal(await page.isVisible('#selbar'), true);
    assert.equal(await page.textContent('#selbar .selcount'), '0 selected');
    assert.equal(await page.isDisabled('#selbar .btn.gold'), true);
    const before = (await state(page)).sel;
    const models = st.subjects.filter((s) => s.key.startsWith('m:'));
    const other = models.find((s) => s.key !== before);
    await page.click(`#list .item[data-key="${other.key}"]`);
    let now = await state(page);
    assert.equal(now.sel, before, 'a model click only picks');
    assert.deepEqual(now.picked, [other.key.slice(2)]);
    assert.equal(await page.textContent('#selbar .selcount'), '1 selected');
    assert.equal(await page.isDisabled('#selbar .btn.gold'), false);
    // The check box toggles too.
    await page.click(`#list .item[data-key="${other.key}"] .pick`);
    assert.deepEqual((await state(page)).picked, []);
    await page.click('#selbar .btn:text-is("All")');
    assert.equal((await state(page)).picked.length, models.length);
    // Every model row the list has made is marked (it makes only those near its view).
    const made = await page.$$eval('#list .item[data-key^="m:"]', (els) => els.length);
    assert.ok(made > 0);
    assert.equal(await page.$$eval('#list .item.picked', (els) => els.length), made);
    await page.click('#selbar .btn:text-is("None")');
    assert.deepEqual((await state(page)).picked, []);
    const tex = st.subjects.find((s) => s.key.startsWith('t:'));
    if (tex) {
      assert.equal(await page.$$eval(`#list .item[data-key="${CSS_escape(tex.key)}"] .pick.gap`, (els) => els.length), 1);
      await page.click(`#list .item[data-key="${CSS_escape(tex.key)}"]`);
      assert.equal((await state(page)).sel, tex.key);
    }
    await page.click('#list .item.picked, #list .item[data-key^="m:"] >> nth=0');
    await screenshot(page, 'catalogue-select-mode');
    await page.click('#bSelMode');
    assert.deepEqual((await state(page)).picked, []);
    assert.equal(await page.isVisible('#selbar'), false);
  });
});

// Attribute selectors need quotes escaped; texture keys are plain paths.
function CSS_escape(s) { return s.replace(/"/g, '\\"'); }

describe('a mod of loose textures, next to another tab', () => {
  let page;
  before(async () => {
    page = await studio();
    await open(page, mcaJar);
  });
  after(async () => { await page?.close(); });

  test('loose textures are listed with their size and folder, and a texture subject has no rename or export', async () => {
    const st = await state(page);
    assert.ok(st.subjects.length > 50);
    const chipsNow = await chips(page);
    assert.equal(chipsNow[0][0], 'All');
    assert.ok(chipsNow.some((c) => c[0] === 'Loose'));
    const tex = st.subjects.find((s) => s.key.startsWith('t:'));
    await page.click(`#list .item[data-key="${tex.key}"]`);
    assert.equal(await page.$$eval('#subject .shead .btn', (els) => els.length), 0);
    const tags = await page.$$eval('#subject .tags .tag', (els) => els.map((e) => e.textContent));
    assert.deepEqual(tags, [tex.slots[0]]);
    const sub = await page.textContent(`#list .item[data-key="${tex.key}"] .sub`);
    assert.match(sub, /^\d+×\d+ · /);
    assert.equal(await page.$$eval('#subject .vbtn:text-is("Parts")', (els) => els.length), 0);
    assert.match(await page.textContent('#subject .slothead h3'), /^#1 {2}TEXTURE$/);
  });

  test('a texture with identical copies lists them as read-only chips', async () => {
    const withCopies = await inPage(page, (m) => {
      const t = Object.values(m.state.S.cat.textures).find((x) => x.copies && x.copies.length && !(x.models && x.models.length));
      return t ? t.path : null;
    });
    if (!withCopies) return;
    await inPage(page, (m, p) => m.hooks.jumpToSource(p), withCopies);
    await page.click('#subject .slot >> nth=0 >> summary');
    const head = await page.textContent('#subject .uses .uhead h4');
    assert.match(head, /^SAME SKIN IS ALSO USED IN \d+ OTHER PLACES? — THEY UPDATE TOGETHER$/);
    const chip = await page.$eval('#subject .chip.copy:not(.self)', (e) => ({ title: e.title, on: e.classList.contains('on') }));
    assert.equal(chip.title, 'Drop a new skin first — then you can choose which copies get it');
    assert.equal(chip.on, true); // applyLinked is on by default
    await screenshot(page, 'catalogue-texture');
  });

  test('the list, filter and selection survive a tab switch', async () => {
    // The engine still held the first file, so the page started with it in a tab of its own.
    const names = () => page.$$eval('#tabbar .tab .nm', (els) => els.map((e) => e.textContent));
    assert.equal((await names()).length, 2);
    await page.fill('#search', 'villager');
    const rowsBefore = await listRows(page);
    assert.ok(rowsBefore.length > 1);
    const selBefore = (await state(page)).sel;
    await page.click('#tabbar .tab >> nth=0 >> .nm');
    assert.equal(await page.inputValue('#search'), '');
    assert.equal(await page.title(), 'Pelterra — geckolib-neoforge.jar');
    assert.notDeepEqual(await listRows(page), rowsBefore);
    await page.click('#tabbar .tab >> nth=1 >> .nm');
    assert.equal(await page.inputValue('#search'), 'villager');
    assert.deepEqual(await listRows(page), rowsBefore);
    assert.equal((await state(page)).sel, selBefore);
    assert.equal(await page.title(), 'Pelterra — mca-fabric.jar');
    assert.equal(await page.textContent('#subject .stitle'), (await state(page)).subjects.find((s) => s.key === selBefore).name);
    assert.deepEqual((await toasts(page)).filter((t) => t[0] === 'err'), []);
    assert.deepEqual(page.errors, []);
    await screenshot(page, 'catalogue-tabs');
  });

  test('edit states are drawn from the effective replacements', async () => {
    // A 10×6 picture on a square texture: stretched, with a warning that offers padding.
    const { path, copy } = await inPage(page, async (m) => {
      const S = m.state.S;
      const t = Object.values(S.cat.textures).find((x) => x.copies && x.copies.length === 1 && !(x.models && x.models.length) && x.w === 16 && x.h === 16);
      const c = document.createElement('canvas');
      c.width = 10;
      c.height = 6;
      c.getContext('2d').fillStyle = '#e33';
      c.getContext('2d').fillRect(0, 0, 10, 6);
      await m.hooks.setEdit(t.path, c.toDataURL('image/png'), 'red.png');
      return { path: t.path, copy: t.copies[0] };
    });
    const histLength = () => inPage(page, (m) => m.state.S.hist.length);
    assert.equal(await histLength(), 1);
    const item = (p) => `#list .item[data-key="t:${p}"]`;
    await page.fill('#search', '');
    await page.dispatchEvent('#search', 'input');
    await showRow(page, 't:' + path);
    assert.equal(await page.getAttribute(item(path) + ' .st', 'title'), 'You changed this');
    await showRow(page, 't:' + copy);
    assert.equal(await page.getAttribute(item(copy) + ' .st', 'title'), 'Updated through a linked copy');
    assert.equal(await page.textContent('#chgCount'), '2');
    assert.equal(await page.title(), 'Pelterra — mca-fabric.jar (2 changed)');
    assert.equal(await page.textContent('#changes .sechead'), 'PENDING CHANGES · 2 FILES');
    const name = path.split('/').pop();
    assert.equal(await page.textContent('#changes .chrow small'), name + ' +1');
    assert.equal(await page.textContent('#changes .chhead .btn'), 'Clear');

    await showRow(page, 't:' + path);
    await page.click(item(path));
    const slot = '#subject .slot >> nth=0';
    assert.equal(await page.getAttribute(slot, 'class'), 'slot hasnew');
    assert.equal(await page.textContent(`${slot} >> .arrow .cap`), 'REPLACED');
    assert.equal(await page.textContent(`${slot} >> .card.new .clabel`), 'NEW SKIN16×16');
    assert.equal(await page.textContent(`${slot} >> .card.new .cinfo`), 'red.pngready');
    assert.equal(await page.isDisabled('#bUndo'), false);
    assert.deepEqual(await page.$$eval('#subject .slot .card.new .cbtns .btn', (els) => els.map((e) => e.textContent)), ['Browse', 'Paste', 'Save', 'Recolour', 'Paint', 'Reset']);
    assert.deepEqual(await page.$$eval('#subject .tags .tag.gold', (els) => els.map((e) => e.textContent)), ['1 changed']);
    assert.equal(await page.textContent('#subject .slot .warn'),
      '⚠ Image was 10×6 but this texture is 16×16 — it was stretched over the WHOLE texture' + 'Pad / crop instead');
    await page.waitForSelector('#subject .slot .drop .pic');

    // Copies: ticked, and a click excludes one with a history step.
    if (!(await page.$eval('#subject .slot details', (d) => d.open))) await page.click('#subject .slot summary');
    const copyChip = `#subject .chip.copy[data-path="${copy}"]`;
    assert.equal(await page.getAttribute(copyChip, 'title'), 'Click to include / exclude this copy');
    assert.match(await page.getAttribute(copyChip, 'class'), /\bon\b/);
    assert.equal(await page.textContent('#subject .uhead .btn'), 'Select none');
    await screenshot(page, 'catalogue-edited');
    await page.click(copyChip);
    assert.equal(await histLength(), 2);
    assert.doesNotMatch(await page.getAttribute(copyChip, 'class'), /\bon\b/);
    assert.equal(await page.textContent('#subject .uhead .btn'), 'Select all');
    await showRow(page, 't:' + copy);
    assert.equal(await page.$$eval(item(copy) + ' .st', (els) => els.length), 0);
    assert.equal(await page.textContent('#changes .chrow small'), name);
    assert.equal(await page.textContent('#changes .sechead'), 'PENDING CHANGES · 1 FILE');
    await page.click('#subject .uhead .btn');
    assert.equal(await histLength(), 3);
    assert.match(await page.getAttribute(copyChip, 'class'), /\bon\b/);

    // The copy shows where its new data comes from, and leads back to it.
    await showRow(page, 't:' + copy);
    await page.click(item(copy));
    assert.equal(await page.textContent(`${slot} >> .arrow .cap`), 'SYNCED');
    assert.equal(await page.textContent(`${slot} >> .card.new .clabel`), 'SYNCED COPY');
    assert.equal(await page.textContent(`${slot} >> .card.new .word`), 'linked');
    assert.match(await page.textContent('#subject .slot .note'), /^This texture is being updated automatically from “.+”\. Dropping a skin here overrides it just for this texture\.Go to source$/);
    await page.click('#subject .slot .note .btn');
    assert.equal((await state(page)).sel, 't:' + path);

    // Reset drops the edit and every marker.
    await page.click('#subject .slot .cbtns .btn.red');
    assert.equal(await page.textContent('#chgCount'), '0');
    assert.equal(await page.$$eval('#list .item .st', (els) => els.length), 0);
    assert.equal(await page.textContent('#changes .chnone'), 'No changes yet. Drop a PNG onto a NEW SKIN slot.');
    assert.equal(await page.textContent(`${slot} >> .arrow .cap`), 'DROP →');
    assert.deepEqual(page.errors, []);
  });
});

describe('a Blockbench model with variant textures', () => {
  test('textures no face uses are listed loose, so every texture can be reskinned', async () => {
    const skin = (name) => 'data:image/png;base64,' + readFileSync(join(CORPUS, 'skins/skinview3d', name)).toString('base64');
    const face = { uv: [0, 0, 16, 16], texture: 0 };
    const doc = {
      meta: { format_version: '4.5', model_format: 'free', box_uv: false },
      name: 'villager', resolution: { width: 64, height: 64 },
      elements: [{
        name: 'body', type: 'cube', uuid: 'c1', from: [-4, 0, -4], to: [4, 8, 4], origin: [0, 0, 0],
        faces: { north: face, south: face, east: face, west: face, up: face, down: face },
      }],
      outliner: ['c1'],
      textures: [
        ['villager.png', '1_8_texturemap_redux_64x64.png'], ['villager_red.png', 'skin-1.8-default-no_hd.png'],
        ['villager_blue.png', 'skin-1.8-slim-no_hd.png'],
      ].map(([name, file], i) => ({ name, id: String(i), uuid: 't' + i, width: 64, height: 64, uv_width: 64, uv_height: 64, source: skin(file) })),
    };
    const file = join(work, 'villager.bbmodel');
    writeFileSync(file, JSON.stringify(doc));
    const page = await studio();
    await open(page, file);
    const st = await state(page);
    const textures = await inPage(page, (m) => Object.keys(m.state.S.cat.textures));
    assert.equal(textures.length, 3);
    const reachable = new Set(st.subjects.flatMap((s) => s.slots));
    assert.deepEqual([...reachable].sort(), [...textures].sort());
    const loose = st.subjects.filter((s) => s.key.startsWith('t:')).map((s) => s.name);
    assert.deepEqual(loose.sort(), ['villager_blue', 'villager_red']);
    const rows = await listRows(page);
    for (const s of st.subjects) assert.ok(rows.includes(s.key), s.key);
    await screenshot(page, 'catalogue-bbmodel-variants');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
