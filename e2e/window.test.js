// The window course really shows the page in WebKitGTK: under a virtual
// display, with the debug flag on, the web view writes the page's console
// to stdout, and the page says when it has talked to the engine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BINARY } from './engine.js';

const haveXvfb = spawnSync('sh', ['-c', 'command -v xvfb-run'], { encoding: 'utf8' }).status === 0;

test('the studio window loads the page in WebKitGTK', { skip: !haveXvfb && 'xvfb-run is missing', timeout: 90000 },
  async () => {
    const dir = mkdtempSync(join(tmpdir(), 'pelterra-window-'));
    const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', BINARY], {
      env: { ...process.env, XDG_CONFIG_HOME: dir, PELTERRA_DEBUG: '1' },
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    });
    let out = '';
    const ready = await new Promise((ok) => {
      const timer = setTimeout(() => ok(false), 80000);
      const look = (d) => {
        out += d;
        if (/CONSOLE LOG Pelterra page ready/.test(out)) { clearTimeout(timer); ok(true); }
      };
      child.stdout.on('data', look);
      child.stderr.on('data', look);
      child.on('exit', () => { clearTimeout(timer); ok(false); });
    });
    try { process.kill(-child.pid, 'SIGTERM'); } catch { /* already gone */ }
    rmSync(dir, { recursive: true, force: true });
    assert.ok(ready, `the page never reported in:\n${out.slice(-2000)}`);
  });
