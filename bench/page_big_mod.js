// The studio page on a big mod, in Chromium through the real engine:
//   - Ctrl+O (a scripted dialog) until the list answers a click, against the
//     engine's own /api/openpath for the same file, timed in the same run;
//   - the longest main-thread task in the first 10 s after the catalogue
//     arrives (PerformanceObserver, "longtask");
//   - how long a search keystroke and a click on a row take to be answered
//     (Event Timing: from the input to the next frame painted after it), and
//     seen from outside: from sending the input to the answer showing in a
//     frame (the harness's own round trips included);
//   - the JavaScript heap.
// Figures, not pass/fail.
//
// The engine's time for one request depends on how long the process sat idle
// before it: on some machines freshly touched memory costs far more system
// time after a pause, so three requests back to back run warmer than the
// page's request, which comes seconds after the last one. The page's share is
// therefore printed against three engine times: the best of three back to
// back (as before), the engine's time on the page's own request (Resource
// Timing of that request: sent until the reply's first byte, and until its
// last), and the best of three requests each after the same idle pause as
// the page's request had.
//
//   node bench/page_big_mod.js JAR
//
// PELTERRA_WEB_DIR serves the page's files from a folder instead of the
// engine's embedded copy (to measure another version of the page).
import { readFileSync, existsSync } from 'node:fs';
import { join, extname, resolve } from 'node:path';
import { startEngine, launchBrowser } from '../e2e/engine.js';

const JAR = resolve(process.argv[2] || '');
if (!process.argv[2] || !existsSync(JAR)) {
  console.error('usage: node bench/page_big_mod.js JAR');
  process.exit(2);
}
const WEB_DIR = process.env.PELTERRA_WEB_DIR || '';
const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html' };
const SETTLE_MS = 10000;
const LIMIT_MS = 240000; // the page of old froze for more than a minute

const now = () => performance.now();
const fmt = (ms) => (ms / 1000).toFixed(2) + ' s';

// Installed before the page's own scripts: records long tasks, slow input
// events and when the opening request's reply arrived.
function recorder() {
  window.__bench = { long: [], events: [], arrived: null };
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__bench.long.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch { /* not supported */ }
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        window.__bench.events.push({ name: e.name, start: e.startTime, duration: e.duration, id: e.interactionId || 0 });
      }
    }).observe({ type: 'event', durationThreshold: 16, buffered: true });
  } catch { /* not supported */ }
  // A page whose worker makes the request marks when the reply reached it,
  // with the request's own timing (wall-clock times) as the mark's detail.
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.name !== 'catalogue-reply') continue;
        window.__bench.arrived = e.startTime;
        window.__bench.worker = e.detail;
      }
    }).observe({ type: 'mark', buffered: true });
  } catch { /* not supported */ }
  const fetch0 = window.fetch;
  window.fetch = async (...args) => {
    const res = await fetch0(...args);
    if (String(args[0]).includes('/api/openpath')) window.__bench.arrived = performance.now();
    return res;
  };
}

async function engineOpen(engine) {
  const t = now();
  const res = await fetch(`${engine.origin}/api/openpath?path=${encodeURIComponent(JAR)}`, { headers: { 'X-Token': engine.token } });
  const body = await res.text();
  const ms = now() - t;
  const cat = JSON.parse(body);
  if (cat.error) throw new Error(cat.error);
  await fetch(`${engine.origin}/api/closetab?tab=${encodeURIComponent(cat.tab)}`, { headers: { 'X-Token': engine.token } });
  return { ms, cat, bytes: body.length };
}

// The longest slow-event duration of the interaction that started at or after
// `since` (0 when every event of it was answered within 16 ms).
async function answered(page, since, names) {
  // Event entries are delivered after the frame that ended them.
  await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(ok, 50)))));
  const events = await page.evaluate(() => window.__bench.events);
  const mine = events.filter((e) => e.start >= since && names.includes(e.name));
  return mine.reduce((m, e) => Math.max(m, e.duration), 0);
}

const rowOf = (key) => `#list .item[data-key="${key.replace(/["\\]/g, '\\$&')}"]`;

