// A real mod of blocks and items through the real engine: its block and item
// models reach their textures, every one of them previews, a block shows in
// 3D with its faces shaded apart, its animated textures play, and a block's
// texture is replaced and saved.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEngine, launchBrowser, CORPUS } from './engine.js';
import {
  openStudio, openIn, inPage, screenshot, closePages, waitInPage, applySkin, waitDialog, press, dialog, entriesOf, entryOf,
} from './helpers.js';
import { decodePNG } from '../web/test/png.js';

const FD = join(CORPUS, 'mods', 'farmersdelight-1.20', 'resources');
const haveZip = spawnSync('sh', ['-c', 'command -v zip'], { encoding: 'utf8' }).status === 0;
const skip = (!existsSync(FD) && 'the corpus is missing') || (!haveZip && 'zip is missing');

let work;
let jar;
let browser;
let engine;

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'pelterra-blocks-'));
  jar = join(work, 'farmersdelight.jar');
  const r = spawnSync('zip', ['-q', '-r', '-X', jar, '.'], { cwd: FD, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('zip failed: ' + r.stderr);
  browser = await launchBrowser();
});
after(async () => {
  await closePages();
  await browser?.close();
  await engine?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The stage's pixels as a raster.
async function stagePixels(page) {
  const shot = await page.locator('#stage canvas').screenshot();
  return decodePNG(shot);
}

describe('blocks and items of a real mod', { skip }, () => {
  test('the block and item models paint nearly every texture their files name, and each one previews', async () => {
    engine = await startEngine();
    const page = await openStudio(browser, engine);
    await openIn(page, jar);
    const seen = await inPage(page, (m) => {
      const c = m.state.S.cat;
      const named = Object.values(c.textures).filter((t) => (t.jsonRefs || []).some((p) => p.includes('/models/')));
      const painted = named.filter((t) => (t.models || []).some((id) => id.startsWith('block:') || id.startsWith('item:') || id.startsWith('model:')));
      const animated = Object.values(c.textures).filter((t) => t.animation).map((t) => t.name);
      const cats = [...new Set(m.state.S.subjects.map((s) => s.cat))];
      return {
        named: named.length, painted: painted.length, animated, cats,
        blocks: c.models.filter((x) => x.format === 'block').length, items: c.models.filter((x) => x.format === 'item').length,
      };
    });
    assert.ok(seen.painted * 100 >= seen.named * 95, `${seen.painted} of ${seen.named} textures named by model files are painted`);
    assert.ok(seen.blocks > 50 && seen.items > 50, `${seen.blocks} blocks, ${seen.items} items`);
    assert.deepEqual(seen.animated.sort(), ['stove_front_on.png', 'stove_top_on.png']);
    assert.ok(seen.cats.includes('block') && seen.cats.includes('item'));

    // Every listed block and item model, as the preview makes it: fetched
    // resolved from the engine and turned into faces, without an error.
    const failures = await inPage(page, async (m) => {
      const { loadModel } = await import('/preview.js');
      const { fileURL, blockModelURL } = await import('/api.js');
      const S = m.state.S;
      const out = [];
      for (const model of S.cat.models) {
        if (model.format !== 'block' && model.format !== 'item') continue;
        try {
          const doc = await loadModel({ S, fileURL, modelURL: blockModelURL }, model);
          const faces = Object.values(doc.quads).reduce((n, q) => n + q.length / 24, 0);
          if (!(faces > 0)) out.push(`${model.id}: no faces`);
        } catch (e) {
          out.push(`${model.id}: ${e.message}`);
        }
      }
      return out;
    });
    assert.deepEqual(failures, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a block in 3D: faces shaded apart, its animation playing; its texture replaced and saved', async () => {
    const out = join(work, 'saved', 'farmersdelight-new.jar');
    mkdirSync(join(work, 'saved'), { recursive: true });
    await engine?.stop();
    engine = await startEngine({ dialogs: [{ ok: true, path: out }] });
    const page = await openStudio(browser, engine);
    await openIn(page, jar);
    await inPage(page, (m) => m.hooks.select('m:block:farmersdelight:stove'));
    await waitInPage(page, () => import('/state.js').then((s) => (s.S.v3sig || '').startsWith('block:farmersdelight:stove')),
      undefined, 'the stove in the 3D preview');
    // Let its pictures arrive and a few frames be drawn.
    await page.waitForTimeout(1500);
    await screenshot(page, 'blocks-stove');
    const px = await stagePixels(page);
    // Count pixels by brightness band; the background is the most common colour.
    const counts = new Map();
    for (let i = 0; i < px.data.length; i += 4) {
      const key = px.data.slice(i, i + 3).join(',');
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    const background = [...counts.entries()].sort((a, b) => b[1] - a[1])[0][0];
    const bands = new Map();
    for (let i = 0; i < px.data.length; i += 4) {
      if (px.data.slice(i, i + 3).join(',') === background) continue;
      const lum = Math.round((0.3 * px.data[i] + 0.59 * px.data[i + 1] + 0.11 * px.data[i + 2]) / 32);
      bands.set(lum, (bands.get(lum) || 0) + 1);
    }
    const drawn = [...bands.values()].reduce((a, b) => a + b, 0);
    const big = [...bands.values()].filter((n) => n > drawn * 0.08);
    assert.ok(drawn > px.data.length / 4 / 50, 'the block covers part of the stage');
    assert.ok(big.length >= 2, `the block's faces show in more than one shade (${[...bands.entries()].join(' ')})`);

    // The lit stove's top plays its frames.
    await inPage(page, (m) => m.hooks.select('m:block:farmersdelight:stove'));
    const frames = await inPage(page, async (m) => {
      const { frameOffset } = await import('/blockmodel.js');
      const t = m.state.S.cat.textures['assets/farmersdelight/textures/block/stove_top_on.png'];
      const seen = new Set();
      for (let ms = 0; ms < 4 * 8 * 50; ms += 50) seen.add(frameOffset(t, ms).v);
      return seen.size;
    });
    assert.equal(frames, 4);

    // Replace the stove's side and save as a new jar.
    const side = 'assets/farmersdelight/textures/block/stove_side.png';
    const red = await inPage(page, async () => {
      const c = document.createElement('canvas');
      c.width = 16;
      c.height = 16;
      const g = c.getContext('2d');
      g.fillStyle = '#c02020';
      g.fillRect(0, 0, 16, 16);
      return c.toDataURL('image/png').split(',')[1];
    });
    await applySkin(page, side, Buffer.from(red, 'base64'));
    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    await press(page, 'Save as new jar…');
    await waitDialog(page, 'SAVED!');
    assert.match((await dialog(page)).text, /^1 texture replaced\./);
    await press(page, 'OK');
    assert.deepEqual(entriesOf(out), entriesOf(jar));
    const saved = decodePNG(entryOf(out, side));
    assert.deepEqual([saved.width, saved.height], [16, 16]);
    assert.deepEqual([...saved.data.slice(0, 4)], [0xc0, 0x20, 0x20, 255]);
    assert.ok(entryOf(out, 'assets/farmersdelight/textures/block/stove_top.png').equals(entryOf(jar, 'assets/farmersdelight/textures/block/stove_top.png')));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an item sprite replaced: the new side\'s plate follows the new picture', async () => {
    await engine?.stop();
    engine = await startEngine();
    const page = await openStudio(browser, engine);
    await openIn(page, jar);
    const knife = 'assets/farmersdelight/textures/item/iron_knife.png';
    const full = await inPage(page, () => {
      const c = document.createElement('canvas');
      c.width = 16;
      c.height = 16;
      const g = c.getContext('2d');
      g.fillStyle = '#2060c0';
      g.fillRect(0, 0, 16, 16);
      return c.toDataURL('image/png').split(',')[1];
    });
    await applySkin(page, knife, Buffer.from(full, 'base64'));
    await inPage(page, (m) => m.hooks.select('m:item:farmersdelight:iron_knife'));
    const faces = await waitInPage(page, () => import('/state.js').then(({ S }) => {
      const count = (g) => g?.children?.[0]?.geometry?.getAttribute('position')?.count;
      const old = count(S.viewer?.groups?.old), now = count(S.viewer?.groups?.new);
      return old && now && old !== now ? { old, now } : null;
    }), undefined, 'the new side with a plate of its own');
    // A full 16x16 square: front and back, and one side per pixel along its
    // outline (4 corners per face).
    assert.equal(faces.now, (2 + 4 * 16) * 4, `new plate ${faces.now} vertices, old ${faces.old}`);
    // Let its pictures arrive and a few frames be drawn.
    await page.waitForTimeout(1500);
    await screenshot(page, 'blocks-item-replaced');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
