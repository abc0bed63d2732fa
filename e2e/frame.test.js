// The page served by the real engine loads in Chromium and reaches the API.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEngine, launchBrowser } from './engine.js';

let engine;
let browser;
before(async () => {
  engine = await startEngine();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await engine?.stop();
});

test('the page loads and talks to the engine with its token', async () => {
  const page = await browser.newPage();
  const seen = [];
  page.on('response', (r) => seen.push([new URL(r.url()).pathname, r.status()]));
  await page.goto(engine.address);
  await page.waitForFunction(() => /1\.0\.0/.test(document.body.textContent));
  assert.deepEqual(seen.find(([p]) => p === '/api/info'), ['/api/info', 200]);
  await page.close();
});

test('without the token the API refuses the page', async () => {
  const page = await browser.newPage();
  const res = await page.goto(`${engine.origin}/api/info`);
  assert.equal(res.status(), 403);
  assert.equal(await res.text(), 'forbidden\n');
  await page.close();
});