// A click where the element is, as a user's: the pointer events at once,
// without the harness's own checks (waits for the element to hold still over
// several frames) that no user waits for.
async function clickAt(page, locator) {
  const box = await locator.boundingBox({ timeout: LIMIT_MS });
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

async function heapMB(cdp) {
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize / 1048576;
}

async function main() {
  const engine = await startEngine({ dialogs: [{ path: JAR, ok: true }] });
  const browser = await launchBrowser();
  try {
    // The engine alone: best of three whole requests.
    const runs = [];
    let cat;
    for (let i = 0; i < 3; i++) {
      const r = await engineOpen(engine);
      runs.push(r.ms);
      cat = r.cat;
    }
    const engineMs = Math.min(...runs);
    const lastEngineEnd = Date.now();
    const nTex = Object.keys(cat.textures || {}).length;
    console.log(`== page_big_mod: ${JAR.split('/').pop()} (${nTex} textures, ${(cat.models || []).length} models)`);
    console.log(`  engine /api/openpath, best of 3:             ${fmt(engineMs)}`);

    const page = await browser.newPage({ viewport: { width: 1600, height: 950 } });
    page.setDefaultTimeout(LIMIT_MS);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    if (WEB_DIR) {
      await page.route(/\/[A-Za-z0-9.]+\.(js|css|html)(\?.*)?$/, (r) => {
        const file = join(WEB_DIR, new URL(r.request().url()).pathname.slice(1));
        if (!existsSync(file)) return r.continue();
        return r.fulfill({ body: readFileSync(file), contentType: TYPES[extname(file)] });
      });
    }
    await page.addInitScript(recorder);
    await page.goto(engine.address);
    await page.waitForFunction(() => document.getElementById('ver').textContent !== '');
    const cdp = await page.context().newCDPSession(page);

    // Ctrl+O until a click on a list row is answered.
    const pageT0 = await page.evaluate(() => performance.now());
    const t0 = now();
    await page.keyboard.press('Control+o');
    // The third row as soon as it shows, with where it is, in one round trip:
    // a user clicks what they see, without asking the page for it first.
    const third = await page.waitForFunction(() => {
      const el = document.querySelectorAll('#list .item')[2];
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { key: el.dataset.key, x: r.x + r.width / 2, y: r.y + r.height / 2 };
    }, null, { timeout: LIMIT_MS, polling: 'raf' });
    const listShown = now() - t0;
    const { key, x, y } = await third.jsonValue();
    await page.mouse.click(x, y);
    await page.waitForFunction((k) => document.querySelector(`#list .item.sel`)?.dataset.key === k, key, { timeout: LIMIT_MS, polling: 'raf' });
    const clickable = now() - t0;
    console.log(`  page: Ctrl+O -> list shown:                  ${fmt(listShown)}`);
    console.log(`  page: Ctrl+O -> list answers a click:        ${fmt(clickable)}`);
    console.log(`  page minus engine:                           ${fmt(clickable - engineMs)} (target <= 1.00 s)`);
    // The engine's time varies from run to run on a busy machine: the page's
    // own share, from its reply's arrival.
    const replyAt = (await page.evaluate(() => window.__bench.arrived)) - pageT0;
    console.log(`  page: Ctrl+O -> reply arrived:               ${fmt(replyAt)}`);
    console.log(`  page: reply arrived -> list answers a click: ${fmt(clickable - replyAt)}`);
    // When the reply's first byte reached the browser: a later "arrived"
    // means the page's main thread was busy when it came.
    const firstByte = await page.evaluate(() => {
      const e = performance.getEntriesByType('resource').find((r) => r.name.includes('/api/openpath'));
      if (e) return { sent: e.requestStart || e.fetchStart, first: e.responseStart, last: e.responseEnd, origin: performance.timeOrigin };
      // Made by the page's worker: its wall-clock times, on the page's timeline.
      const w = window.__bench.worker;
      const here = (t) => (t ? t - performance.timeOrigin : 0);
      return w ? { sent: here(w.sent), first: here(w.first), last: here(w.last), origin: performance.timeOrigin } : null;
    });
    if (firstByte) {
      console.log(`  page: Ctrl+O -> request sent:                ${fmt(firstByte.sent - pageT0)}`);
      console.log(`  page: Ctrl+O -> reply's first byte received:  ${fmt(firstByte.first - pageT0)}`);
    }

    // The engine on the page's own request, and after the same idle pause.
    const ownMs = firstByte ? firstByte.first - firstByte.sent : NaN;
    const ownWholeMs = firstByte && firstByte.last > 0 ? firstByte.last - firstByte.sent : NaN;
    const idleMs = firstByte ? Math.max(0, firstByte.origin + firstByte.sent - lastEngineEnd) : 0;
    if (firstByte) {
      console.log(`  engine on the page's own request:            ${fmt(ownMs)} to the first byte, ${fmt(ownWholeMs)} to the last`);
      const own = ownWholeMs > 0 ? ownWholeMs : ownMs;
      console.log(`  page minus engine on its own request:        ${fmt(clickable - own)} (target <= 1.00 s)`);
    }

    // The first 10 s after the catalogue arrived.
    const arrived = await page.evaluate(() => window.__bench.arrived);
    const left = arrived + SETTLE_MS - (await page.evaluate(() => performance.now()));
    let heapPeak = await heapMB(cdp);
    for (let waited = 0; waited < left; waited += 1000) {
      await new Promise((ok) => setTimeout(ok, Math.min(1000, left - waited)));
      heapPeak = Math.max(heapPeak, await heapMB(cdp));
    }
    const long = (await page.evaluate(() => window.__bench.long))
      .filter((t) => t.start + t.duration > arrived && t.start < arrived + SETTLE_MS);
    const longest = long.reduce((m, t) => Math.max(m, t.duration), 0);
    const over = long.filter((t) => t.duration > 50).length;
    console.log(`  longest main-thread task, first 10 s:        ${longest.toFixed(0)} ms (target <= 50 ms; ${over} tasks over 50 ms)`);
    const when = long.filter((t) => t.duration > 50).map((t) => `${t.duration.toFixed(0)} ms at +${(t.start - arrived).toFixed(0)} ms`);
    if (when.length) console.log(`  tasks over 50 ms, from the reply's arrival:  ${when.join(', ')}`);

    // A search keystroke, then a click on a row, each on a settled page.
    await clickAt(page, page.locator('#search'));
    await page.waitForTimeout(300);
    let since = await page.evaluate(() => performance.now());
    let t = now();
    await page.keyboard.press('h');
    await page.waitForFunction(() => document.getElementById('search').value === 'h', null, { polling: 'raf' });
    const keyWall = now() - t;
    const keyMs = await answered(page, since, ['keydown', 'keypress', 'input', 'keyup', 'beforeinput']);
    await page.keyboard.press('Backspace');
    await page.waitForTimeout(300);
    // A row in the middle of the list, scrolled into view first.
    await page.evaluate(() => { const l = document.getElementById('list'); l.scrollTop = l.scrollHeight / 2; });
    await page.waitForTimeout(500);
    // Found by its key: the list adds rows above as it catches up with the
    // scroll, so the n-th row may be another one by the time of the click.
    const rowKey = await page.locator('#list .item:not(.sel)').nth(3).getAttribute('data-key');
    const row = page.locator(rowOf(rowKey));
    await row.scrollIntoViewIfNeeded();
    since = await page.evaluate(() => performance.now());
    t = now();
    await clickAt(page, row);
    await page.waitForFunction((k) => document.querySelector('#list .item.sel')?.dataset.key === k, rowKey, { polling: 'raf' });
    const clickWall = now() - t;
    const clickMs = await answered(page, since, ['pointerdown', 'pointerup', 'mousedown', 'mouseup', 'click']);
    const show = (ms) => (ms ? ms.toFixed(0) + ' ms' : '< 16 ms');
    console.log(`  search keystroke answered in:                ${show(keyMs)} (target <= 100 ms; ${keyWall.toFixed(0)} ms seen from outside)`);
    console.log(`  click on a row answered in:                  ${show(clickMs)} (target <= 100 ms; ${clickWall.toFixed(0)} ms seen from outside)`);

    await cdp.send('HeapProfiler.collectGarbage').catch(() => {});
    const heapNow = await heapMB(cdp);
    heapPeak = Math.max(heapPeak, heapNow);
    console.log(`  JS heap: ${heapNow.toFixed(0)} MB after settling, ${heapPeak.toFixed(0)} MB highest seen (target <= 300 MB)`);
    console.log(`  ratio (page time) / (engine time + 1 s):     ${(clickable / (engineMs + 1000)).toFixed(2)} (target <= 1.00)`);
    if (firstByte) {
      const own = ownWholeMs > 0 ? ownWholeMs : ownMs;
      console.log(`  ratio against the engine on the page's own request: ${(clickable / (own + 1000)).toFixed(2)} (target <= 1.00)`);
    }

    // The engine alone again, each request after the idle pause the page's
    // request had. The page goes first (its turning preview would take time
    // from the engine); the tab it opened stays open in the engine.
    await page.close();
    const paused = [];
    for (let i = 0; i < 3; i++) {
      await new Promise((ok) => setTimeout(ok, idleMs));
      paused.push((await engineOpen(engine)).ms);
    }
    const pausedMs = Math.min(...paused);
    console.log(`  engine /api/openpath after ${fmt(idleMs)} idle, best of 3: ${fmt(pausedMs)} (runs ${paused.map(fmt).join(', ')})`);
    console.log(`  page minus engine after the same pause:      ${fmt(clickable - pausedMs)} (target <= 1.00 s)`);
    console.log(`  ratio against the engine after the same pause: ${(clickable / (pausedMs + 1000)).toFixed(2)} (target <= 1.00)`);
    if (errors.length) console.log(`  page errors: ${errors.join(' | ')}`);
  } finally {
    await browser.close();
    await engine.stop();
  }
}

main().catch((e) => {
  console.error('page_big_mod:', e.message);
  process.exit(1);
});
