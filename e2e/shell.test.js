// The studio page's shell against the real engine: start-up, settings,
// tabs, the feedback elements and the keyboard.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine, launchBrowser } from './engine.js';
import { openStudio, inPage, calls, catalog, tabBar, toasts, screenshot, closePages, waitUntil, requestsSeen, waitInPage } from './helpers.js';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await closePages(); await browser?.close(); });

const RECENT = ['/home/me/mods/alpha.jar', 'C:\\Users\\me\\Downloads\\beta.zip', '/srv/very/long/folder/name/that/goes/on/gamma.bbmodel',
  '/home/me/delta.jar', '/home/me/epsilon.jar', '/home/me/zeta.jar'];

describe('start-up', () => {
  let engine;
  before(async () => {
    engine = await startEngine({ config: { volume: 0.35, muted: false, autoStone: false, recent: RECENT, modsFolder: '/games/mods' } });
  });
  after(async () => { await closePages(); await engine?.stop(); });

  test('boot takes the engine settings, says it is ready and shows the welcome panel', async () => {
    const page = await openStudio(browser, engine);
    assert.deepEqual(page.logs.filter((l) => l.startsWith('Pelterra page ready')), ['Pelterra page ready: engine 1.0.0']);
    assert.equal(await page.textContent('#ver'), 'v1.0.0');
    assert.equal(await page.textContent('#volTxt'), '35%');
    assert.equal(await page.textContent('#stLeft'), 'Ready.');
    const cfg = await inPage(page, (m) => ({ cfg: m.state.S.cfg, native: m.state.S.native }));
    assert.equal(cfg.native, true);
    assert.equal(cfg.cfg.volume, 0.35);
    assert.equal(cfg.cfg.autoStone, false);
    assert.equal(cfg.cfg.applyLinked, true);
    assert.equal(cfg.cfg.modsFolder, '/games/mods');
    assert.equal(await page.isVisible('#welcome'), true);
    assert.equal(await page.getAttribute('#main', 'class'), 'no-right');
    assert.equal(await page.isVisible('#modchip'), false);
    assert.deepEqual(await tabBar(page), [{ kind: 'NEW', name: 'New tab', on: true, title: 'Empty tab', dot: null }]);
    for (const id of ['bUndo', 'bRedo', 'bExport', 'bSave']) assert.equal(await page.isDisabled('#' + id), true, id);
    assert.equal(await page.textContent('#chgCount'), '0');
    // The fonts really load.
    assert.equal(await page.evaluate(async () => {
      await document.fonts.ready;
      return document.fonts.check('11px Pixel') && document.fonts.check('20px Term');
    }), true);
    assert.deepEqual(page.errors, []);
    await screenshot(page, 'welcome');
    await page.close();
  });

  test('the recent list shows five paths, and a click opens one', async () => {
    const page = await openStudio(browser, engine);
    const rows = await page.$$eval('#recent .rrow', (els) => els.map((e) => [e.querySelector('b').textContent, e.querySelector('.rp').textContent]));
    assert.equal(await page.textContent('#recent h3'), 'RECENT MODS');
    assert.deepEqual(rows, [
      ['alpha.jar', RECENT[0]], ['beta.zip', RECENT[1]], ['gamma.bbmodel', RECENT[2]], ['delta.jar', RECENT[3]],
      ['epsilon.jar', RECENT[4]],
    ]);
    await page.route('**/api/openpath?**', (r) => r.fulfill({ json: { cancelled: true } }));
    await page.click('#recent .rrow >> nth=1');
    await page.waitForFunction(() => !document.getElementById('loader').classList.contains('on'));
    const sent = calls(page, '/api/openpath');
    assert.equal(sent.length, 1);
    assert.equal(sent[0].params.get('path'), RECENT[1]);
    assert.equal(sent[0].params.has('tab'), false);
    await page.close();
  });

  test('an empty recent list shows nothing', async () => {
    const plain = await startEngine();
    const page = await openStudio(browser, plain);
    assert.equal(await page.$$eval('#recent > *', (els) => els.length), 0);
    assert.equal(await page.isVisible('#recent'), false);
    await page.close();
    await plain.stop();
  });

  test('a catalogue the engine already holds is shown again after a reload', async () => {
    const page = await openStudio(browser, engine, {
      before: (p) => p.route('**/api/info?**', async (r) => {
        const res = await r.fetch();
        const info = await res.json();
        r.fulfill({ json: { ...info, catalog: catalog('t4', 'kept.jar', { modName: 'Kept Mod' }) } });
      }),
    });
    await page.waitForSelector('#modchip.on');
    assert.equal(await page.textContent('#modName'), 'Kept Mod');
    assert.deepEqual((await tabBar(page)).map((t) => [t.kind, t.name]), [['JAR', 'Kept Mod']]);
    await page.close();
  });

  test('an unreachable engine is reported and the page stays usable', async () => {
    const p = await openStudio(browser, engine, {
      wait: false, before: (pg) => pg.route('**/api/info?**', (r) => r.fulfill({ status: 500, body: 'oops' })),
    });
    await p.waitForSelector('.toast.err');
    assert.deepEqual(await toasts(p), [['err', 'Could not reach the Pelterra engine: Unexpected reply from Pelterra engine']]);
    await p.click('.tabadd');
    assert.equal((await tabBar(p)).length, 2);
    await p.close();
  });
});

