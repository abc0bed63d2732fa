// Bringing things into the studio page: the file picker, the Open menu, the
// welcome panel, drops on the window and paste. The engine's opening replies
// are stood in for here, so these tests are about what the page sends and
// how it takes the answer.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { inPage, calls, catalog, tabBar, toasts, screenshot, studioSuite } from './helpers.js';

const suite = studioSuite();

const MSG_OPEN_REFUSED = 'Open a mod .jar, a .zip of models, a .bbmodel or a BBS model folder';

// Answers an opening route with `reply` (a function of the request) and
// records the requests.
async function standIn(page, pattern, reply) {
  const seen = [];
  await page.route(pattern, async (route) => {
    const req = route.request();
    seen.push({ url: new URL(req.url()), body: req.postDataBuffer() });
    const r = await reply(req, seen.length);
    await route.fulfill(r.status ? { status: r.status, json: r.json } : { json: r });
  });
  return seen;
}

const loaderOff = (page) => page.waitForFunction(() => !document.getElementById('loader').classList.contains('on'));

// Drops files (and pretend folders) on an element through a synthetic drag.
function drop(page, files, selector = '#center') {
  return page.evaluate(([list, sel]) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([new Uint8Array(f.bytes)], f.name, { type: f.type || '' }));
    const target = document.querySelector(sel);
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: dt }));
    }
  }, [files, selector]);
}

