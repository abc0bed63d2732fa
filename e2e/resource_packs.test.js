// Resource packs through the studio page and the real engine: a reskin saved
// as a pack beside the game's mods folder, then applied in a fresh tab to
// the next version of the mod, in which one of the textures is gone.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startEngine, CORPUS } from './engine.js';
import {
  inPage, screenshot, zip, studioSuite, openFile as openMod, applySkin, dialog, press, waitDialog, entriesOf as zipEntries,
  entryOf, dataURL,
} from './helpers.js';

const SKINS = join(CORPUS, 'skins/skinview3d');
const KING = 'assets/mymod/textures/entity/wolf_king.png';
const CROWN = 'assets/mymod/textures/entity/crown.png';
const oldKing = readFileSync(join(SKINS, 'skin-1.8-default-no_hd.png'));
const newKing = readFileSync(join(SKINS, '1_8_texturemap_redux_64x64.png'));
const crown = readFileSync(join(SKINS, 'hacksore_64x32.png'));
const newCrown = readFileSync(join(SKINS, 'deadmau5_64x32.png'));

const TOML = 'modLoader="javafml"\n[[mods]]\nmodId="mymod"\ndisplayName="My Mod"\nversion="1.2"\n'
  + '[[dependencies.mymod]]\nmodId="minecraft"\nversionRange="[1.20.1,1.21)"\n';
const quad = Array(24).fill(0);

// Version 1.2 has the crown; 1.3 has dropped it.
function modJar(path, withCrown) {
  const model = { tex: withCrown ? ['wolf_king.png', 'crown.png'] : ['wolf_king.png'], bones: [{ n: 'body' }],
    quads: withCrown ? { 0: quad, 1: quad } : { 0: quad } };
  writeFileSync(path, zip([
    ['META-INF/mods.toml', Buffer.from(TOML)],
    [KING, oldKing],
    ...(withCrown ? [[CROWN, crown]] : []),
    ['assets/mymod/qon/wolf_king.json', Buffer.from(JSON.stringify(model))],
    ['assets/mymod/lang/en_us.json', Buffer.from('{"entity.mymod.wolf_king": "Wolf King", "gui.mymod.title": "Wolves"}')],
  ]));
  return path;
}

const entriesOf = (z) => zipEntries(z).sort();

let engine, work;
const suite = studioSuite({ work: 'pelterra-packs-', engine: false, setup: (ctx) => { work = ctx.work; } });

const openFile = (path) => openMod(suite.browser, engine, path);
// Each test starts an engine of its own; the one before is stopped first,
// or its process would keep this file's run from ending.
async function freshEngine(options) {
  await engine?.stop();
  suite.engine = engine = await startEngine(options);
}