describe('settings', () => {
  let engine;
  before(async () => { engine = await startEngine(); });
  after(async () => { await closePages(); await engine?.stop(); });

  test('the settings dialog stores every change through the engine, and they survive a reload', async () => {
    const page = await openStudio(browser, engine);
    await page.click('#setBtn');
    await page.waitForSelector('.modal');
    assert.equal(await page.textContent('.modal h2'), 'SETTINGS');
    const labels = await page.$$eval('.setrow b', (els) => els.map((e) => e.textContent));
    assert.deepEqual(labels, ['Sound volume', 'Mute all sounds', 'Auto-create petrified versions', 'Update linked copies', 'Mods folder']);
    assert.match(await page.textContent('.setrow:last-child small'), /^not chosen yet \(asked on first install\)$/);
    assert.equal(await page.textContent('.setrow:last-child .btn'), 'Choose…');
    await screenshot(page, 'settings');

    await page.click('.switch[data-key="applyLinked"]');
    await waitConfig(engine, (c) => c.applyLinked === false);
    await page.$eval('.setrow input[type="range"]', (el) => {
      el.value = '80';
      el.dispatchEvent(new Event('input', { bubbles: true }));
      el.dispatchEvent(new Event('change', { bubbles: true }));
    });
    assert.equal(await page.textContent('#volTxt'), '80%');
    await waitConfig(engine, (c) => c.volume === 0.8 && c.muted === false);
    await page.click('.switch[data-key="muted"]');
    assert.equal(await page.textContent('#volTxt'), 'muted');
    await waitConfig(engine, (c) => c.muted === true);
    // Moving the slider turns the sound back on at once.
    await page.$eval('.setrow input[type="range"]', (el) => {
      el.value = '25';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal(await page.textContent('#volTxt'), '25%');
    assert.equal(await page.$eval('.switch[data-key="muted"]', (e) => e.classList.contains('on')), false);
    await page.$eval('.setrow input[type="range"]', (el) => el.dispatchEvent(new Event('change', { bubbles: true })));
    await page.click('.modal .mbtns .btn');
    assert.equal(await page.$('.modal'), null);
    await waitConfig(engine, (c) => c.muted === false && c.volume === 0.25);

    // The footer's control mutes and unmutes, and its title says which.
    assert.equal(await page.getAttribute('#volBtn', 'title'), 'Mute sounds');
    await page.click('#volBtn');
    assert.equal(await page.textContent('#volTxt'), 'muted');
    assert.equal(await page.getAttribute('#volBtn', 'title'), 'Unmute sounds');
    await waitConfig(engine, (c) => c.muted === true);

    await page.reload();
    await page.waitForFunction(() => document.getElementById('ver').textContent !== '');
    assert.equal(await page.textContent('#volTxt'), 'muted');
    await page.click('#setBtn');
    assert.equal(await page.$eval('.switch[data-key="applyLinked"]', (e) => e.classList.contains('on')), false);
    assert.equal(await page.$eval('.switch[data-key="autoStone"]', (e) => e.classList.contains('on')), true);
    assert.equal(await page.$eval('.setrow input[type="range"]', (e) => e.value), '25');
    // Escape closes the dialog.
    await page.keyboard.press('Escape');
    assert.equal(await page.$('.modal'), null);
    assert.equal(await page.getAttribute('#volBtn', 'title'), 'Unmute sounds', 'muted after the reload');
    await page.click('#volBtn');
    assert.equal(await page.textContent('#volTxt'), '25%');
    assert.equal(await page.getAttribute('#volBtn', 'title'), 'Mute sounds');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a settings reply that arrives late does not undo a change made meanwhile', async () => {
    const page = await openStudio(browser, engine);
    let release;
    const held = new Promise((r) => { release = r; });
    let holding = true;
    await page.route(/\/api\/config(\?.*)?$/, async (r) => {
      const reply = await r.fetch();
      // The settings' saves; the dialog's own look-up of them is not held.
      if (holding && r.request().method() === 'POST') { holding = false; await held; }
      await r.fulfill({ response: reply });
    });
    await page.click('#setBtn');
    await page.click('.switch[data-key="muted"]'); // its reply is held back
    await waitConfig(engine, (c) => c.muted === true);
    await page.$eval('.setrow input[type="range"]', (el) => {
      el.value = '30';
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    release();
    // A save queued behind the held one settles only once the held reply has
    // been handled; a late reply that undid the change would be sent back here.
    await inPage(page, (m) => m.settings.saveCfg());
    assert.deepEqual(await inPage(page, (m) => [m.state.S.cfg.muted, m.state.S.cfg.volume]), [false, 0.3]);
    await page.$eval('.setrow input[type="range"]', (el) => el.dispatchEvent(new Event('change', { bubbles: true })));
    await waitConfig(engine, (c) => c.muted === false && c.volume === 0.3);
    // The engine has the save; the route's hand-back of its reply may still
    // be under way as the page closes.
    await page.unrouteAll({ behavior: 'ignoreErrors' });
    await page.close();
  });

  test('choosing the mods folder goes through the engine; a failure is an error toast', async () => {
    const page = await openStudio(browser, engine);
    let reply = { json: { modsFolder: '/home/me/.minecraft/mods' } };
    await page.route('**/api/pickmods?**', (r) => r.fulfill(reply));
    await page.click('#setBtn');
    await page.click('.setrow:last-child .btn');
    await page.waitForFunction(() => document.querySelector('.setrow:last-child small').textContent.includes('.minecraft'));
    assert.equal(await inPage(page, (m) => m.state.S.cfg.modsFolder), '/home/me/.minecraft/mods');
    reply = { status: 400, json: { error: 'no folder for you' } };
    await page.click('.setrow:last-child .btn');
    await page.waitForSelector('.toast.err');
    assert.deepEqual(await toasts(page), [['err', 'no folder for you']]);
    reply = { json: { cancelled: true } };
    await page.click('.setrow:last-child .btn');
    assert.equal(await page.textContent('.setrow:last-child small'), '/home/me/.minecraft/mods');
    await page.close();
  });
});

async function waitConfig(engine, ok) {
  // The engine flushes the settings file to disk; on a busy disk that alone
  // can take seconds.
  let last;
  await waitUntil(() => {
    try {
      last = engine.readConfig();
      return ok(last);
    } catch {
      return false; // not written yet
    }
  }, () => 'the settings file to match, last read ' + JSON.stringify(last));
}

describe('tabs', () => {
  let engine;
  before(async () => { engine = await startEngine(); });
  after(async () => { await closePages(); await engine?.stop(); });

  const load = (page, cat) => inPage(page, (m, c) => m.shell.loadCatalog(c), cat);

  test('a file fills the empty tab; the next one gets a tab of its own', async () => {
    const page = await openStudio(browser, engine);
    await load(page, catalog('t1', 'demo.jar', { modName: 'Demo Mod', version: '2.1', filePath: '/mods/demo.jar' }));
    assert.deepEqual(await tabBar(page), [{ kind: 'JAR', name: 'Demo Mod', on: true, title: '/mods/demo.jar', dot: null }]);
    assert.equal(await page.isVisible('#welcome'), false);
    assert.equal(await page.getAttribute('#main', 'class'), '');
    assert.equal(await page.textContent('#modName'), 'Demo Mod');
    assert.equal(await page.textContent('#modMeta'), 'v2.1 · demo.jar');
    assert.equal(await page.textContent('#stLeft'), 'demo.jar — 7 files, 1.5 MB');
    assert.deepEqual(await toasts(page), [['ok', 'Loaded Demo Mod: 1 skin, 2 textures, 1 model']]);
    const st = await inPage(page, (m) => ({
      subjects: m.state.S.subjects.map((s) => s.key), byKey: Object.keys(m.state.S.byKey), models: Object.keys(m.state.S.models),
    }));
    assert.deepEqual(st, {
      subjects: ['m:hero', 't:assets/demo/textures/entity/cape.png'],
      byKey: ['m:hero', 't:assets/demo/textures/entity/cape.png'],
      models: ['hero'],
    });

    await load(page, catalog('t2', 'pack.zip', { kind: 'pack', modName: 'pack', warning: 'two models were skipped' }));
    assert.deepEqual((await tabBar(page)).map((t) => [t.kind, t.name, t.on]), [['JAR', 'Demo Mod', false], ['ZIP', 'pack', true]]);
    assert.equal(await page.textContent('#modMeta'), 'Zip of models · pack.zip');
    await page.waitForSelector('.toast.warn');
    assert.deepEqual((await toasts(page)).at(-1), ['warn', 'two models were skipped']);

    // Switching tabs brings back each tab's own file.
    await page.click('#tabbar .tab >> nth=0');
    assert.equal(await page.textContent('#modName'), 'Demo Mod');
    assert.equal(await inPage(page, (m) => m.state.S.cat.tab), 't1');
    // Requests now go out for the first tab's file.
    assert.equal(await inPage(page, (m) => m.api.fileURL('a b.png')), `/api/file?p=a%20b.png&t=${engine.token}&tab=t1`);
    await page.click('#tabbar .tab >> nth=1');
    assert.equal(await inPage(page, (m) => m.state.S.cat.tab), 't2');
    assert.deepEqual(page.errors, []);
    await screenshot(page, 'file-open');
    await page.close();
  });

  test('the same file twice switches to its tab and closes the new engine tab', async () => {
    const page = await openStudio(browser, engine);
    await load(page, catalog('t1', 'demo.jar', { filePath: '/mods/demo.jar' }));
    await page.click('.tabadd');
    await load(page, catalog('t2', 'other.jar', { filePath: '/mods/other.jar' }));
    assert.equal((await tabBar(page)).length, 2);
    await load(page, catalog('t3', 'demo.jar', { filePath: '/mods/demo.jar' }));
    assert.deepEqual((await tabBar(page)).map((t) => [t.name, t.on]), [['demo.jar', true], ['other.jar', false]]);
    assert.deepEqual((await toasts(page)).at(-1), ['warn', 'That file is already open in this tab']);
    await page.waitForFunction(() => true);
    const closed = calls(page, '/api/closetab');
    assert.equal(closed.length, 1);
    assert.deepEqual(closed[0].params.getAll('tab'), ['t3']);
    await page.close();
  });

  test('closing a tab with unsaved changes asks first', async () => {
    const page = await openStudio(browser, engine);
    await load(page, catalog('t1', 'one.jar'));
    await load(page, catalog('t2', 'two.jar'));
    await inPage(page, (m) => {
      m.state.S.edits['assets/demo/textures/entity/hero.png'] = { name: 'new.png' };
      m.state.S.renames.hero = 'villain';
      m.shell.renderTabs();
    });
    assert.equal((await tabBar(page))[1].dot, '2 unsaved changes');
    assert.equal((await tabBar(page))[0].dot, null);

    const ask = async () => {
      await page.click('#tabbar .tab.on .x');
      await page.waitForSelector('.modal');
      assert.equal(await page.textContent('.modal h2'), 'CLOSE TAB?');
      assert.equal(await page.textContent('.modal .mbody'), '“two.jar” has unsaved skin changes. Close it anyway?');
    };
    await ask();
    await page.click('.modal .btn:text("Cancel")');
    assert.equal((await tabBar(page)).length, 2);
    await ask();
    await page.keyboard.press('Escape');
    assert.equal((await tabBar(page)).length, 2);
    await ask();
    await page.mouse.click(5, 5);
    assert.equal(await page.$('.modal'), null);
    assert.equal((await tabBar(page)).length, 2);
    assert.equal(calls(page, '/api/closetab').length, 0);

    // "Save…" saves from the tab; a save that does not happen keeps it open.
    await ask();
    assert.deepEqual(await page.$$eval('.modal .mbtns button', (b) => b.map((e) => e.textContent)),
      ['Cancel', 'Close without saving', 'Save…']);
    await inPage(page, (m) => { window.saveAsked = 0; m.hooks.saveMenu = async () => { window.saveAsked++; }; });
    await page.click('.modal .btn:text("Save…")');
    await page.waitForFunction(() => window.saveAsked === 1 && !document.querySelector('.modal'));
    assert.equal((await tabBar(page)).length, 2);

    await ask();
    await page.click('.modal .btn.red');
    assert.deepEqual((await tabBar(page)).map((t) => [t.name, t.on]), [['one.jar', true]]);
    await page.waitForFunction(() => true);
    const closed = calls(page, '/api/closetab');
    assert.equal(closed.length, 1);
    assert.deepEqual(closed[0].params.getAll('tab'), ['t2']);
    assert.equal(await page.textContent('#modName'), 'one.jar');
    await page.close();
  });

  test('saving from the close question closes the tab once the save went through', async () => {
    const page = await openStudio(browser, engine);
    await load(page, catalog('t1', 'one.jar'));
    await load(page, catalog('t2', 'two.jar'));
    await page.click('#tabbar .tab >> nth=0');
    await inPage(page, (m) => {
      m.state.S.edits['assets/demo/textures/entity/hero.png'] = { data: 'data:image/png;base64,AAAA' };
      // A save that goes through: the tab's work is what was saved.
      m.hooks.saveMenu = async () => { m.state.S.saved = m.state.savedMark(m.state.S); };
      m.shell.renderTabs();
    });
    // Closed from the other tab: it is saved from its own tab, then closed.
    await page.click('#tabbar .tab >> nth=1');
    await page.click('#tabbar .tab >> nth=0 >> .x');
    await page.waitForSelector('.modal');
    await page.click('.modal .btn:text("Save…")');
    await page.waitForFunction(() => document.querySelectorAll('#tabbar .tab').length === 1);
    assert.deepEqual((await tabBar(page)).map((t) => [t.name, t.on]), [['two.jar', true]]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('tabs of folders named alike show their parents; many tabs can all be reached', async () => {
    const page = await openStudio(browser, engine, { viewport: { width: 900, height: 700 } });
    const pack = (tab, path) => catalog(tab, path.split('/').pop(), { kind: 'pack', modName: path.split('/').pop(), filePath: path });
    await load(page, pack('t1', '/home/me/bbs/models'));
    await load(page, pack('t2', '/home/me/geo/models'));
    await load(page, pack('t3', '/home/me/skins'));
    assert.deepEqual((await tabBar(page)).map((t) => t.name), ['bbs/models', 'geo/models', 'skins']);
    for (let i = 4; i <= 14; i++) await load(page, catalog('t' + i, `mod-number-${i}.jar`, { filePath: `/m/mod-number-${i}.jar` }));
    const bar = () => page.$eval('#tabbar', (el) => ({ left: el.scrollLeft, width: el.clientWidth, full: el.scrollWidth }));
    const first = await bar();
    assert.ok(first.full > first.width, 'the tabs overflow the bar');
    // The current (last) tab is in view; the wheel brings back the first.
    await page.hover('#tabbar .tab >> nth=-1');
    for (let k = 0; k < 40 && (await bar()).left > 0; k++) await page.mouse.wheel(0, -200);
    assert.equal((await bar()).left, 0);
    await page.click('#tabbar .tab >> nth=0');
    assert.equal(await inPage(page, (m) => m.state.S.cat.tab), 't1');
    await screenshot(page, 'tabs-overflow');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a middle click closes a tab; closing the last one leaves an empty tab', async () => {
    const page = await openStudio(browser, engine);
    await load(page, catalog('t1', 'one.jar'));
    await load(page, catalog('t2', 'two.jar'));
    await load(page, catalog('t3', 'three.jar'));
    // Close a tab that is not current: the current one stays.
    await page.click('#tabbar .tab >> nth=1', { button: 'middle' });
    assert.deepEqual((await tabBar(page)).map((t) => [t.name, t.on]), [['one.jar', false], ['three.jar', true]]);
    // Close the current one: its left neighbour takes over.
    await page.click('#tabbar .tab >> nth=1', { button: 'middle' });
    assert.deepEqual((await tabBar(page)).map((t) => [t.name, t.on]), [['one.jar', true]]);
    await page.click('#tabbar .tab .x');
    assert.deepEqual(await tabBar(page), [{ kind: 'NEW', name: 'New tab', on: true, title: 'Empty tab', dot: null }]);
    assert.equal(await page.isVisible('#welcome'), true);
    assert.equal(await page.textContent('#stLeft'), 'Ready — drop a mod .jar, a .zip of models, a .bbmodel or a BBS folder.');
    assert.equal(await page.textContent('#list'), '');
    assert.equal(await page.isVisible('#modchip'), false);
    await page.close();
  });

  test('tab-bound requests carry the current tab, tab-free ones none', async () => {
    const page = await openStudio(browser, engine);
    await load(page, catalog('t9', 'one.jar'));
    await inPage(page, async (m) => {
      await m.api.api('/api/ping');
      await m.api.api('/api/file?p=x').catch(() => {});
    });
    assert.equal(calls(page, '/api/ping').at(-1).params.has('tab'), false);
    assert.equal(calls(page, '/api/ping').at(-1).params.get('t'), engine.token);
    assert.deepEqual(calls(page, '/api/file').at(-1).params.getAll('tab'), ['t9']);
    await page.close();
  });
});

describe('feedback', () => {
  let engine;
  before(async () => { engine = await startEngine(); });
  after(async () => { await closePages(); await engine?.stop(); });

  test('toasts stack by kind and leave after their time', async () => {
    const page = await openStudio(browser, engine);
    await inPage(page, (m) => {
      m.ui.toast('fine');
      m.ui.toast('careful', 'warn', 300);
      m.ui.toast('broken', 'err', 300);
    });
    assert.deepEqual(await toasts(page), [['ok', 'fine'], ['warn', 'careful'], ['err', 'broken']]);
    await page.waitForFunction(() => document.querySelectorAll('#toasts .toast').length === 1, null, { timeout: 2000 });
    assert.deepEqual(await toasts(page), [['ok', 'fine']]);
    await page.close();
  });

  test('dialogs answer with the button value or label, and null when dismissed', async () => {
    const page = await openStudio(browser, engine);
    const ask = () => inPage(page, (m) => {
      const input = document.createElement('input');
      window.__answer = m.ui.modal('PICK', [input], [{ label: 'No', cls: 'dark' }, { label: 'Yes', value: 42, cls: 'gold' }]);
      return document.activeElement === input;
    });
    const answer = () => page.evaluate(() => window.__answer);
    assert.equal(await ask(), true, 'the first input gets the focus');
    assert.deepEqual(await page.$$eval('.modal .btn', (els) => els.map((e) => e.className)), ['btn dark', 'btn gold']);
    await page.click('.modal .btn.gold');
    assert.equal(await answer(), 42);
    await ask();
    await page.click('.modal .btn.dark');
    assert.equal(await answer(), 'No');
    await ask();
    // A press inside the dialog keeps it; one on the backdrop dismisses it.
    await page.click('.modal h2');
    assert.notEqual(await page.$('.modal'), null);
    await page.mouse.click(3, 3);
    assert.equal(await answer(), null);
    await ask();
    await page.keyboard.press('Escape');
    assert.equal(await answer(), null);
    // A default dialog has one OK.
    await inPage(page, (m) => { window.__answer = m.ui.modal('HI', 'text'); });
    assert.deepEqual(await page.$$eval('.modal .btn', (els) => els.map((e) => e.textContent)), ['OK']);
    await page.click('.modal .btn');
    assert.equal(await answer(), 'OK');
    await page.close();
  });

  test('the loading overlay and the status line', async () => {
    const page = await openStudio(browser, engine);
    assert.equal(await page.isVisible('#loader'), false);
    await inPage(page, (m) => m.ui.loader(true));
    assert.equal(await page.isVisible('#loader'), true);
    assert.equal(await page.textContent('#loadT'), 'LOADING');
    assert.equal(await page.textContent('#loadS'), '');
    await inPage(page, (m) => m.ui.loader(true, 'BUILDING JAR', 'Writing 3 new textures into the mod…'));
    assert.equal(await page.textContent('#loadT'), 'BUILDING JAR');
    await screenshot(page, 'loader');
    await inPage(page, (m) => { m.ui.loader(false); m.ui.status('<b>not markup</b>'); });
    assert.equal(await page.isVisible('#loader'), false);
    assert.equal(await page.textContent('#stLeft'), '<b>not markup</b>');
    await page.close();
  });

  test('the element builder keeps text as text', async () => {
    const page = await openStudio(browser, engine);
    const out = await inPage(page, (m) => {
      let clicked = 0;
      const el = m.ui.h('div', { class: 'a b', title: 'x', hidden: false, 'data-n': 3, draggable: true, onclick: () => clicked++ },
        '<img src=x onerror=alert(1)>', [m.ui.h('span', null, 'kid'), null, false, [7]]);
      el.click();
      return { html: el.outerHTML, clicked };
    });
    assert.equal(out.html, '<div class="a b" title="x" data-n="3" draggable="">&lt;img src=x onerror=alert(1)&gt;<span>kid</span>7</div>');
    assert.equal(out.clicked, 1);
    await page.close();
  });

  test('menus sit under their button inside the window and close on an outside press', async () => {
    const page = await openStudio(browser, engine);
    await page.click('#bOpen');
    await page.waitForSelector('.menu');
    const items = await page.$$eval('.menu .mi', (els) => els.map((e) => [e.childNodes[0].textContent, e.querySelector('small')?.textContent]));
    assert.deepEqual(items, [
      ['Open file…', '.jar · .zip · .bbmodel · model.bbs.json — opens in a new tab'],
      ['Open models folder…', 'e.g. config/bbs/assets/models — every BBS / .bbmodel model inside'],
      ['New empty tab', 'Ctrl+T'],
    ]);
    assert.equal(await page.$$eval('.menu hr', (els) => els.length), 1);
    // Offsets, not client rectangles: the menu pops in with a scale animation.
    const [a, m] = await page.evaluate(() => {
      const el = document.querySelector('.menu');
      return [document.getElementById('bOpen').getBoundingClientRect().toJSON(),
        { top: el.offsetTop, left: el.offsetLeft, right: el.offsetLeft + el.offsetWidth }];
    });
    assert.equal(m.top, Math.round(a.bottom + 6));
    assert.ok(m.left >= 8 && m.right <= 1600 - 8);
    assert.ok(Math.abs(m.right - a.right) <= 1);
    await screenshot(page, 'open-menu');
    await page.mouse.click(800, 700);
    assert.equal(await page.$('.menu'), null);
    // An entry runs its action.
    await page.click('#bOpen');
    await page.click('.menu .mi:has-text("New empty tab")');
    assert.equal(await page.$('.menu'), null);
    assert.equal((await tabBar(page)).length, 2);
    // A menu anchored at the left edge stays 8 px inside.
    await inPage(page, (m) => m.ui.menu(document.getElementById('logoSmall'), [{ label: 'a', sub: 'a very long second line for width' }, null]));
    assert.equal(await page.$eval('.menu', (e) => e.offsetLeft), 8);
    assert.equal(await page.$$eval('.menu .mi', (els) => els.length), 1);
    await page.close();
  });
});

describe('keyboard', () => {
  let engine;
  before(async () => { engine = await startEngine(); });
  after(async () => { await closePages(); await engine?.stop(); });

  test('Ctrl+T, Ctrl+Tab, Ctrl+Shift+Tab and Ctrl+W work the tabs', async () => {
    const page = await openStudio(browser, engine);
    const on = async () => (await tabBar(page)).findIndex((t) => t.on);
    await page.keyboard.press('Control+Tab');
    assert.equal(await on(), 0);
    await page.keyboard.press('Control+t');
    await page.keyboard.press('Control+t');
    assert.equal((await tabBar(page)).length, 3);
    assert.equal(await on(), 2);
    const seen = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Control+Tab');
      seen.push(await on());
    }
    assert.deepEqual(seen, [0, 1, 2]);
    await page.keyboard.press('Control+Shift+Tab');
    assert.equal(await on(), 1);
    await page.keyboard.press('Control+w');
    assert.equal((await tabBar(page)).length, 2);
    assert.equal(await on(), 0);
    await page.close();
  });

  test('Ctrl+F focuses the search box, and keys typed there stay there', async () => {
    const page = await openStudio(browser, engine);
    await page.keyboard.press('Control+f');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'search');
    await page.keyboard.press('Control+t');
    assert.equal((await tabBar(page)).length, 1);
    await page.keyboard.type('hero');
    assert.equal(await inPage(page, (m) => m.state.S.q), 'hero');
    await page.close();
  });

  test('Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z and Ctrl+S reach their operations', async () => {
    const page = await openStudio(browser, engine);
    await inPage(page, (m) => {
      window.__ops = [];
      for (const k of ['undo', 'redo', 'saveMenu']) m.hooks[k] = () => window.__ops.push(k);
    });
    for (const k of ['Control+z', 'Control+y', 'Control+Shift+Z', 'Control+s']) await page.keyboard.press(k);
    assert.deepEqual(await page.evaluate(() => window.__ops), ['undo', 'redo', 'redo', 'saveMenu']);
    await page.close();
  });

  test('arrow keys walk the list while a file is open', async () => {
    const page = await openStudio(browser, engine);
    const sel = () => inPage(page, (m) => m.state.S.sel);
    // No file: the arrows are left alone.
    await page.keyboard.press('ArrowDown');
    assert.equal(await sel(), null);
    const many = catalog('t1', 'many.jar');
    for (let i = 0; i < 3; i++) {
      const p = `assets/demo/textures/item/gem${i}.png`;
      many.textures[p] = { path: p, name: `gem${i}.png`, w: 16, h: 16, models: null, kind: 'item' };
    }
    await inPage(page, (m, c) => m.shell.loadCatalog(c), many);
    await inPage(page, (m) => { m.state.S.sel = null; m.hooks.renderList(); });
    await page.keyboard.press('ArrowUp');
    assert.equal(await sel(), 'm:hero');
    const walk = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('ArrowDown');
      walk.push(await sel());
    }
    assert.deepEqual(walk.map((k) => k.split('/').pop()), ['cape.png', 'gem0.png', 'gem1.png', 'gem2.png', 'gem2.png', 'gem2.png']);
    await page.keyboard.press('ArrowUp');
    assert.equal((await sel()).split('/').pop(), 'gem1.png');
    // Not while a dialog is open.
    await inPage(page, (m) => { m.ui.modal('X', 'y'); });
    await page.keyboard.press('ArrowDown');
    assert.equal((await sel()).split('/').pop(), 'gem1.png');
    await page.close();
  });
});

describe('browser course', () => {
  test('the page pings the engine every 10 s, also without a file', async () => {
    const engine = await startEngine();
    const page = await openStudio(browser, engine, { query: '&browser=1', before: (p) => p.clock.install() });
    assert.equal(calls(page, '/api/ping').length, 0);
    await page.clock.runFor(10000);
    await page.waitForFunction(() => true);
    await page.clock.runFor(10000);
    await requestsSeen(page);
    const pings = calls(page, '/api/ping');
    assert.equal(pings.length, 2);
    assert.equal(pings[0].params.has('tab'), false);
    await page.close();

    const plain = await openStudio(browser, engine, { before: (p) => p.clock.install() });
    await plain.clock.runFor(30000);
    await requestsSeen(plain);
    assert.equal(calls(plain, '/api/ping').length, 0);
    await plain.close();
    await engine.stop();
  });
});

describe('3D preview in the shell', () => {
  let engine;
  before(async () => { engine = await startEngine(); });
  after(async () => { await closePages(); await engine?.stop(); });

  test('the preview controls and the empty text follow the tabs', { timeout: 90000 }, async () => {
    const page = await openStudio(browser, engine);
    const c = catalog('t1', 'demo.jar');
    await inPage(page, (m, cat) => m.shell.loadCatalog(cat), c);
    assert.equal(await page.$$eval('#stage canvas', (els) => els.length), 1);
    await inPage(page, (m) => { m.state.S.sel = 't:assets/demo/textures/entity/cape.png'; return m.hooks.update3D(true); });
    assert.equal(await page.isVisible('#empty3d'), false);
    assert.equal(await inPage(page, (m) => m.state.S.v3sig), 'pl:assets/demo/textures/entity/cape.png|-');

    await page.click('#viewMode button[data-mode="new"]');
    assert.deepEqual(await page.$$eval('#viewMode .on', (els) => els.map((e) => e.textContent)), ['NEW']);
    assert.equal(await inPage(page, (m) => m.state.S.viewer.mode), 'new');
    await page.click('#bSpin');
    assert.equal(await page.textContent('#bSpin'), 'SPIN: OFF');
    assert.equal(await inPage(page, (m) => m.state.S.viewer.spin), false);
    await page.click('#bSpin');
    assert.equal(await page.textContent('#bSpin'), 'SPIN: ON');

    // A second file with nothing to select shows no model of the first one.
    await inPage(page, (m, cat) => m.shell.loadCatalog(cat), catalog('t2', 'other.jar', { textures: {}, models: [] }));
    assert.equal(await page.isVisible('#empty3d'), true);
    assert.equal(await page.textContent('#empty3d'), 'Select a skin to preview it in 3D');
    assert.equal(await inPage(page, (m) => m.state.S.viewer.root.children.length), 0);
    // Back on the first tab its selection is shown again.
    await page.click('#tabbar .tab >> nth=0');
    await waitInPage(page, async () => (await import('/state.js')).S.v3sig !== null);
    assert.equal(await page.isVisible('#empty3d'), false);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
