// Starts the real engine (`pelterra --serve`) for browser tests, with its own
// settings folder and the scripted dialogs and shell log.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
export const BINARY = process.env.PELTERRA_BINARY || join(root, 'build', 'pelterra');
export const CORPUS = process.env.PELTERRA_CORPUS || join(root, '..', 'shared', 'corpus');

// `config`, when given, is written as the settings file before the start.
export async function startEngine({ dialogs = [], env = {}, config = null } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'pelterra-e2e-'));
  const configFile = join(dir, 'config', 'Pelterra', 'config.json');
  if (config) {
    mkdirSync(dirname(configFile), { recursive: true });
    writeFileSync(configFile, JSON.stringify(config, null, 2));
  }
  const dialogFile = join(dir, 'dialogs.json');
  const shellLog = join(dir, 'shell.log');
  writeFileSync(dialogFile, JSON.stringify(dialogs));
  const child = spawn(BINARY, ['--serve'], {
    env: {
      ...process.env,
      XDG_CONFIG_HOME: join(dir, 'config'),
      PELTERRA_FAKE_DIALOGS: dialogFile,
      PELTERRA_FAKE_SHELL_LOG: shellLog,
      ...env,
    },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let address;
  try {
    [, address] = await printedLine(child, /Pelterra engine: (\S+)/);
  } catch (e) {
    child.kill('SIGKILL');
    rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  const url = new URL(address);
  return {
    address,
    origin: url.origin,
    token: url.searchParams.get('t'),
    dir,
    dialogFile,
    shellLog,
    configFile,
    readConfig() { return JSON.parse(readFileSync(configFile, 'utf8')); },
    setDialogs(list) { writeFileSync(dialogFile, JSON.stringify(list)); },
    async stop() {
      child.kill('SIGTERM');
      // The engine waits for open browser connections before it exits; a test
      // that failed with its page still open must not hang the run.
      const kill = setTimeout(() => child.kill('SIGKILL'), 5000);
      await new Promise((ok) => (child.exitCode !== null ? ok() : child.on('exit', ok)));
      clearTimeout(kill);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// The first match of `pattern` in what an engine prints on stdout. Fails
// when the engine exits first, or prints no match within `ms` (an engine
// that hangs at start must not hold the run).
export function printedLine(child, pattern, ms = 60000) {
  return new Promise((ok, fail) => {
    let out = '';
    const timer = setTimeout(() => fail(new Error(`the engine printed no address within ${ms / 1000} s`)), ms);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(pattern);
      if (m) {
        clearTimeout(timer);
        ok(m);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`engine exited with ${code}`));
    });
  });
}

// Debian's Chromium, headless, with a throwaway profile.
export async function launchBrowser() {
  const { chromium } = await import('playwright-core');
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--use-gl=swiftshader', '--enable-unsafe-swiftshader'],
  });
}
