// Opening real mod jars through the real engine: the page's file picker, the
// engine's open dialog, a second file, the same file twice, closing tabs and
// a reload. The jars are zipped from the corpus's mod resource trees.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startEngine, launchBrowser, CORPUS } from './engine.js';
import { openStudio, inPage, tabBar, toasts, screenshot, closePages, waitInPage } from './helpers.js';

const GECKO = join(CORPUS, 'mods', 'geckolib-neoforge-1.20.4', 'resources');
const MCA = join(CORPUS, 'mods', 'mca-fabric', 'resources');
const haveCorpus = existsSync(GECKO) && existsSync(MCA);
const haveZip = spawnSync('sh', ['-c', 'command -v zip'], { encoding: 'utf8' }).status === 0;
const skip = (!haveCorpus && 'the corpus is missing') || (!haveZip && 'zip is missing');

let work;
let geckoJar;
let mcaJar;
let browser;

function zipTree(from, to) {
  const r = spawnSync('zip', ['-q', '-r', '-X', to, '.'], { cwd: from, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('zip failed: ' + r.stderr);
  return to;
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'pelterra-jars-'));
  geckoJar = zipTree(GECKO, join(work, 'geckolib-neoforge.jar'));
  mcaJar = zipTree(MCA, join(work, 'mca-fabric.jar'));
  browser = await launchBrowser();
});
after(async () => {
  await closePages();
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const loaded = (page, n) => page.waitForFunction((count) => document.querySelectorAll('#tabbar .tab:not(.empty)').length === count, n);

// What the engine answers for an entry of a tab ('' when it has no such tab).
const entryStatus = (page, tab, path) => page.evaluate(async ([t, p]) => {
  const { token } = await import('/api.js');
  const r = await fetch(`/api/file?p=${encodeURIComponent(p)}&t=${token}&tab=${t}`);
  return r.ok ? r.headers.get('content-type') : (await r.json()).error;
}, [tab, path]);

describe('opening real jars', { skip }, () => {
  let engine;
  before(async () => {
    if (skip) return;
    engine = await startEngine({ dialogs: [{ path: mcaJar, ok: true }, { path: geckoJar, ok: true }, { path: '', ok: false }] });
  });
  after(async () => { await closePages(); await engine?.stop(); });

  test('a jar from the page\'s picker, a second one from the engine\'s dialog, the first one again', async () => {
    const page = await openStudio(browser, engine);
    const bytes = readFileSync(geckoJar);
    await page.setInputFiles('#fileJar', { name: 'geckolib-neoforge.jar', mimeType: 'application/java-archive', buffer: bytes });
    await loaded(page, 1);
    const first = await inPage(page, (m) => {
      const c = m.state.S.cat;
      return { tab: c.tab, fileName: c.fileName, textures: Object.keys(c.textures).length, models: c.models.length, subjects: m.state.S.subjects.length };
    });
    assert.equal(first.fileName, 'geckolib-neoforge.jar');
    assert.ok(first.textures > 10, 'textures are catalogued');
    assert.ok(first.subjects > 0);
    const tabs1 = await tabBar(page);
    assert.equal(tabs1.length, 1);
    assert.equal(tabs1[0].kind, 'JAR');
    assert.match(await page.textContent('#stLeft'), /^geckolib-neoforge\.jar — \d+ files, 0\.\d MB$/);
    assert.match((await toasts(page))[0][1], /^Loaded .+: \d+ skins, \d+ textures, \d+ models$/);
    // Its entries are served for this tab.
    const png = Object.keys(await inPage(page, (m) => m.state.S.cat.textures))[0];
    assert.equal(await entryStatus(page, first.tab, png), 'image/png');
    await screenshot(page, 'opened-jar');

    // Ctrl+O asks the engine's dialog, which answers with the MCA jar.
    await page.keyboard.press('Control+o');
    await loaded(page, 2);
    const second = await inPage(page, (m) => ({ tab: m.state.S.cat.tab, filePath: m.state.S.cat.filePath }));
    assert.equal(second.filePath, mcaJar);
    assert.notEqual(second.tab, first.tab);
    assert.deepEqual((await tabBar(page)).map((t) => t.on), [false, true]);
    assert.equal((await tabBar(page))[1].title, mcaJar);

    // The dialog now answers with the geckolib jar, which the page sent as
    // bytes before. That copy had no known path, so it opens once more.
    await page.click('#bOpen');
    await page.click('.menu .mi:has-text("Open file…")');
    await loaded(page, 3);
    const third = await inPage(page, (m) => m.state.S.cat.tab);

    // Opening the MCA jar's path again only switches to its tab.
    await inPage(page, (m, p) => m.input.openPath(p), mcaJar);
    await page.waitForSelector('.toast.warn');
    assert.deepEqual((await toasts(page)).filter((t) => t[0] === 'warn'), [['warn', 'That file is already open in this tab']]);
    assert.equal((await tabBar(page)).length, 3);
    assert.equal(await inPage(page, (m) => m.state.S.cat.tab), second.tab);
    // The engine's extra tab is gone again: the next identifier after `third`.
    const dup = 't' + (Number(third.slice(1)) + 1);
    await waitInPage(page, async ([t]) => {
      const { token } = await import('/api.js');
      const r = await fetch(`/api/file?p=x&t=${token}&tab=${t}`);
      return (await r.json()).error === 'no mod jar is loaded';
    }, [dup]);

    // Closing a tab releases the engine's copy.
    await page.click('#tabbar .tab.on .x');
    assert.equal((await tabBar(page)).length, 2);
    assert.equal(await entryStatus(page, second.tab, png), 'no mod jar is loaded');

    // The recent list learnt the opened paths, newest first.
    assert.deepEqual(engine.readConfig().recent, [mcaJar, geckoJar]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a reload shows the engine\'s current file again; a cancelled dialog is silent', async () => {
    const page = await openStudio(browser, engine);
    // The last file the engine filed was closed again as a duplicate, so it
    // holds no current file.
    assert.deepEqual((await tabBar(page)).map((t) => t.kind), ['NEW']);
    await page.setInputFiles('#fileJar', { name: 'mca-fabric.jar', mimeType: 'application/java-archive', buffer: readFileSync(mcaJar) });
    await loaded(page, 1);
    const tab = await inPage(page, (m) => m.state.S.cat.tab);
    await page.reload();
    await loaded(page, 1);
    assert.equal(await inPage(page, (m) => m.state.S.cat.tab), tab);
    assert.equal(await page.isVisible('#welcome'), false);

    await page.keyboard.press('Control+t');
    await page.keyboard.press('Control+o');
    await page.waitForFunction(() => !document.getElementById('loader').classList.contains('on'));
    assert.deepEqual((await toasts(page)).filter((t) => t[0] !== 'ok'), []);
    assert.deepEqual((await tabBar(page)).map((t) => t.kind), ['JAR', 'NEW']);
    await page.close();
  });

  test('a recent path that is gone is an error toast', async () => {
    const page = await openStudio(browser, engine);
    await inPage(page, (m, p) => m.input.openPath(p), join(work, 'gone.jar'));
    await page.waitForSelector('.toast.err');
    const [kind, text] = (await toasts(page)).find((t) => t[0] === 'err');
    assert.equal(kind, 'err');
    assert.ok(text.length > 0);
    assert.equal(await page.isVisible('#loader'), false);
    await page.close();
  });
});
