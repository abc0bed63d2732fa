// The subject view's petrified-twin bar and the slot highlight of the 3D
// preview, against the real engine with files built from the corpus.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, copyFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { CORPUS } from './engine.js';
import { inPage, screenshot, studioSuite, openIn as open } from './helpers.js';

const GECKO = join(CORPUS, 'mods', 'geckolib-neoforge-1.20.4', 'resources', 'assets', 'geckolib');
const CACTUS = join(CORPUS, 'bbmodel', 'quantum-voxel', 'cactus.bbmodel');
const SKIN = join(CORPUS, 'mods', 'geckolib-neoforge-1.20.4', 'resources', 'assets', 'geckolib', 'textures', 'entity', 'cool_kid.png');
const TEX = 'assets/demo/textures/entity/';

let jar;
const suite = studioSuite({
  work: 'pelterra-subject-',
  setup: ({ work }) => {
    // A mod with a gremlin and its petrified twin, both drawn from the corpus.
    const root = join(work, 'mod');
    mkdirSync(join(root, 'assets/demo/geo/entity'), { recursive: true });
    mkdirSync(join(root, TEX), { recursive: true });
    for (const name of ['gremlin', 'gremlin_stone']) {
      copyFileSync(join(GECKO, 'geo/entity/gremlin.geo.json'), join(root, `assets/demo/geo/entity/${name}.geo.json`));
    }
    copyFileSync(join(GECKO, 'textures/entity/gremlin.png'), join(root, TEX, 'gremlin.png'));
    // The twin's texture differs from the base one, or the two would be linked copies.
    execFileSync('convert', [join(GECKO, 'textures/entity/gremlin.png'), '-modulate', '100,0', join(root, TEX, 'gremlin_stone.png')]);
    jar = join(work, 'demo.jar');
    execFileSync('zip', ['-q', '-r', '-X', jar, '.'], { cwd: root });
  },
});

const bar = (page) => page.$eval('.stonebar', (el) => ({
  on: el.querySelector('.switch').getAttribute('aria-checked'),
  current: !!el.querySelector('[title="current petrified skin"]'),
  next: !!el.querySelector('[title="new petrified skin"]'),
  text: el.querySelector('.muted').textContent,
}));

describe('subject view', () => {
  test('the petrified-twin bar: the setting without an edit, the edit flag with one', async () => {
    const page = await suite.page();
    await open(page, jar);
    const keys = await inPage(page, (m) => m.state.S.subjects.map((s) => s.key));
    const base = keys.find((k) => k.includes('gremlin') && !k.includes('stone'));
    assert.ok(base, keys.join());
    await inPage(page, (m, k) => m.hooks.select(k), base);
    assert.equal(await page.isVisible('#bStone3d'), true, 'the STONE VERSION button shows for a model with a twin');
    assert.deepEqual(await bar(page), { on: 'true', current: true, next: false, text: 'updates Gremlin (Petrified) (1 texture)' });

    // Without an edit the switch is the setting, stored through the engine.
    const stored = page.waitForRequest((r) => r.url().includes('/api/config') && r.method() === 'POST');
    await page.click('.stonebar .switch');
    assert.equal(JSON.parse((await stored).postData()).autoStone, false);
    assert.equal((await bar(page)).on, 'false');
    await page.click('.stonebar .switch');
    assert.equal((await bar(page)).on, 'true');

    // With an edit it is the edit's flag: the new petrified skin appears beside the current one.
    const skin = 'data:image/png;base64,' + readFileSync(SKIN).toString('base64');
    await page.evaluate(async ([p, url]) => (await import('/edits.js')).setEdit(p, url, 'cool_kid.png'), [TEX + 'gremlin.png', skin]);
    await page.waitForFunction(() => document.querySelector('.stonebar [title="new petrified skin"]'));
    assert.deepEqual(await bar(page), { on: 'true', current: true, next: true, text: 'updates Gremlin (Petrified) (1 texture)' });
    const hist = await inPage(page, (m) => m.state.S.hist.length);
    await page.click('.stonebar .switch');
    await page.waitForFunction(() => !document.querySelector('.stonebar [title="new petrified skin"]'));
    assert.equal((await bar(page)).on, 'false');
    assert.equal(await inPage(page, (m) => m.state.S.hist.length), hist + 1, 'the flip is one history step');
    assert.equal(await page.evaluate(async (p) => (await import('/edits.js')).effective().out[p] ?? null, TEX + 'gremlin_stone.png'), null);
    await screenshot(page, 'subject-stone-bar');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('hovering a drop zone of a model with several textures highlights its slot', async () => {
    const page = await suite.page();
    await open(page, CACTUS);
    const model = await inPage(page, (m) => m.state.S.subjects.find((s) => s.type === 'model' && s.slots.length > 1));
    assert.ok(model, 'the cactus paints several textures');
    await inPage(page, (m, k) => m.hooks.select(k), model.key);
    await page.waitForFunction(() => document.querySelectorAll('.view.drop').length > 1);
    const zones = await page.$$('.view.drop');
    assert.equal(zones.length, model.slots.length);
    const seen = [];
    for (const [i, zone] of zones.entries()) {
      await zone.hover();
      seen.push(await inPage(page, (m) => [m.state.S.hoverSrc, m.state.S.viewer.highlighted]));
      assert.deepEqual(seen[i], [model.slots[i], i]);
    }
    await page.mouse.move(2, 2);
    assert.deepEqual(await inPage(page, (m) => [m.state.S.hoverSrc, m.state.S.viewer.highlighted]), [null, null]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
