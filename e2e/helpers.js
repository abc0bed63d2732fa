// Shared pieces of the studio page tests: the browser and engine of a test
// file, opening the page and files in it, reaching its modules, dialogs,
// small catalogues and jars, and recorded API requests.
import { before, after } from 'node:test';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startEngine, launchBrowser } from './engine.js';

export const SHOTS = join(dirname(fileURLToPath(import.meta.url)), 'screenshots');

export async function screenshot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHOTS, name + '.png') });
}

// Opens the studio page and waits for its start-up to talk to the engine.
// Page errors are collected in page.errors; API requests in page.apiCalls.
const openPages = new Set();

// Closes the pages a failed test left open.
export async function closePages() {
  await Promise.all([...openPages].map((p) => p.close().catch(() => {})));
  openPages.clear();
}

export async function openStudio(browser, engine, { query = '', viewport = { width: 1600, height: 950 }, before, wait = true } = {}) {
  const page = await browser.newPage({ viewport });
  openPages.add(page);
  page.on('close', () => openPages.delete(page));
  page.errors = [];
  page.logs = [];
  page.apiCalls = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  page.on('console', (m) => page.logs.push(m.text()));
  page.on('request', (r) => {
    const u = new URL(r.url());
    if (u.pathname.startsWith('/api/')) page.apiCalls.push({ method: r.method(), path: u.pathname, params: u.searchParams });
  });
  if (before) await before(page);
  await page.goto(engine.address + query);
  if (wait) await page.waitForFunction(() => document.getElementById('ver').textContent !== '');
  return page;
}

// Runs fn(modules, arg) in the page with the page's own module instances:
// ui, api, shell, settings, state, hooks, input, edits, save, export,
// rename and mapper.
export function inPage(page, fn, arg) {
  return page.evaluate(async ([src, a]) => {
    const m = {
      ui: await import('/ui.js'),
      api: await import('/api.js'),
      shell: await import('/shell.js'),
      settings: await import('/settings.js'),
      state: await import('/state.js'),
      hooks: (await import('/hooks.js')).hooks,
      input: await import('/input.js'),
      edits: await import('/edits.js'),
      save: await import('/save.js'),
      export: await import('/export.js'),
      rename: await import('/rename.js'),
      mapper: await import('/mapper.js'),
    };
    return new Function('m', 'arg', `return (${src})(m, arg);`)(m, a);
  }, [fn.toString(), arg]);
}

// The list makes only the rows near its view: scrolls it until the row of a
// subject exists and shows.
export async function showRow(page, key) {
  await page.evaluate(async (k) => (await import('/list.js')).showInList(k), key);
  await page.waitForSelector(`#list .item[data-key="${key.replace(/["\\]/g, '\\$&')}"]`);
}

// Every row of the list from top to bottom ("# " and the text for a heading,
// else the subject key or the text), scrolling it through and back.
export function listAll(page) {
  return page.evaluate(async () => {
    const l = document.getElementById('list');
    const keep = l.scrollTop;
    const frame = () => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
    const seen = new Map();
    for (let y = 0; ; y += Math.max(1, l.clientHeight)) {
      l.scrollTop = y;
      await frame();
      for (const e of l.children) {
        const text = e.classList.contains('hd') ? '# ' + e.textContent : e.dataset.key || e.textContent;
        seen.set(e.style.top ? parseFloat(e.style.top) : -1, text);
      }
      if (y + l.clientHeight >= l.scrollHeight) break;
    }
    l.scrollTop = keep;
    await frame();
    return [...seen].sort((a, b) => a[0] - b[0]).map(([, text]) => text);
  });
}

// Waits until `fn` (run in the page, with `arg`) answers true, also when it
// answers through a promise: page.waitForFunction takes a promise for a true
// answer at once. `options` as waitUntil's.
export const waitInPage = (page, fn, arg, what = 'the condition in the page', options = {}) =>
  waitUntil(() => page.evaluate(fn, arg), what, options);

// Asks `ok` (it may be async) every `every` ms until it gives a truthy value,
// and gives that value; fails after `ms` with `what` (a text, or a function
// giving one, for a message that shows the last state seen). A check that
// never answers (a page that hangs) fails too: each ask has until the
// deadline, and at least ASK_MS, to answer.
const ASK_MS = 1000;

export async function waitUntil(ok, what = 'the condition', { ms = 20000, every = 50 } = {}) {
  const until = Date.now() + ms;
  const never = () => new Error('never happened: ' + (typeof what === 'function' ? what() : what));
  for (;;) {
    let timer;
    const late = new Promise((_, fail) => { timer = setTimeout(() => fail(never()), Math.max(ASK_MS, until - Date.now())); });
    let value;
    try {
      value = await Promise.race([ok(), late]);
    } finally {
      clearTimeout(timer);
    }
    if (value) return value;
    if (Date.now() >= until) throw never();
    await new Promise((r) => setTimeout(r, every));
  }
}

