// Without a display no web view can be made: the engine says so, takes the
// browser course and hands the page address to the shell.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY } from './engine.js';

test('no display: the page address goes to the browser, and pings keep the engine up', { timeout: 60000 },
  async () => {
    const dir = mkdtempSync(join(tmpdir(), 'pelterra-browser-'));
    const log = join(dir, 'shell.log');
    const env = { ...process.env, XDG_CONFIG_HOME: dir, PELTERRA_FAKE_SHELL_LOG: log };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(BINARY, ['/tmp/Some Mod.jar'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    try {
      let line = null;
      for (let i = 0; i < 100 && !line; i++) {
        await new Promise((ok) => setTimeout(ok, 100));
        if (existsSync(log)) line = readFileSync(log, 'utf8').split('\n').find(Boolean);
      }
      assert.ok(line, `nothing was handed to the shell; stderr:\n${stderr}`);
      const { verb, target } = JSON.parse(line);
      assert.equal(verb, 'open');
      assert.match(target, /^http:\/\/127\.0\.0\.1:\d+\/index\.html\?t=[0-9a-f]{32}&open=%2Ftmp%2FSome%20Mod\.jar&browser=1$/);
      assert.match(stderr, /WebKitGTK web view/);
      const url = new URL(target);
      const res = await fetch(`${url.origin}/api/ping`, { headers: { 'X-Token': url.searchParams.get('t') } });
      assert.deepEqual(await res.json(), { ok: true });
      assert.equal(child.exitCode, null);
    } finally {
      child.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    }
  });