describe('opening from the page', () => {
  test('a picked .jar is sent as bytes and opens in the empty tab', async () => {
    const page = await suite.page();
    const seen = await standIn(page, '**/api/open?**', () => catalog('t1', 'My Mod.jar', { modName: 'My Mod' }));
    await page.setInputFiles('#fileJar', { name: 'My Mod.jar', mimeType: 'application/java-archive', buffer: Buffer.from('PK\x03\x04 jar bytes') });
    await page.waitForSelector('#modchip.on');
    await loaderOff(page);
    assert.equal(seen.length, 1);
    assert.equal(seen[0].url.searchParams.get('name'), 'My Mod.jar');
    assert.equal(seen[0].url.searchParams.get('t'), suite.engine.token);
    assert.equal(seen[0].url.searchParams.has('tab'), false);
    assert.equal(seen[0].body.toString('latin1'), 'PK\x03\x04 jar bytes');
    assert.deepEqual((await tabBar(page)).map((t) => [t.kind, t.name]), [['JAR', 'My Mod']]);
    // The picker is cleared so that the same file can be chosen again.
    assert.equal(await page.$eval('#fileJar', (e) => e.value), '');
    await page.close();
  });

  test('a picked model.bbs.json opens as a one-file bundle; other files are refused', async () => {
    const page = await suite.page();
    const seen = await standIn(page, '**/api/openbundle?**', () => catalog('t1', 'model.bbs', { kind: 'pack' }));
    await page.setInputFiles('#fileJar', { name: 'model.bbs.json', mimeType: 'application/json', buffer: Buffer.from('{"a":1}') });
    await page.waitForSelector('#modchip.on');
    const body = JSON.parse(seen[0].body.toString());
    assert.deepEqual(body, { name: 'model.bbs', files: { 'model.bbs.json': Buffer.from('{"a":1}').toString('base64') } });

    // The opened bundle's own requests (its first subject's textures) may
    // still be arriving; a refused file must add no opening request.
    const openings = () => page.apiCalls.filter((c) => c.path.startsWith('/api/open')).length;
    const before = openings();
    await page.setInputFiles('#fileJar', { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hi') });
    await page.waitForSelector('.toast.err');
    assert.deepEqual((await toasts(page)).at(-1), ['err', MSG_OPEN_REFUSED]);
    assert.equal(openings(), before, 'no request for a refused file');
    await page.close();
  });

  test('an engine failure is an error toast and the loader goes away', async () => {
    const page = await suite.page();
    await standIn(page, '**/api/open?**', () => ({ status: 400, json: { error: 'zip: not a valid zip file' } }));
    await page.setInputFiles('#fileJar', { name: 'broken.jar', mimeType: 'application/java-archive', buffer: Buffer.from('xx') });
    await page.waitForSelector('.toast.err');
    await loaderOff(page);
    assert.deepEqual(await toasts(page), [['err', 'zip: not a valid zip file']]);
    assert.deepEqual((await tabBar(page)).map((t) => t.kind), ['NEW']);
    await page.close();
  });

  test('Open file… and the welcome panel ask the engine\'s dialog; a cancel is silent', async () => {
    const page = await suite.page();
    let answer = { cancelled: true };
    const seen = await standIn(page, '**/api/openpath?**', () => answer);
    await page.click('#bigDrop');
    await loaderOff(page);
    await page.click('#bOpen2');
    await loaderOff(page);
    await page.keyboard.press('Control+o');
    await loaderOff(page);
    assert.equal(seen.length, 3);
    for (const s of seen) assert.equal(s.url.searchParams.has('path'), false);
    assert.deepEqual(await toasts(page), []);
    assert.deepEqual((await tabBar(page)).map((t) => t.kind), ['NEW']);

    answer = catalog('t1', 'picked.jar', { filePath: '/mods/picked.jar' });
    await page.click('#bOpen');
    await page.click('.menu .mi:has-text("Open file…")');
    await page.waitForSelector('#modchip.on');
    assert.equal(await page.getAttribute('#tabbar .tab.on', 'title'), '/mods/picked.jar');
    await page.close();
  });

  test('opening a models folder asks the engine; a path from the address opens at start', async () => {
    const page = await suite.page({
      query: '&open=' + encodeURIComponent('/home/me/mods/start.jar'),
      before: (p) => standIn(p, '**/api/openpath?**', () => catalog('t1', 'start.jar', { filePath: '/home/me/mods/start.jar' })),
    });
    await page.waitForSelector('#modchip.on');
    assert.equal(calls(page, '/api/openpath')[0].params.get('path'), '/home/me/mods/start.jar');
    assert.equal(await page.textContent('#modName'), 'start.jar');

    const seen = await standIn(page, '**/api/openfolder?**', () => catalog('t2', 'models', { kind: 'pack', filePath: '/home/me/models' }));
    await page.click('#bOpen');
    await page.click('.menu .mi:has-text("Open models folder…")');
    await page.waitForFunction(() => document.querySelectorAll('#tabbar .tab').length === 2);
    assert.equal(seen.length, 1);
    assert.deepEqual((await tabBar(page)).map((t) => [t.kind, t.name, t.on]), [['JAR', 'start.jar', false], ['DIR', 'models', true]]);
    await page.close();
  });

  test('without native dialogs the page uses its own picker and asks for folders by drag', async () => {
    const page = await suite.page({
      before: (p) => p.route('**/api/info?**', async (r) => {
        const info = await (await r.fetch()).json();
        r.fulfill({ json: { ...info, native: false } });
      }),
    });
    const chooser = page.waitForEvent('filechooser');
    await page.click('#bOpen2');
    assert.equal((await chooser).isMultiple(), false);
    await page.click('#bOpenDir');
    await page.waitForSelector('.toast.warn');
    assert.deepEqual(await toasts(page), [['warn', 'Drag a models folder onto the window']]);
    assert.equal(calls(page, '/api/openpath').length + calls(page, '/api/openfolder').length, 0);
    await page.close();
  });
});

describe('drops and paste', () => {
  test('drops go where they belong', async () => {
    const page = await suite.page();
    // Images with no file open: refused.
    await drop(page, [{ name: 'skin.png', type: 'image/png', bytes: [1, 2] }]);
    await page.waitForSelector('.toast.err');
    assert.deepEqual((await toasts(page)).at(-1), ['err', 'Drop a mod .jar, a .zip of models, a .bbmodel or a BBS models folder']);
    assert.equal(await page.isVisible('#dropall'), false);

    // One .bbmodel opens through its bytes.
    const bytes = await standIn(page, '**/api/open?**', () => catalog('t1', 'dragon.bbmodel', { kind: 'bbmodel' }));
    await drop(page, [{ name: 'notes.txt', bytes: [1] }, { name: 'dragon.bbmodel', bytes: [123, 125] }]);
    await page.waitForSelector('#modchip.on');
    assert.equal(bytes[0].url.searchParams.get('name'), 'dragon.bbmodel');
    assert.deepEqual((await tabBar(page)).map((t) => t.kind), ['BB']);

    // Two .bbmodel files open together as one bundle named after the first.
    const bundles = await standIn(page, '**/api/openbundle?**', () => catalog('t2', 'a.bbmodel', { kind: 'pack' }));
    await drop(page, [{ name: 'a.bbmodel', bytes: [1] }, { name: 'b.bbmodel', bytes: [2] }, { name: 'a.png', bytes: [3] },
      { name: 'readme.md', bytes: [4] }]);
    await page.waitForFunction(() => document.querySelectorAll('#tabbar .tab').length === 2);
    const body = JSON.parse(bundles[0].body.toString());
    assert.equal(body.name, 'a.bbmodel');
    assert.deepEqual(Object.keys(body.files), ['a.bbmodel', 'b.bbmodel', 'a.png']);
    assert.equal(body.files['b.bbmodel'], 'Ag==');

    // Images with a file open go to the batch.
    await inPage(page, (m) => { window.__batch = []; m.hooks.batchApply = (files) => window.__batch.push(files.map((f) => f.name)); });
    await drop(page, [{ name: 'hero.png', type: 'image/png', bytes: [1] }, { name: 'x.txt', bytes: [1] }, { name: 'cape.png', bytes: [1] }]);
    assert.deepEqual(await page.evaluate(() => window.__batch), [['hero.png', 'cape.png']]);
    // Other things with a file open: refused with the other text.
    await drop(page, [{ name: 'x.txt', bytes: [1] }]);
    // Waits for the text, not for two error toasts: on a slow machine the first
    // one may have timed out already.
    const refused = 'Drop a .jar, .zip, .bbmodel or models folder to open it, or PNG images to apply them';
    await page.waitForFunction((text) => [...document.querySelectorAll('.toast.err')].some((e) => e.textContent === text), refused);
    assert.deepEqual((await toasts(page)).filter((t) => t[0] === 'err').at(-1), ['err', refused]);
    await page.close();
  });

  test('the drop overlay counts nested enters and tells what a drop will do', async () => {
    const page = await suite.page();
    const drag = (type, sel, imageOnly) => page.evaluate(([t, s, img]) => {
      const dt = new DataTransfer();
      dt.items.add(new File([new Uint8Array([1])], img ? 'a.png' : 'a.jar', { type: img ? 'image/png' : '' }));
      document.querySelector(s).dispatchEvent(new DragEvent(t, { bubbles: true, cancelable: true, dataTransfer: dt }));
    }, [type, sel, imageOnly]);
    const state = () => page.evaluate(() => [document.getElementById('dropall').classList.contains('on'),
      document.getElementById('bigDrop').classList.contains('hot'), document.getElementById('dropallTxt').textContent]);

    // Over the welcome panel a file drag lights the drop area instead.
    await drag('dragenter', '#bigDrop', false);
    assert.deepEqual(await state(), [false, true, 'DROP .JAR TO OPEN']);
    await drag('dragenter', '#side', false);
    assert.deepEqual(await state(), [true, false, 'DROP .JAR TO OPEN']);
    await drag('dragleave', '#bigDrop', false);
    assert.equal((await state())[0], true, 'one enter is still open');
    await drag('dragleave', '#side', false);
    assert.deepEqual(await state(), [false, false, 'DROP .JAR TO OPEN']);

    await inPage(page, (m, c) => m.shell.loadCatalog(c), catalog('t1', 'demo.jar'));
    await inPage(page, (m) => { m.state.S.sel = 'm:hero'; });
    await drag('dragenter', '#center', true);
    assert.deepEqual(await state(), [true, false, 'DROP SKIN IMAGESmatched to textures by file name (hero.png)']);
    await screenshot(page, 'drop-overlay');
    await drag('dragleave', '#center', true);
    assert.equal((await state())[0], false);
    await page.close();
  });

  test('a pasted image becomes a new skin for the slot under the pointer or the first slot', async () => {
    const page = await suite.page();
    const paste = (withImage) => page.evaluate(async (img) => {
      const dt = new DataTransfer();
      if (img) dt.items.add(new File([new Uint8Array([137, 80, 78, 71])], 'image.png', { type: 'image/png' }));
      else dt.setData('text/plain', 'hello');
      const ev = new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: dt });
      document.body.dispatchEvent(ev);
      return ev.defaultPrevented;
    }, withImage);
    // The image is read before it is applied.
    const edited = (n) => page.waitForFunction((k) => window.__edits.length >= k, n);
    await inPage(page, (m) => { window.__edits = []; m.hooks.setEdit = (...a) => window.__edits.push([a[0], a[1].slice(0, 22), a[2]]); });
    // No file open: left alone.
    assert.equal(await paste(true), false);
    await inPage(page, (m, c) => m.shell.loadCatalog(c), catalog('t1', 'demo.jar'));
    await inPage(page, (m) => { m.state.S.sel = 'm:hero'; });
    assert.equal(await paste(false), false, 'text is left to the browser');
    assert.equal(await paste(true), true);
    await edited(1);
    await inPage(page, (m) => { m.state.S.hoverSrc = 'assets/demo/textures/entity/cape.png'; });
    await paste(true);
    await edited(2);
    assert.deepEqual(await page.evaluate(() => window.__edits), [
      ['assets/demo/textures/entity/hero.png', 'data:image/png;base64,', 'clipboard.png'],
      ['assets/demo/textures/entity/cape.png', 'data:image/png;base64,', 'clipboard.png'],
    ]);
    await page.close();
  });

  test('dropped folders are walked depth first without backup folders', async () => {
    const page = await suite.page();
    const out = await inPage(page, async (m) => {
      // Stand-ins for file-system entries, read in batches of two.
      const file = (name) => ({ isFile: true, isDirectory: false, name, file: (ok) => ok(new File(['x'], name)) });
      const dir = (name, kids) => ({
        isFile: false, isDirectory: true, name,
        createReader: () => {
          let at = 0;
          return { readEntries: (ok) => { const b = kids.slice(at, at + 2); at += b.length; setTimeout(() => ok(b)); } };
        },
      });
      const tree = dir('models', [
        dir('dragon', [file('model.bbs.json'), file('skin.png'), dir('.pelterra-backup-1', [file('skin.png')])]),
        file('top.png'),
        dir('empty', []),
      ]);
      const files = await m.input.entriesToFiles([tree, file('loose.bbmodel')]);
      return files.map((f) => f.path);
    });
    assert.deepEqual(out, ['models/dragon/model.bbs.json', 'models/dragon/skin.png', 'models/top.png', 'loose.bbmodel']);

    // A folder of images only is refused before any request.
    await inPage(page, (m) => m.input.openBundle([{ path: 'pics/a.png', file: new File(['x'], 'a.png') }], 'pics'));
    assert.deepEqual(await toasts(page), [['err', 'No model.bbs.json or .bbmodel files in what you dropped']]);
    assert.equal(calls(page, '/api/openbundle').length, 0);
    await page.close();
  });
});