// Every API request the page sent before this call is in page.apiCalls once
// it returns: the browser reports requests in the order they are sent, so a
// marker request sent now arrives behind them.
let markers = 0;
export async function requestsSeen(page) {
  const mark = String(++markers);
  await page.evaluate((m) => fetch('/api/info?seen=' + m).then((r) => r.text()), mark);
  await waitUntil(() => page.apiCalls.some((c) => c.path === '/api/info' && c.params.get('seen') === mark), 'the marker request');
}

export const calls = (page, path) => page.apiCalls.filter((c) => c.path === path);

// A small catalogue as the engine sends it.
export function catalog(tab, fileName, extra = {}) {
  const skin = 'assets/demo/textures/entity/hero.png';
  const cape = 'assets/demo/textures/entity/cape.png';
  return {
    fileName, filePath: '', modId: 'demo', modName: '', version: '', authors: '', tab, kind: '',
    entries: 7, sizeBytes: 3 * 1048576 / 2,
    textures: {
      [skin]: { path: skin, name: 'hero.png', ns: 'demo', folder: 'entity', w: 64, h: 64, bytes: 900, models: ['hero'], kind: 'skin' },
      [cape]: { path: cape, name: 'cape.png', ns: 'demo', folder: 'entity', w: 64, h: 32, bytes: 300, models: null, kind: 'texture' },
    },
    models: [{
      id: 'hero', path: 'assets/demo/models/hero.qon', display: 'Hero', category: 'character', format: 'qon',
      slots: [{ index: 0, texture: skin, bones: ['head', 'body'], quads: 12 }], boneCount: 2, quadCount: 12,
      humanoid: true, renderable: true,
    }],
    ...extra,
  };
}

export const tabBar = (page) => page.$$eval('#tabbar .tab', (els) => els.map((e) => ({
  kind: e.querySelector('.kind').textContent,
  name: e.querySelector('.nm').textContent,
  on: e.classList.contains('on'),
  title: e.title,
  dot: e.querySelector('.dot')?.title || null,
})));

export const toasts = (page) => page.$$eval('#toasts .toast', (els) => els.map((e) => [e.classList[1], e.textContent]));

// A zip of the given [name, bytes] entries, for a small mod jar.
export { zipBytes as zip } from '../bench/gen_big_jar.js';

// The browser (and, unless `engine` is false, a started engine) for the
// tests of one file, with a temporary folder named from `work` when given;
// `setup(ctx)` runs once the folder exists (to write fixtures into it).
// All of it is ended after the file's tests, pages left open included.
export function studioSuite({ work = '', engine = true, setup } = {}) {
  const ctx = {
    browser: null, engine: null, work: null,
    page: (options) => openStudio(ctx.browser, ctx.engine, options), // a fresh studio page
  };
  before(async () => {
    if (work) ctx.work = mkdtempSync(join(tmpdir(), work));
    if (setup) await setup(ctx);
    ctx.browser = await launchBrowser();
    if (engine) ctx.engine = await startEngine();
  });
  after(async () => {
    await closePages();
    await ctx.browser?.close();
    await ctx.engine?.stop();
    if (ctx.work) rmSync(ctx.work, { recursive: true, force: true });
  });
  return ctx;
}

// Opens a file in the page as the Open menu does and waits until the
// loading overlay is gone.
export async function openIn(page, path) {
  await inPage(page, (m, p) => m.input.openPath(p), path);
  await page.waitForFunction(() => !document.getElementById('loader').classList.contains('on'));
}

// A fresh studio page with a file opened in it.
export async function openFile(browser, engine, path) {
  const page = await openStudio(browser, engine);
  await openIn(page, path);
  return page;
}

export const dataURL = (buf) => 'data:image/png;base64,' + buf.toString('base64');

// Applies a PNG to a texture and waits until the edit is recorded.
export async function applySkin(page, path, buf) {
  await inPage(page, (m, [p, d]) => m.hooks.setEdit(p, d, 'new_skin.png'), [path, dataURL(buf)]);
  await waitInPage(page, (p) => import('/state.js').then((s) => !!s.S.edits[p]), path, 'the edit of ' + path);
}

// The open dialog: title, body text and buttons; pressing one of its
// buttons; waiting for a dialog of a title, or for none.
export const dialog = (page) => page.$eval('.modalbg:last-child .modal', (el) => ({
  title: el.querySelector('h2').textContent,
  text: el.querySelector('.mbody').innerText,
  hl: [...el.querySelectorAll('.hl')].map((e) => e.textContent),
  buttons: [...el.querySelectorAll('.mbtns button')].map((b) => b.textContent),
}));
export const press = (page, label) => page.click(`.modalbg:last-child .mbtns button:text-is("${label}")`);
export const waitDialog = (page, title) => page.waitForFunction(
  (t) => [...document.querySelectorAll('.modal h2')].some((e) => e.textContent === t), title);
export const noDialog = (page) => page.waitForFunction(() => !document.querySelector('.modalbg'));

// Entry names of a zip and one entry's bytes, through the unzip command.
export const entriesOf = (zip) => execFileSync('unzip', ['-Z1', zip], { encoding: 'utf8' }).split('\n').filter(Boolean);
export const entryOf = (zip, name) => execFileSync('unzip', ['-p', zip, name], { maxBuffer: 1 << 28 });
