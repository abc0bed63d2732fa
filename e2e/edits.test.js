// Edits in the studio page against the real engine: a small mod jar built
// here, images applied to its textures, linked copies, undo and redo, batches,
// the PNG chooser, the player-skin dialog and the PNG-only storage rule.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { CORPUS } from './engine.js';
import { inPage, toasts, waitUntil } from './helpers.js';
import { demoModSuite } from './demo_mod.js';
import { decodePNG } from '../web/test/png.js';

const SKINS = join(CORPUS, 'skins/skinview3d');
const HERO = 'assets/demo/textures/entity/hero.png';
const COPY = 'assets/demo/textures/entity/scene/hero_copy.png';
const CAPE = 'assets/demo/textures/entity/cape.png';

const heroBytes = readFileSync(join(SKINS, 'skin-1.8-default-no_hd.png'));
const newSkin = readFileSync(join(SKINS, '1_8_texturemap_redux_64x64.png'));
const oldSkin = readFileSync(join(SKINS, 'hacksore_64x32.png'));
const dataURL = (buf) => 'data:image/png;base64,' + buf.toString('base64');

const suite = demoModSuite('pelterra-edits-', [[HERO, heroBytes], [COPY, heroBytes], [CAPE, oldSkin]]);

async function openDemo() {
  const page = await suite.openDemo();
  // Page helpers: a drop zone for a texture, and files made from Base64.
  await page.evaluate(() => {
    window.fileOf = (b64, name, type = 'image/png') =>
      new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name, { type });
    window.dropOn = (el, files) => {
      const dt = new DataTransfer();
      for (const f of files) dt.items.add(f);
      el.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    };
  });
  return page;
}

const editsOf = (page) => inPage(page, (m) => {
  const S = m.state.S;
  return { edits: JSON.parse(JSON.stringify(S.edits)), hist: S.hist.length, fut: S.fut.length };
});
const effectiveOf = (page) => inPage(page, (m) => {
  const { out, origin } = m.edits.effective();
  return { out: { ...out }, origin: { ...origin } };
});
const lastToast = async (page) => (await toasts(page)).at(-1);
// Waits here, not in the page: a page-side wait takes the promise an async
// check returns for a true answer at once, before the edit is stored.
const oneEdit = (page) => waitUntil(async () => Object.keys((await editsOf(page)).edits).length === 1, 'one edit');

