// Without a display no web view can be made: the engine says so, takes the
// browser course and hands the page address to the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY, launchBrowser } from './engine.js';
import { openStudio, inPage, closePages } from './helpers.js';

test('no display: the page address goes to the browser, and pings keep the engine up', { timeout: 120000 },
  async () => {
    const dir = mkdtempSync(join(tmpdir(), 'pelterra-browser-'));
    const log = join(dir, 'shell.log');
    const env = { ...process.env, XDG_CONFIG_HOME: dir, PELTERRA_FAKE_SHELL_LOG: log };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(BINARY, ['/tmp/Some Mod.jar'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    let browser = null;
    try {
      let line = null;
      for (let i = 0; i < 100 && !line; i++) {
        await new Promise((ok) => setTimeout(ok, 100));
        if (existsSync(log)) line = readFileSync(log, 'utf8').split('\n').find(Boolean);
      }
      assert.ok(line, `nothing was handed to the shell; stderr:\n${stderr}`);
      const { verb, target } = JSON.parse(line);
      assert.equal(verb, 'open');
      // A single-use launch code, never the token: the browser's command line
      // is readable by every user of the machine.
      assert.match(target, /^http:\/\/127\.0\.0\.1:\d+\/index\.html\?launch=[0-9a-f]{32}&open=%2Ftmp%2FSome%20Mod\.jar&browser=1$/);
      assert.match(stderr, /WebKitGTK web view/);
      const url = new URL(target);
      assert.equal(url.searchParams.get('t'), null);

      // The page trades the code for the token and talks to the engine; a
      // reload, whose address has lost the spent code, keeps working.
      browser = await launchBrowser();
      const page = await openStudio(browser, { address: target });
      const token = await inPage(page, (m) => m.api.token);
      assert.match(token, /^[0-9a-f]{32}$/);
      assert.ok(!target.includes(token));
      assert.equal(new URL(page.url()).searchParams.get('launch'), null);
      assert.equal(new URL(page.url()).searchParams.get('browser'), '1');
      await page.reload();
      await page.waitForFunction(() => document.getElementById('ver').textContent !== '');
      assert.equal(await inPage(page, (m) => m.api.token), token);

      const again = await fetch(`${url.origin}/api/launch?code=${url.searchParams.get('launch')}`, { method: 'POST' });
      assert.equal(again.status, 403);
      const res = await fetch(`${url.origin}/api/ping`, { headers: { 'X-Token': token } });
      assert.deepEqual(await res.json(), { ok: true });
      assert.equal(child.exitCode, null);
    } finally {
      await closePages();
      await browser?.close();
      child.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    }
  });
