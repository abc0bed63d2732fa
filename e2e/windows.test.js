// The Windows build under Wine serving a Linux Chromium: the page, its API,
// and a jar whose name is not ASCII, opened through the engine's dialog.
// Runs when PELTERRA_WINDOWS_EXE names a cross-built program: ./dev
// test-windows names pelterra.com, the console build that --serve is for.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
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

// The studio's window: Edge found through the user's App Paths entry (the
// system browser's stand-in, tests/support/fake_browser.cpp, records how it
// was started), the engine ending with that process; and the default
// browser's course when there is no Edge or Chrome.
describe('the studio window under Wine', { skip }, () => {
  const BROWSER = join(dirname(EXE), 'fake_browser.exe');
  const KEY = 'HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe';
  const winePath = (p) => 'Z:' + p.replaceAll('/', '\\');
  const reg = (...args) => spawnSync(WINE, ['reg', ...args], { env: { ...process.env, WINEDEBUG: '-all' }, encoding: 'utf8' });
  let work;
  before(() => {
    work = mkdtempSync(join(tmpdir(), 'pelterra-window-'));
  });
  after(() => {
    reg('delete', KEY, '/f');
    if (work) rmSync(work, { recursive: true, force: true });
  });

  // Starts the studio as a user does (no --serve). `ended` resolves with its
  // exit code, or null when it still ran after `ms` and was stopped.
  function startStudio(env, ms) {
    const child = spawn(WINE, [EXE], {
      env: { ...process.env, WINEDEBUG: '-all', PELTERRA_FAKE_DIALOGS: join(work, 'dialogs.json'), ...env },
      stdio: 'ignore',
    });
    const stop = () => child.kill('SIGKILL');
    const ended = new Promise((resolve) => {
      const timer = setTimeout(() => {
        stop();
        resolve(null);
      }, ms);
      child.on('exit', (code, signal) => {
        clearTimeout(timer);
        resolve(signal ? null : code);
      });
    });
    return { ended, stop };
  }

  test('Edge from App Paths gets the studio as an app window, and the engine ends with it', async () => {
    writeFileSync(join(work, 'dialogs.json'), '[]');
    const r = reg('add', KEY, '/ve', '/d', winePath(BROWSER), '/f');
    assert.equal(r.status, 0, r.stderr);
    const log = join(work, 'browser.log');
    const shellLog = join(work, 'shell-1.log');
    const started = Date.now();
    // The window stays 12 s: longer than a hand-off to a running browser.
    const code = await startStudio(
      { PELTERRA_FAKE_BROWSER_LOG: winePath(log), PELTERRA_FAKE_BROWSER_MS: '12000', PELTERRA_FAKE_SHELL_LOG: shellLog },
      120000).ended;
    assert.equal(code, 0, 'the engine ended by itself once the window had closed');
    assert.ok(Date.now() - started >= 12000, 'not before the window closed');
    const args = readFileSync(log, 'utf8').split('\n').filter(Boolean);
    assert.match(args[0], /^--app=http:\/\/127\.0\.0\.1:\d+\/index\.html\?launch=[0-9a-f]+&browser=1$/);
    assert.match(args[1], /^--user-data-dir=.*\\Pelterra\\window$/);
    assert.deepEqual(args.slice(2, 4), ['--no-first-run', '--no-default-browser-check']);
    assert.ok(args.some((a) => a.startsWith('--window-size=')), args.join(' '));
    assert.ok(!existsSync(shellLog), 'the default browser was not asked as well');
  });

  test('with no Edge or Chrome, the default browser gets the studio', async () => {
    writeFileSync(join(work, 'dialogs.json'), '[]');
    reg('delete', KEY, '/f');
    const empty = join(work, 'programs');
    const shellLog = join(work, 'shell-2.log');
    // No browser where Windows installs them either.
    const folders = { ProgramFiles: winePath(empty), 'ProgramFiles(x86)': winePath(empty), LOCALAPPDATA: winePath(empty) };
    const running = startStudio({ ...folders, PELTERRA_FAKE_SHELL_LOG: shellLog }, 60000);
    const deadline = Date.now() + 60000;
    while (!existsSync(shellLog) && Date.now() < deadline) await new Promise((ok) => setTimeout(ok, 250));
    const opened = existsSync(shellLog) ? readFileSync(shellLog, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : [];
    assert.equal(opened.length, 1, 'one address handed to the system');
    assert.equal(opened[0].verb, 'open');
    assert.match(opened[0].target, /^http:\/\/127\.0\.0\.1:\d+\/index\.html\?launch=[0-9a-f]+&browser=1$/);
    running.stop();
    await running.ended;
  });
});
