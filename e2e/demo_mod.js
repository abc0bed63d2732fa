// The suite the edits and mapper tests share: a small mod jar ("Demo Mod")
// of the given entries, written into the suite's folder, and a fresh studio
// page with it open.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { inPage, zip, studioSuite } from './helpers.js';

const FABRIC = ['fabric.mod.json', Buffer.from('{"schemaVersion":1,"id":"demo","version":"1.0.0","name":"Demo Mod"}')];

// studioSuite's context plus `jarPath` and `openDemo(options)`, which opens
// a page (`options` as for `page`) and waits until it shows the mod.
export function demoModSuite(work, entries) {
  const suite = studioSuite({
    work,
    // ctx is the suite itself.
    setup: (ctx) => {
      ctx.jarPath = join(ctx.work, 'demo.jar');
      writeFileSync(ctx.jarPath, zip([FABRIC, ...entries]));
    },
  });
  suite.openDemo = async (options) => {
    const page = await suite.page(options);
    await inPage(page, (m, path) => m.input.openPath(path), suite.jarPath);
    await page.waitForFunction(() => document.getElementById('modName').textContent === 'Demo Mod');
    return page;
  };
  return suite;
}