describe('edits', () => {
  test('a PNG dropped on a slot replaces it, its copy follows, undo and redo step through', async () => {
    const page = await openDemo();
    await inPage(page, (m, path) => {
      const zone = document.createElement('div');
      zone.id = 'zone';
      document.body.appendChild(zone);
      m.edits.wireDrop(zone, path);
    }, HERO);
    await page.evaluate((b64) => window.dropOn(document.getElementById('zone'), [window.fileOf(b64, 'Dragon_Skin_v2_final.png')]), newSkin.toString('base64'));
    await oneEdit(page);

    const { edits, hist } = await editsOf(page);
    const e = edits[HERO];
    assert.equal(hist, 1);
    assert.equal(e.name, 'Dragon_Skin_v2_final.png');
    assert.equal(e.mode, 'whole');
    assert.deepEqual([e.w, e.h, e.fit, e.excluded, e.stone], [64, 64, 'auto', [], true]);
    let eff = await effectiveOf(page);
    assert.equal(eff.out[HERO], dataURL(newSkin), 'an exact fit is stored byte for byte');
    assert.equal(eff.out[COPY], dataURL(newSkin));
    assert.deepEqual(eff.origin[COPY], { kind: 'linked', src: HERO });
    assert.deepEqual(eff.origin[HERO], { kind: 'user', src: HERO });
    assert.deepEqual(await lastToast(page), ['ok', 'New skin applied to hero.png + 1 linked copy']);

    // Excluding the copy, then undoing and redoing that.
    await inPage(page, (m, a) => m.edits.toggleCopy(a[0], a[1]), [HERO, COPY]);
    eff = await effectiveOf(page);
    assert.deepEqual(Object.keys(eff.out), [HERO]);
    await inPage(page, (m) => m.hooks.undo());
    eff = await effectiveOf(page);
    assert.deepEqual(Object.keys(eff.out).sort(), [COPY, HERO].sort());
    assert.deepEqual(await lastToast(page), ['ok', 'Undone']);
    await inPage(page, (m) => m.hooks.redo());
    assert.deepEqual(Object.keys((await effectiveOf(page)).out), [HERO]);
    assert.deepEqual(await lastToast(page), ['ok', 'Redone']);

    // Anything but an image is refused.
    await page.evaluate(() => window.dropOn(document.getElementById('zone'), [window.fileOf('aGVsbG8=', 'notes.txt', 'text/plain')]));
    await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent === 'Please drop a PNG image'));

    await inPage(page, (m, p) => m.edits.removeEdit(p), HERO);
    assert.deepEqual((await editsOf(page)).edits, {});
    await inPage(page, (m) => m.hooks.undo());
    assert.deepEqual(Object.keys((await editsOf(page)).edits), [HERO]);
    await inPage(page, (m) => m.edits.resetAll());
    assert.deepEqual((await editsOf(page)).edits, {});
    assert.deepEqual(await lastToast(page), ['ok', 'All changes cleared — use Undo to bring them back']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a JPEG is stored as PNG bytes, dropped or chosen through the engine', async () => {
    const page = await openDemo();
    // A JPEG of a skin, made by the browser, dropped on the hero's slot.
    const jpeg = await inPage(page, async (m, a) => {
      const zone = document.createElement('div');
      zone.id = 'zone';
      document.body.appendChild(zone);
      m.edits.wireDrop(zone, a.path);
      const img = await new Promise((ok, fail) => {
        const i = new Image();
        i.onload = () => ok(i);
        i.onerror = () => fail(new Error('the picture did not load'));
        i.src = a.url;
      });
      const c = document.createElement('canvas');
      c.width = 64;
      c.height = 64;
      c.getContext('2d').drawImage(img, 0, 0);
      const blob = await new Promise((ok) => c.toBlob(ok, 'image/jpeg', 0.9));
      window.dropOn(zone, [new File([blob], 'hero.jpg', { type: 'image/jpeg' })]);
      const url = await m.api.readFile(blob);
      return url.slice(url.indexOf(',') + 1);
    }, { path: HERO, url: dataURL(newSkin) });
    await oneEdit(page);
    const { edits } = await editsOf(page);
    assert.match(edits[HERO].raw, /^data:image\/jpeg;base64,/);
    const isPNG64 = (url) => {
      assert.match(url, /^data:image\/png;base64,iVBORw0KGgo/);
      const png = decodePNG(Buffer.from(url.split(',')[1], 'base64'));
      assert.deepEqual([png.width, png.height], [64, 64]);
    };
    let eff = await effectiveOf(page);
    isPNG64(eff.out[HERO]);
    isPNG64(eff.out[COPY]);

    // The engine's chooser labels whatever file it reads as PNG; a JPEG
    // picked through "All files" is still encoded afresh.
    const jpgPath = join(suite.work, 'Copy Skin.jpg');
    writeFileSync(jpgPath, Buffer.from(jpeg, 'base64'));
    suite.engine.setDialogs([{ path: jpgPath, ok: true }]);
    await inPage(page, (m, p) => m.edits.browsePng(p), COPY);
    const copyEdit = (await editsOf(page)).edits[COPY];
    assert.equal(copyEdit.name, 'Copy Skin.jpg');
    assert.match(copyEdit.raw, /^data:image\/png;base64,\/9j\//);
    eff = await effectiveOf(page);
    isPNG64(eff.out[COPY]);
    assert.notEqual(eff.out[COPY], copyEdit.raw);
    // A cancelled chooser changes nothing.
    const hist = (await editsOf(page)).hist;
    await inPage(page, (m, p) => m.edits.browsePng(p), COPY);
    assert.equal((await editsOf(page)).hist, hist);
    assert.equal(page.apiCalls.filter((c) => c.path === '/api/pickpng').length, 2);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the PNG chooser falls back to the page picker without native dialogs or a chooser route', async () => {
    const page = await openDemo();
    for (const how of ['no native dialogs', 'no chooser route']) {
      if (how === 'no native dialogs') await inPage(page, (m) => { m.state.S.native = false; });
      else {
        await inPage(page, (m) => { m.state.S.native = true; });
        await page.route('**/api/pickpng?**', (r) => r.fulfill({ status: 404, contentType: 'text/plain', body: '404 page not found' }));
      }
      const calls = page.apiCalls.filter((c) => c.path === '/api/pickpng').length;
      const chooser = page.waitForEvent('filechooser');
      await inPage(page, (m, p) => { m.edits.browsePng(p); }, CAPE);
      await (await chooser).setFiles({ name: 'Cape_v3.png', mimeType: 'image/png', buffer: oldSkin });
      await waitUntil(async () => (await editsOf(page)).edits[CAPE]?.name === 'Cape_v3.png', 'the chosen picture on the cape');
      assert.equal(page.apiCalls.filter((c) => c.path === '/api/pickpng').length, calls + (how === 'no chooser route' ? 1 : 0), how);
      const cape = (await editsOf(page)).edits[CAPE];
      assert.deepEqual([cape.w, cape.h], [64, 32]);
      assert.equal((await effectiveOf(page)).out[CAPE], dataURL(oldSkin));
      await inPage(page, (m, p) => m.edits.removeEdit(p), CAPE);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the subject view: a drop on the slot counts the copy, the header undoes it', async () => {
    const page = await openDemo();
    await inPage(page, (m, p) => m.hooks.select('t:' + p), HERO);
    await page.waitForSelector('#subject .drop');
    // Dragging over the slot highlights it and keeps the window overlay off.
    await page.evaluate(() => {
      const zone = document.querySelector('#subject .drop');
      const dt = new DataTransfer();
      dt.items.add(new File(['x'], 'a.png', { type: 'image/png' }));
      document.body.dispatchEvent(new DragEvent('dragenter', { dataTransfer: dt, bubbles: true }));
      zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
    });
    assert.equal(await page.$eval('#subject .drop', (el) => el.classList.contains('hot')), true);
    assert.equal(await page.$eval('#dropall', (el) => el.classList.contains('on')), false);
    await page.evaluate((b64) => window.dropOn(document.querySelector('#subject .drop'), [window.fileOf(b64, 'knight.png')]),
      newSkin.toString('base64'));
    await page.waitForFunction(() => document.getElementById('chgCount').textContent === '2');
    assert.equal(await page.$eval('#subject .drop', (el) => el.classList.contains('hot')), false);
    assert.equal(await page.isDisabled('#bUndo'), false);
    await page.click('#bUndo');
    await page.waitForFunction(() => document.getElementById('chgCount').textContent === '0');
    await page.click('#bRedo');
    await page.waitForFunction(() => document.getElementById('chgCount').textContent === '2');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('81 edits: undo steps back 80 times, a new edit empties redo', async () => {
    const page = await openDemo();
    const r = await inPage(page, async (m, a) => {
      const S = m.state.S;
      for (let i = 0; i < 81; i++) await m.edits.setEdit(i % 2 ? a.hero : a.cape, i % 2 ? a.skin : a.old, 'x' + i + '.png', null, true);
      const hist = S.hist.length;
      let undone = 0;
      while (S.hist.length) {
        m.hooks.undo();
        undone++;
      }
      const afterUndo = Object.keys(S.edits).length;
      const fut = S.fut.length;
      m.hooks.redo();
      await m.edits.setEdit(a.hero, a.skin, 'y.png', null, true);
      return { hist, undone, afterUndo, fut, futAfterEdit: S.fut.length };
    }, { hero: HERO, cape: CAPE, skin: dataURL(newSkin), old: dataURL(oldSkin) });
    // The first snapshot (no edits) fell off the stack: one edit remains.
    assert.deepEqual(r, { hist: 80, undone: 80, afterUndo: 1, fut: 80, futAfterEdit: 0 });
    await page.close();
  });

  test('a batch dropped on the window is matched by file name', async () => {
    const page = await openDemo();
    await page.evaluate((a) => window.dropOn(document.body, [
      window.fileOf(a.skin, 'HERO_COPY.png'), window.fileOf(a.skin, 'nobody.png'), window.fileOf(a.old, 'cape.png'),
    ]), { skin: newSkin.toString('base64'), old: oldSkin.toString('base64') });
    await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent.startsWith('Matched')));
    assert.deepEqual(await lastToast(page), ['warn', 'Matched 2 of 3 images by file name — no match for: nobody.png']);
    const { edits } = await editsOf(page);
    assert.deepEqual(Object.keys(edits), [COPY, CAPE]);
    // With "Update linked copies" off, a new edit starts with its copies excluded.
    await inPage(page, async (m, a) => {
      m.state.S.cfg.applyLinked = false;
      await m.edits.setEdit(a.hero, a.skin, 'hero.png');
    }, { hero: HERO, skin: dataURL(newSkin) });
    assert.deepEqual((await editsOf(page)).edits[HERO].excluded, [COPY]);
    assert.equal((await effectiveOf(page)).origin[COPY].kind, 'user');
    await page.close();
  });

  test('the petrified twin follows; a re-application is one history step', async () => {
    const page = await openDemo();
    // A base model and its stone twin, painted through textures of the jar.
    await inPage(page, (m, a) => {
      const S = m.state.S;
      const hero = { id: 'hero', display: 'Hero', format: 'java', category: 'character', stoneId: 'hero_stone', slots: [{ index: 0, texture: a.hero }] };
      const stone = { id: 'hero_stone', display: 'Hero Stone', format: 'java', category: 'character', stoneOf: 'hero', slots: [{ index: 0, texture: a.cape }] };
      S.cat.models.push(hero, stone);
      S.models.hero = hero;
      S.models.hero_stone = stone;
      S.cat.textures[a.hero].models = ['hero'];
      S.byKey['m:hero'] = { key: 'm:hero', type: 'model', model: hero, slots: [a.hero], name: 'Hero', cat: 'character', id: 'hero' };
      S.sel = 'm:hero';
    }, { hero: HERO, cape: CAPE });
    await inPage(page, (m, a) => m.edits.setEdit(a.hero, a.skin, 'Hero_Skin_v2_final.png'), { hero: HERO, skin: dataURL(newSkin) });
    assert.deepEqual(await inPage(page, (m) => ({ ...m.state.S.renameHints })), {}, 'the name of the model itself is no hint');
    assert.deepEqual(await lastToast(page), ['ok', 'New skin applied to hero.png + 1 linked copy + petrified version']);
    await inPage(page, (m, a) => m.edits.setEdit(a.hero, a.skin, 'Dragon_Skin_v2_final.png', null, true), { hero: HERO, skin: dataURL(newSkin) });
    assert.deepEqual(await inPage(page, (m) => ({ ...m.state.S.renameHints })), { hero: 'dragon' });
    await inPage(page, async (m, a) => {
      m.state.S.renames.hero = 'wyvern';
      delete m.state.S.renameHints.hero;
      await m.edits.setEdit(a.hero, a.skin, 'wyvern.png', null, true);
    }, { hero: HERO, skin: dataURL(newSkin) });
    assert.deepEqual(await inPage(page, (m) => ({ ...m.state.S.renameHints })), {}, 'already the new name of a rename');
    await inPage(page, (m) => { delete m.state.S.renames.hero; });
    let eff = await effectiveOf(page);
    assert.deepEqual(eff.origin[CAPE], { kind: 'stone', src: HERO });
    const stone = decodePNG(Buffer.from(eff.out[CAPE].split(',')[1], 'base64'));
    const skin = decodePNG(newSkin);
    assert.deepEqual([stone.width, stone.height], [64, 64]);
    // Grey: green and blue lie 2 and 4 above red wherever the skin is opaque.
    const i = (12 * 64 + 12) * 4;
    assert.equal(skin.data[i + 3], 255);
    assert.deepEqual([stone.data[i + 1] - stone.data[i], stone.data[i + 2] - stone.data[i]], [2, 4]);

    await inPage(page, (m, p) => m.edits.toggleStone(p), HERO);
    eff = await effectiveOf(page);
    assert.equal(eff.out[CAPE], undefined);
    await inPage(page, (m) => m.hooks.undo());
    assert.equal((await effectiveOf(page)).origin[CAPE].kind, 'stone');

    // An old skin re-applied with another fit.
    await inPage(page, (m, a) => m.edits.setEdit(a.hero, a.old, 'old.png', null, true), { hero: HERO, old: dataURL(oldSkin) });
    let r = await editsOf(page);
    assert.deepEqual(r.edits[HERO].notes, ['Old 64×32 skin converted to the modern 64×64 layout']);
    assert.deepEqual([r.edits[HERO].w, r.edits[HERO].h], [64, 64]);
    const before = r.hist;
    await inPage(page, (m, p) => m.edits.reapply(p, 'pad'), HERO);
    r = await editsOf(page);
    assert.equal(r.hist, before + 1);
    assert.deepEqual(r.edits[HERO].warns, ['Image was 64×32; placed top-left and cropped/padded to 64×64']);
    assert.deepEqual(r.edits[HERO].canFit, ['stretch']);
    assert.equal(r.edits[HERO].fit, 'pad');
    assert.equal(r.edits[HERO].name, 'old.png');
    await page.close();
  });

  test('paste without clipboard access asks for Ctrl+V', async () => {
    const page = await openDemo();
    await page.evaluate(() => {
      navigator.clipboard.read = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
    });
    await inPage(page, (m, p) => m.edits.pasteInto(p), HERO);
    assert.deepEqual(await lastToast(page), ['warn', 'Press Ctrl+V to paste an image from the clipboard']);
    await page.evaluate(() => {
      navigator.clipboard.read = async () => [{ types: ['text/plain'], getType: async () => new Blob(['x']) }];
    });
    await inPage(page, (m, p) => m.edits.pasteInto(p), HERO);
    assert.deepEqual(await lastToast(page), ['warn', 'No image on the clipboard — copy a skin image first (or press Ctrl+V)']);
    await page.evaluate((b64) => {
      navigator.clipboard.read = async () => [{ types: ['text/html', 'image/png'], getType: async () => window.fileOf(b64, 'x') }];
    }, newSkin.toString('base64'));
    await inPage(page, (m, p) => m.edits.pasteInto(p), HERO);
    assert.equal((await editsOf(page)).edits[HERO].name, 'clipboard.png');
    await page.close();
  });

  test('the player-skin dialog looks a name up and applies the skin', async () => {
    const page = await openDemo();
    await page.route('**/api/mcskin?**', (r) => {
      const user = new URL(r.request().url()).searchParams.get('user');
      if (user === 'Nobody') return r.fulfill({ status: 400, json: { error: 'player "Nobody" was not found' } });
      return r.fulfill({ json: { name: 'Notch', slim: false, data: dataURL(newSkin) } });
    });
    let done = inPage(page, (m, p) => m.edits.fromUsername(p), HERO);
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal h2'), 'SKIN FROM USERNAME');
    await page.fill('.mcname', '  Nobody ');
    await page.press('.mcname', 'Enter');
    await page.waitForSelector('.mcerr');
    assert.equal(await page.textContent('.mcerr'), 'player "Nobody" was not found');
    await page.click('.modal button:text("Use this skin")');
    assert.equal(await done, false);
    assert.deepEqual(await lastToast(page), ['warn', 'Look up a player first']);

    done = inPage(page, (m, p) => m.edits.fromUsername(p), HERO);
    await page.fill('.mcname', 'notch');
    await page.click('.modal button:text("Find")');
    await page.waitForSelector('.mcwho');
    assert.equal(await page.textContent('.mcwho'), 'Notch');
    assert.equal(await page.textContent('.mcprev small'), '64×64 · classic (Steve) arms');
    await page.click('.modal button:text("Use this skin")');
    assert.equal(await done, true);
    assert.equal((await editsOf(page)).edits[HERO].name, 'Notch.png');
    assert.equal(page.apiCalls.filter((c) => c.path === '/api/mcskin').map((c) => c.params.get('user')).join(), 'Nobody,notch');
    await page.close();
  });

  test('leaving the page with edits asks first; without edits it just goes', async () => {
    const page = await openDemo();
    await page.click('#list'); // the browser asks only on a page the user has touched
    const asked = [];
    page.on('dialog', (d) => { asked.push(d.type()); d.dismiss(); });
    await inPage(page, (m, a) => m.edits.setEdit(a.hero, a.skin, 'hero.png'), { hero: HERO, skin: dataURL(newSkin) });
    await page.evaluate(() => { window.stayed = true; location.reload(); });
    await waitUntil(() => asked.length > 0, 'the leave dialog');
    assert.deepEqual(asked, ['beforeunload']);
    assert.equal(await page.evaluate(() => window.stayed), true, 'dismissing keeps the page and its edits');
    assert.equal(Object.keys((await editsOf(page)).edits).length, 1);

    await inPage(page, (m) => m.edits.resetAll());
    await Promise.all([page.waitForEvent('load'), page.evaluate(() => location.reload())]);
    assert.deepEqual(asked, ['beforeunload']);
    assert.equal(await page.evaluate(() => window.stayed), undefined);
    await page.close();
  });
});