describe('resource packs', () => {
  test('a reskin saved as a pack is applied in a fresh tab to the next version of the mod', async () => {
    const mods = join(work, 'instance', 'mods');
    mkdirSync(mods, { recursive: true });
    const v12 = modJar(join(work, 'mymod-1.2.jar'), true);
    const v13 = modJar(join(work, 'mymod-1.3.jar'), false);
    await freshEngine({ config: { modsFolder: mods } });

    const page = await openFile(v12);
    await applySkin(page, KING, newKing);
    await applySkin(page, CROWN, newCrown);
    await inPage(page, (m) => { m.state.S.renames.wolf_king = 'dire_wolf'; });

    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    const d = await dialog(page);
    assert.deepEqual(d.buttons.slice(-2), ['Save as resource pack', 'Resource pack as…']);
    assert.match(d.text, /Save as resource pack: the mod stays untouched/);
    assert.match(d.text, /A resource pack carries only new display names/);
    await screenshot(page, 'packs-save-dialog');
    await press(page, 'Save as resource pack');

    await waitDialog(page, 'SAVED!');
    const packPath = join(work, 'instance', 'resourcepacks', 'My Mod reskin.zip');
    const r = await dialog(page);
    assert.deepEqual(r.hl, [packPath]);
    assert.match(r.text, /^2 textures written into the resource pack:/);
    assert.match(r.text, /1 translation with the new names/);
    assert.match(r.text, /Pack formats 15–32/);
    assert.match(r.text, /Turn it on in Minecraft under Options → Resource Packs\.$/);
    assert.deepEqual(r.buttons, ['Show in folder', 'OK']);
    await screenshot(page, 'packs-saved');
    await press(page, 'Show in folder');
    await page.waitForFunction(() => !document.querySelector('.modalbg'));

    // Only the changes, a pack.mcmeta for the mod's versions, and the
    // translation with only its changed key; the jar itself untouched.
    assert.deepEqual(entriesOf(packPath), ['assets/mymod/lang/en_us.json', CROWN, KING, 'pack.mcmeta']);
    const sent = await inPage(page, (m) => ({ ...m.hooks.effective().out }));
    assert.ok(entryOf(packPath, KING).equals(Buffer.from(sent[KING].split(',')[1], 'base64')));
    const meta = JSON.parse(entryOf(packPath, 'pack.mcmeta'));
    assert.deepEqual(meta, { pack: { pack_format: 15, description: 'My Mod 1.2 reskin, made with Pelterra', supported_formats: [15, 32] } });
    assert.deepEqual(JSON.parse(entryOf(packPath, 'assets/mymod/lang/en_us.json')), { 'entity.mymod.wolf_king': 'Dire Wolf' });
    assert.equal(await inPage(page, (m) => m.state.S.cat.filePath), v12);
    const shell = readFileSync(engine.shellLog, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(shell.at(-1), { verb: 'reveal', target: packPath });
    assert.deepEqual(page.errors, []);
    await page.close();

    // A fresh tab with the next version of the mod, no edits of its own.
    engine.setDialogs([{ ok: true, path: packPath }]);
    const next = await openFile(v13);
    await next.click('#bOpen');
    await next.click('.menu >> text=Apply resource pack…');
    await waitDialog(next, 'APPLY RESOURCE PACK');
    await press(next, 'Pack .zip…');
    await waitDialog(next, 'PACK APPLIED');
    const a = await dialog(next);
    assert.match(a.text, /^1 texture applied from My Mod reskin\.zip/);
    assert.match(a.text, /Renamed: \/morph wolf_king → \/morph dire_wolf/);
    assert.match(a.text, /1 pack file matches nothing in this mod \(moved or removed\?\):\s+assets\/mymod\/textures\/entity\/crown\.png/);
    await screenshot(next, 'packs-applied');
    await press(next, 'OK');

    // The pack's image is the edit, as one step of history; the rename is the tab's.
    const st = await inPage(next, (m) => ({
      edits: Object.keys(m.state.S.edits), data: m.state.S.edits[Object.keys(m.state.S.edits)[0]]?.data,
      hist: m.state.S.hist.length, renames: { ...m.state.S.renames },
    }));
    assert.deepEqual(st.edits, [KING]);
    assert.equal(st.data, sent[KING]);
    assert.equal(st.hist, 1);
    assert.deepEqual(st.renames, { wolf_king: 'dire_wolf' });
    await inPage(next, (m) => m.hooks.undo());
    assert.deepEqual(await inPage(next, (m) => Object.keys(m.state.S.edits)), []);
    assert.deepEqual(next.errors, []);
    await next.close();
  });

  test('a pack saved before any mods folder was chosen: the folder it asked for shows in the settings', async () => {
    const mods = join(work, 'asked', 'mods');
    mkdirSync(mods, { recursive: true });
    const v12 = modJar(join(work, 'asked-mymod-1.2.jar'), true);
    await freshEngine({ dialogs: [{ ok: true, path: mods }] });
    const page = await openFile(v12);
    await applySkin(page, KING, newKing);
    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    await press(page, 'Save as resource pack');
    await waitDialog(page, 'SAVED!');
    assert.deepEqual((await dialog(page)).hl, [join(work, 'asked', 'resourcepacks', 'My Mod reskin.zip')]);
    await press(page, 'OK');
    assert.equal(engine.readConfig().modsFolder, mods);

    await page.click('#setBtn');
    await waitDialog(page, 'SETTINGS');
    await page.waitForFunction((want) => document.querySelector('.setrow:last-child small').textContent === want, mods);
    await press(page, 'Done');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a rename offer shows only on the model its picture is for, and leaves with the picture', async () => {
    const BEAR = 'assets/mymod/textures/entity/bear.png';
    const GATOR = 'assets/mymod/textures/entity/alligator.png';
    const model = (tex) => Buffer.from(JSON.stringify({ tex: [tex], bones: [{ n: 'body' }], quads: { 0: quad } }));
    const jar = join(work, 'zoo.jar');
    writeFileSync(jar, zip([
      ['META-INF/mods.toml', Buffer.from(TOML)],
      [BEAR, oldKing],
      [GATOR, crown],
      ['assets/mymod/qon/bear.json', model('bear.png')],
      ['assets/mymod/qon/alligator.json', model('alligator.png')],
    ]));
    // A pack that changes only the bear, its picture named after a new character.
    const pack = join(work, 'zoo-pack.zip');
    writeFileSync(pack, zip([
      ['pack.mcmeta', Buffer.from('{"pack": {"pack_format": 15, "description": "zoo"}}')],
      [BEAR, newKing],
    ]));
    await freshEngine({ dialogs: [{ ok: true, path: pack }] });
    const page = await openFile(jar);
    const offer = () => page.$$eval('#subject .warn.rnote', (els) => els.map((e) => e.textContent));

    await inPage(page, (m) => m.hooks.select('m:alligator', true));
    await page.click('#bOpen');
    await page.click('.menu >> text=Apply resource pack…');
    await waitDialog(page, 'APPLY RESOURCE PACK');
    await press(page, 'Pack .zip…');
    await waitDialog(page, 'PACK APPLIED');
    await press(page, 'OK');
    assert.deepEqual(await inPage(page, (m) => Object.keys(m.state.S.edits)), [BEAR]);
    assert.equal(await inPage(page, (m) => m.state.S.sel), 'm:alligator');
    assert.deepEqual(await offer(), [], 'the alligator is not offered the bear\'s name');

    // A picture named after another character, for the bear while the
    // alligator is shown: offered on the bear's page, gone after Reset.
    await inPage(page, (m, [p, d]) => m.hooks.setEdit(p, d, 'grizzly.png'), [BEAR, dataURL(newCrown)]);
    assert.deepEqual(await offer(), []);
    await inPage(page, (m) => m.hooks.select('m:bear', true));
    await page.waitForSelector('#subject .warn.rnote');
    assert.match((await offer())[0], /rename this character to grizzly too\?/);
    await inPage(page, (m) => m.hooks.resetAll());
    await page.waitForFunction(() => !document.querySelector('#subject .warn.rnote'));
    assert.deepEqual(await offer(), []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
