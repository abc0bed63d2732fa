// The Windows build under Wine serving a Linux Chromium: the page, its API,
// and a jar whose name is not ASCII, opened through the engine's dialog.
// Runs when PELTERRA_WINDOWS_EXE names a cross-built program: ./dev
// test-windows names pelterra.com, the console build that --serve is for.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, printedLine, CORPUS } from './engine.js';
import { openStudio, inPage, closePages } from './helpers.js';

const EXE = process.env.PELTERRA_WINDOWS_EXE || '';
const WINE = process.env.PELTERRA_WINE || '/usr/lib/wine/wine64';
const MCA = join(CORPUS, 'mods', 'mca-fabric', 'resources');
const skip = (!EXE && 'PELTERRA_WINDOWS_EXE is not set') || (!existsSync(WINE) && 'Wine is missing') ||
  (!existsSync(MCA) && 'the corpus is missing');

describe('pelterra.exe under Wine', { skip }, () => {
  let work, child, address, lineEnd, browser, jar;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'pelterra-wine-'));
    jar = join(work, 'Grüße ü.jar');
    const r = spawnSync('zip', ['-q', '-r', '-X', jar, '.'], { cwd: MCA, encoding: 'utf8' });
    if (r.status !== 0) throw new Error('zip failed: ' + r.stderr);
    const dialogs = join(work, 'dialogs.json');
    writeFileSync(dialogs, JSON.stringify([{ path: jar, ok: true }]));
    child = spawn(WINE, [EXE, '--serve'], {
      env: { ...process.env, WINEDEBUG: '-all', PELTERRA_FAKE_DIALOGS: dialogs, PELTERRA_FAKE_SHELL_LOG: join(work, 'shell.log') },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    // Wine's first start in a fresh prefix takes a while.
    [, address, lineEnd] = await printedLine(child, /Pelterra engine: (\S+)(\r?\n)/, 180000);
    browser = await launchBrowser();
  });
  after(async () => {
    await closePages();
    await browser?.close();
    if (child && child.exitCode === null) {
      child.kill('SIGTERM');
      // An engine that does not stop must not hold the run.
      const kill = setTimeout(() => child.kill('SIGKILL'), 10000);
      await new Promise((ok) => (child.exitCode !== null ? ok() : child.on('exit', ok)));
      clearTimeout(kill);
    }
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test('serves the studio, and opens a jar named outside ASCII through its dialog', async () => {
    assert.equal(lineEnd, '\n', 'lines end in \\n as on Linux');
    assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\//);
    const page = await openStudio(browser, { address });
    await page.keyboard.press('Control+o');
    await page.waitForFunction(() => document.querySelectorAll('#tabbar .tab:not(.empty)').length === 1);
    const opened = await inPage(page, (m) => {
      const c = m.state.S.cat;
      return { tab: c.tab, fileName: c.fileName, filePath: c.filePath, textures: Object.keys(c.textures) };
    });
    assert.equal(opened.fileName, 'Grüße ü.jar');
    assert.ok(opened.textures.length > 10, 'textures are catalogued');
    const type = await page.evaluate(async ([t, p]) => {
      const { token } = await import('/api.js');
      const r = await fetch(`/api/file?p=${encodeURIComponent(p)}&t=${token}&tab=${t}`);
      return r.headers.get('content-type');
    }, [opened.tab, opened.textures[0]]);
    assert.equal(type, 'image/png');
    assert.deepEqual(page.errors, []);
  });
});
