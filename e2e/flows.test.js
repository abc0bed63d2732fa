// Saving, exporting and renaming through the studio page and the real engine:
// a small mod jar with javac-compiled classes built here, and a copy of a
// BBS models folder from the corpus. The written files are unzipped and
// compared entry by entry.
import { test, describe, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, readFileSync, writeFileSync, existsSync, readdirSync, cpSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { startEngine, CORPUS } from './engine.js';
import {
  openStudio, inPage, screenshot, toasts, studioSuite, openFile as openMod, applySkin as applyPng, dialog, press,
  waitDialog, noDialog, entriesOf, entryOf,
} from './helpers.js';

const SKINS = join(CORPUS, 'skins/skinview3d');
const BBS = join(CORPUS, 'bbs/bbs-mod/models');
const KING = 'assets/mymod/textures/entity/wolf_king_2.png';
const CROWN = 'assets/mymod/textures/entity/crown.png';
const newSkin = readFileSync(join(SKINS, '1_8_texturemap_redux_64x64.png'));

const ENTITY = `package com.example.mymod;
public class WolfKingEntity {
    public static final String ID = "mymod:wolf_king";
    public static String texture() { return "textures/entity/wolf_king_2.png"; }
    public static String key() { return "entity.mymod.wolf_king"; }
}
`;

// The fixture mod: a wolf_king model with two textures, its translation, a
// loot table and a class compiled by javac, zipped with the zip command.
function buildModJar(work, out, toml = 'modId="mymod"\ndisplayName="My Mod"\ndescription="Adds the wolf_king"\n') {
  const tree = join(work, 'tree-' + Date.now());
  const put = (path, body) => {
    mkdirSync(dirname(join(tree, path)), { recursive: true });
    writeFileSync(join(tree, path), body);
  };
  const src = join(work, 'src');
  mkdirSync(src, { recursive: true });
  writeFileSync(join(src, 'WolfKingEntity.java'), ENTITY);
  execFileSync('javac', ['-d', tree, join(src, 'WolfKingEntity.java')]);
  const quad = Array(24).fill(0);
  put('META-INF/mods.toml', toml);
  put(KING, readFileSync(join(SKINS, 'skin-1.8-default-no_hd.png')));
  put(CROWN, readFileSync(join(SKINS, 'hacksore_64x32.png')));
  put('assets/mymod/qon/wolf_king.json', JSON.stringify({
    tex: ['wolf_king_2.png', 'crown.png'], bones: [{ n: 'body' }], quads: { 0: quad, 1: quad },
  }));
  put('assets/mymod/lang/en_us.json', '{"entity.mymod.wolf_king": "Wolf King"}');
  put('data/mymod/loot_tables/entities/wolf_king.json', '{"name": "mymod:wolf_king"}');
  execFileSync('zip', ['-q', '-r', '-X', out, '.'], { cwd: tree });
  rmSync(tree, { recursive: true, force: true });
  return out;
}

let engine, work, jarPath;
const suite = studioSuite({
  work: 'pelterra-flows-',
  engine: false,
  setup: (ctx) => {
    work = ctx.work;
    jarPath = buildModJar(work, join(work, 'mymod.jar'));
  },
});

// A fresh engine per test, so each one's dialog script starts at its head.
async function freshEngine(dialogs = [], config = null) {
  await engine?.stop();
  engine = await startEngine({ dialogs, config });
  suite.engine = engine; // stopped after the file's tests
  return engine;
}

const openFile = (path) => openMod(suite.browser, engine, path);
const applySkin = (page, path, buf = newSkin) => applyPng(page, path, buf);

const effectiveOut = (page) => inPage(page, (m) => ({ ...m.hooks.effective().out }));

describe('save flows', () => {
  test('save as a new jar: the new PNG is written, every other entry is unchanged, the tab is the new jar', async () => {
    const out = join(work, 'saved', 'mymod-new.jar');
    mkdirSync(dirname(out), { recursive: true });
    await freshEngine([{ ok: true, path: out }]);
    const page = await openFile(jarPath);
    await applySkin(page, KING);
    const sent = await effectiveOut(page);
    await screenshot(page, 'flows-before-save');

    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    const d = await dialog(page);
    assert.deepEqual(d.buttons, ['Cancel', 'Overwrite original', 'Install to mods folder', 'Save as new jar…',
      'Save as resource pack', 'Resource pack as…']);
    assert.deepEqual(d.hl, [jarPath]);
    assert.match(d.text, /^How do you want to save the reskinned mod\?/);
    await screenshot(page, 'flows-save-dialog');

    await press(page, 'Save as new jar…');
    await waitDialog(page, 'SAVED!');
    const r = await dialog(page);
    assert.deepEqual(r.hl, [out]);
    assert.match(r.text, /^1 texture replaced\. Saved to:/);
    assert.deepEqual(r.buttons, ['Show in folder', 'OK']);
    await screenshot(page, 'flows-save-result');
    await press(page, 'Show in folder');
    await noDialog(page);

    // The written jar: the same entries in the same order; the replaced PNG
    // is the page's image, everything else byte for byte the original.
    assert.deepEqual(Object.keys(sent), [KING]);
    assert.deepEqual(entriesOf(out), entriesOf(jarPath));
    for (const name of entriesOf(jarPath)) {
      if (name.endsWith('/')) continue;
      const want = name === KING ? Buffer.from(sent[KING].split(',')[1], 'base64') : entryOf(jarPath, name);
      assert.ok(entryOf(out, name).equals(want), name);
    }
    assert.ok(!entryOf(out, KING).equals(entryOf(jarPath, KING)));

    // The tab now is the new jar, which holds the edit.
    const st = await inPage(page, (m) => ({ path: m.state.S.cat.filePath, edits: Object.keys(m.state.S.edits) }));
    assert.deepEqual(st, { path: out, edits: [] });
    await page.waitForFunction(() => true);
    const shell = readFileSync(engine.shellLog, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(shell.at(-1), { verb: 'reveal', target: out });
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('after a save the tab is clean and names the new file; a later edit makes it dirty again', async () => {
    const out = join(work, 'clean', 'mymod-clean.jar');
    mkdirSync(dirname(out), { recursive: true });
    await freshEngine([{ ok: true, path: out }]);
    const page = await openFile(jarPath);
    await applySkin(page, KING);
    const look = () => page.evaluate(() => ({
      dot: !!document.querySelector('#tabbar .tab.on .dot'),
      dotTitle: document.querySelector('#tabbar .tab.on .dot')?.title ?? null,
      heading: document.querySelector('#changes .sechead')?.textContent ?? null,
      badge: document.getElementById('chgCount').textContent,
      meta: document.getElementById('modMeta').textContent,
      status: document.getElementById('stLeft').textContent,
      title: document.title,
    }));
    const before = await look();
    assert.equal(before.dot, true);
    assert.equal(before.badge, '1');

    await inPage(page, (m) => { m.save.save('saveas'); });
    await waitDialog(page, 'SAVED!');
    await press(page, 'OK');
    await noDialog(page);
    const after = await look();
    assert.equal(after.dot, false, 'no unsaved dot');
    assert.equal(after.badge, '0');
    assert.match(after.meta, /mymod-clean\.jar$/);
    assert.match(after.status, /^mymod-clean\.jar — /);
    assert.equal(after.title, 'Pelterra — mymod-clean.jar');
    // The edit is in the file the tab now is.
    assert.deepEqual(await inPage(page, (m) => Object.keys(m.state.S.edits)), []);
    await screenshot(page, 'flows-clean-after-save');

    // The save dialog names the file the tab is tied to now.
    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    assert.deepEqual((await dialog(page)).hl, [out]);
    await press(page, 'Cancel');
    await noDialog(page);

    // A later edit is unsaved work again, and closing asks about it.
    await applySkin(page, CROWN, readFileSync(join(SKINS, 'skin-1.8-default-no_hd.png')));
    await page.waitForFunction(() => !!document.querySelector('#tabbar .tab.on .dot'));
    // One count everywhere: the button, the changes panel and the tab.
    const later = await look();
    assert.deepEqual([later.badge, later.dotTitle, later.heading], ['1', '1 unsaved change', 'PENDING CHANGES · 1 FILE']);
    await inPage(page, (m) => { m.shell.closeTab(); });
    await waitDialog(page, 'CLOSE TAB?');
    assert.match((await dialog(page)).text, /“mymod-clean\.jar” has unsaved skin changes/);
    await press(page, 'Cancel');
    await noDialog(page);
    // Undone back to what was saved: clean again, and closing asks nothing.
    await page.click('#bUndo');
    await page.waitForFunction(() => !document.querySelector('#tabbar .tab.on .dot'));
    await inPage(page, (m) => { m.shell.closeTab(); });
    await page.waitForFunction(() => !document.querySelector('#tabbar .tab.on .dot') &&
      !document.querySelector('.modalbg'));
    assert.deepEqual(await inPage(page, (m) => m.state.S.cat), null);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('overwrite the original: the old jar is backed up first', async () => {
    const copy = join(work, 'over', 'mymod.jar');
    mkdirSync(dirname(copy), { recursive: true });
    cpSync(jarPath, copy);
    await freshEngine();
    const page = await openFile(copy);
    await applySkin(page, CROWN, readFileSync(join(SKINS, 'skin-1.8-default-no_hd.png')));
    const sent = await effectiveOut(page);
    await inPage(page, (m) => { m.save.save('overwrite'); });
    await waitDialog(page, 'SAVED!');
    const r = await dialog(page);
    assert.equal(r.hl[0], copy);
    assert.match(r.text, /The previous file was backed up to:/);
    const backup = r.hl[1];
    assert.ok(backup.startsWith(copy), backup);
    assert.ok(readFileSync(backup).equals(readFileSync(jarPath)));
    assert.ok(entryOf(copy, CROWN).equals(Buffer.from(sent[CROWN].split(',')[1], 'base64')));
    assert.ok(entryOf(copy, KING).equals(entryOf(jarPath, KING)));
    await page.close();
  });

  test('a save, a reload, an edit and an overwrite: the result holds both saves\' work', async () => {
    const mods = join(work, 'mods-reload');
    mkdirSync(mods, { recursive: true });
    const installed = join(mods, 'mymod.jar');
    const REINDEER = 'assets/mymod/textures/entity/reindeer_2.png';
    await freshEngine([{ ok: true, path: mods }]);
    const page = await openFile(jarPath);
    page.on('dialog', (d) => d.accept().catch(() => {}));
    // A character renamed and another texture recoloured, installed.
    await inPage(page, async (m) => {
      const rules = await import('/renamerules.js');
      rules.renameModel(m.state.S, 'wolf_king', 'wolf_king', 'reindeer');
      m.hooks.afterChange();
    });
    await applySkin(page, CROWN, readFileSync(join(SKINS, 'skin-1.8-default-no_hd.png')));
    const crown = Buffer.from((await effectiveOut(page))[CROWN].split(',')[1], 'base64');
    await inPage(page, (m) => { m.save.save('mods'); });
    await waitDialog(page, 'SAVED!');
    await press(page, 'OK');
    await noDialog(page);
    const tabLook = () => inPage(page, (m) => {
      const { S } = m.state;
      return {
        path: S.cat?.filePath, models: (S.cat?.models || []).map((x) => x.id), renames: { ...S.renames },
        edits: Object.keys(S.edits), dot: !!document.querySelector('#tabbar .tab.on .dot'),
      };
    });
    const saved = { path: installed, models: ['reindeer'], renames: {}, edits: [], dot: false };
    assert.deepEqual(await tabLook(), saved, 'the tab shows the file as installed');

    // After a reload the page shows the same file again.
    await page.reload();
    await page.waitForFunction(() => document.getElementById('modName').textContent !== '');
    assert.deepEqual(await tabLook(), saved, 'after a reload');
    const shown = await page.evaluate(async (p) => {
      const { fileURL } = await import('/api.js');
      return new Uint8Array(await (await fetch(fileURL(p))).arrayBuffer()).length;
    }, CROWN);
    assert.equal(shown, crown.length, 'the tab serves the installed texture');

    // One texture replaced again, written over the installed jar.
    await applySkin(page, REINDEER, newSkin);
    const reindeer = Buffer.from((await effectiveOut(page))[REINDEER].split(',')[1], 'base64');
    await inPage(page, (m) => { m.save.save('overwrite'); });
    await waitDialog(page, 'SAVED!');
    const r = await dialog(page);
    assert.equal(r.hl[0], installed);
    await press(page, 'OK');

    const names = entriesOf(installed);
    assert.ok(entryOf(installed, REINDEER).equals(reindeer), 'the later texture');
    assert.ok(entryOf(installed, CROWN).equals(crown), 'the first save\'s texture');
    assert.ok(names.includes('assets/mymod/qon/reindeer.json'), names.join());
    assert.ok(!names.some((n) => n.includes('wolf_king')), names.join());
    assert.equal(entryOf(installed, 'assets/mymod/lang/en_us.json').toString(), '{"entity.mymod.reindeer": "Reindeer"}');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('install into the mods folder: asked once, stored, and the restart line', async () => {
    const mods = join(work, 'mods');
    mkdirSync(mods, { recursive: true });
    await freshEngine([{ ok: true, path: mods }]);
    const page = await openFile(jarPath);
    await applySkin(page, KING);
    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    await press(page, 'Install to mods folder');
    await waitDialog(page, 'SAVED!');
    const r = await dialog(page);
    assert.equal(r.hl[0], join(mods, 'mymod.jar'));
    assert.match(r.text, /Restart Minecraft to load the new skins\.$/);
    assert.ok(existsSync(join(mods, 'mymod.jar')));
    assert.equal(engine.readConfig().modsFolder, mods);
    await press(page, 'OK');
    // Settings show the folder the install stored.
    await page.click('#setBtn');
    await waitDialog(page, 'SETTINGS');
    assert.equal(await page.textContent('.setrow:last-child small'), mods);
    await press(page, 'Done');
    await page.close();
  });

  test('installing moves other copies of the same mod aside; other mods stay', async () => {
    const mods = join(work, 'mods-dupes');
    mkdirSync(mods, { recursive: true });
    const toml = '[[mods]]\nmodId="mymod"\ndisplayName="My Mod"\n[[dependencies.mymod]]\nmodId="forge"\n';
    mkdirSync(join(work, 'dupes'), { recursive: true });
    const jar = buildModJar(work, join(work, 'dupes', 'mymod.jar'), toml);
    cpSync(buildModJar(work, join(work, 'dupes-old.jar'), toml), join(mods, 'mymod-forge-1.20.1-5.8.0.jar'));
    const other = buildModJar(work, join(work, 'other.jar'), '[[mods]]\nmodId="othermod"\n');
    cpSync(other, join(mods, 'othermod-1.0.jar'));
    await freshEngine([{ ok: true, path: mods }]);
    const page = await openFile(jar);
    await applySkin(page, KING);
    await inPage(page, (m) => { m.save.save('mods'); });
    await waitDialog(page, 'SAVED!');
    const r = await dialog(page);
    assert.match(r.text, /Moved the old copy mymod-forge-1\.20\.1-5\.8\.0\.jar aside \(the game no longer loads it\)/);
    assert.ok(r.hl.includes(join(mods, 'mymod-forge-1.20.1-5.8.0.jar.disabled')), r.hl.join());
    await screenshot(page, 'flows-install-moved-aside');
    await press(page, 'OK');
    assert.deepEqual(readdirSync(mods).sort(), ['mymod-forge-1.20.1-5.8.0.jar.disabled', 'mymod.jar', 'othermod-1.0.jar']);
    assert.ok(readFileSync(join(mods, 'othermod-1.0.jar')).equals(readFileSync(other)));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a dropped jar offers no overwrite until it has been saved somewhere; saving nothing asks first', async () => {
    const out = join(work, 'dropped-copy.jar');
    await freshEngine([{ ok: true, path: out }]);
    const page = await openStudio(suite.browser, engine);
    // A name no likely folder holds, so the engine cannot find it on disk.
    await inPage(page, async (m, b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      await m.input.openBytes(new File([bytes], 'dropped-only-here.jar'));
    }, readFileSync(jarPath).toString('base64'));
    await page.waitForFunction(() => document.getElementById('modName').textContent !== '');
    await page.keyboard.press('Control+s');
    await waitDialog(page, 'SAVE MOD');
    let d = await dialog(page);
    assert.deepEqual(d.buttons, ['Cancel', 'Install to mods folder', 'Save as new jar…', 'Save as resource pack',
      'Resource pack as…']);
    assert.match(d.text, /Tip: the original location is unknown \(it was dropped in\), so “Save as” is the safe choice\./);
    await press(page, 'Save as new jar…');
    await waitDialog(page, 'NO CHANGES YET');
    assert.match((await dialog(page)).text, /You have not replaced any skins\. Save an unchanged copy anyway\?/);
    await press(page, 'Save copy');
    await waitDialog(page, 'SAVED!');
    assert.match((await dialog(page)).text, /^0 textures replaced\. Saved to:/);
    await press(page, 'OK');
    assert.deepEqual(entriesOf(out), entriesOf(jarPath));

    await page.keyboard.press('Control+s');
    await waitDialog(page, 'SAVE MOD');
    d = await dialog(page);
    assert.deepEqual(d.buttons, ['Cancel', 'Overwrite original', 'Install to mods folder', 'Save as new jar…',
      'Save as resource pack', 'Resource pack as…']);
    assert.deepEqual(d.hl, [out]);
    // "Overwrite original" now means the copy just written, with its backup.
    await press(page, 'Overwrite original');
    await waitDialog(page, 'NO CHANGES YET');
    await press(page, 'Save copy');
    await waitDialog(page, 'SAVED!');
    assert.ok((await dialog(page)).text.includes(out));
    await press(page, 'OK');
    assert.ok(existsSync(out + '.bak'));
    assert.deepEqual(entriesOf(out), entriesOf(jarPath));
    await page.close();
  });

  test('an engine refusal is an error toast and the edits stay', async () => {
    await freshEngine();
    const page = await openFile(jarPath);
    await applySkin(page, KING);
    // An entry the file does not hold: the engine refuses before building.
    await inPage(page, (m) => {
      const real = m.hooks.effective;
      m.hooks.effective = () => ({ out: { ...real().out, 'assets/ghost.png': real().out[Object.keys(real().out)[0]] }, origin: {} });
      return m.save.save('saveas');
    });
    await page.waitForFunction(() => document.querySelector('#toasts .toast.err'));
    assert.deepEqual((await toasts(page)).at(-1), ['err', 'unknown entry assets/ghost.png']);
    assert.equal(await page.$eval('#loader', (e) => e.classList.contains('on')), false);
    assert.deepEqual(await inPage(page, (m) => Object.keys(m.state.S.edits)), [KING]);
    await page.close();
  });
});

describe('models folder and exports', () => {
  let folder;
  before(() => {
    folder = join(work, 'models');
    cpSync(BBS, folder, { recursive: true });
  });

  test('a models folder is written back in place, with a backup folder', async () => {
    await freshEngine();
    const page = await openFile(folder);
    const tex = 'assets/bbs/textures/player/steve/steve.png';
    await applySkin(page, tex);
    const sent = await effectiveOut(page);
    await page.click('#bSave');
    await waitDialog(page, 'SAVE SKINS');
    const d = await dialog(page);
    assert.deepEqual(d.buttons, ['Cancel', 'Write into this folder', 'Write to another folder…']);
    assert.deepEqual(d.hl, [folder]);
    await press(page, 'Write into this folder');
    await waitDialog(page, 'SAVED!');
    const r = await dialog(page);
    // The skin, and its identical copy inside the Blockbench model of the same character.
    assert.match(r.text, /^2 files written into:/);
    assert.match(r.text, /The old files were backed up to:/);
    assert.equal(r.hl[0], folder);
    assert.ok(readFileSync(join(folder, 'player/steve/steve.png')).equals(Buffer.from(sent[tex].split(',')[1], 'base64')));
    assert.ok(readFileSync(join(r.hl[1], 'player/steve/steve.png')).equals(readFileSync(join(BBS, 'player/steve/steve.png'))));
    await press(page, 'OK');
    await page.close();
  });

  test('export one model, several as a zip, and every texture as a zip', async () => {
    const one = join(work, 'export-one');
    const many = join(work, 'export-many.zip');
    const all = join(work, 'all-textures.zip');
    mkdirSync(one, { recursive: true });
    await freshEngine([{ ok: true, path: one }, { ok: true, path: many }, { ok: true, path: all }]);
    const page = await openFile(folder);
    const tex = 'assets/bbs/textures/player/steve_3d/steve.png';
    await applySkin(page, tex);

    // One BBS model into a folder.
    await inPage(page, (m) => { m.hooks.exportModels(['player__steve_3d']); });
    await waitDialog(page, 'EXPORT MODEL');
    let d = await dialog(page);
    assert.deepEqual(d.buttons, ['Cancel', 'Into a folder…', 'As one .zip…']);
    await press(page, 'Into a folder…');
    await waitDialog(page, 'EXPORTED!');
    d = await dialog(page);
    assert.match(d.text, /^1 model exported to:/);
    assert.deepEqual(d.hl, [one]);
    await press(page, 'OK');
    const sent = await effectiveOut(page);
    const exported = readdirSync(one, { recursive: true }).map(String).sort();
    assert.ok(exported.some((p) => p.endsWith('.bbs.json')), exported.join());
    const png = exported.find((p) => p.endsWith('steve.png'));
    assert.ok(readFileSync(join(one, png)).equals(Buffer.from(sent[tex].split(',')[1], 'base64')));

    // Five models picked in the list: four names and "+1 more", as one zip.
    await inPage(page, (m) => {
      for (const id of Object.keys(m.state.S.models)) m.state.S.picked[id] = true;
    });
    await page.click('#bExport');
    const items = await page.$$eval('.menu .mi', (els) => els.map((e) => [e.firstChild.textContent, e.disabled]));
    assert.deepEqual(items.map((i) => i[0]), [
      'Export this model', 'Export selected models (5)', 'Export all models (5)', 'Every texture as one .zip',
    ]);
    await page.click('.menu .mi:has-text("Export selected models")');
    await waitDialog(page, 'EXPORT 5 MODELS');
    d = await dialog(page);
    assert.match(d.text, / … \+1 more\n/);
    assert.deepEqual(d.buttons, ['Cancel', 'Into a folder…', 'As one .zip…']);
    await press(page, 'As one .zip…');
    await waitDialog(page, 'EXPORTED!');
    assert.match((await dialog(page)).text, /^5 models exported to:/);
    await press(page, 'OK');
    const names = entriesOf(many);
    assert.ok(names.some((n) => n.endsWith('steve_3d/steve.png')), names.join());
    assert.ok(names.some((n) => n.endsWith('.bbmodel')), names.join());

    // Every texture: no question even with the edit, and no renames.
    await page.click('#bExport');
    await page.click('.menu .mi:has-text("Every texture as one .zip")');
    await waitDialog(page, 'EXPORTED!');
    d = await dialog(page);
    assert.match(d.text, /^All textures were exported to:/);
    assert.deepEqual(d.hl, [all]);
    await press(page, 'OK');
    const textures = entriesOf(all);
    assert.equal(textures.filter((n) => n.endsWith('.png')).length, 5, textures.join());
    const changed = textures.find((n) => n.endsWith('steve_3d/steve.png'));
    assert.ok(entryOf(all, changed).equals(Buffer.from(sent[tex].split(',')[1], 'base64')));
    // Exports do not move the tab's file.
    assert.equal(await inPage(page, (m) => m.state.S.cat.filePath), folder);
    await page.close();
  });

  test('a lone Blockbench model can be exported as a .bbmodel file', async () => {
    const out = join(work, 'steve-export.bbmodel');
    await freshEngine([{ ok: true, path: out }]);
    const page = await openFile(folder);
    await inPage(page, (m) => { m.hooks.exportModels(['steve']); });
    await waitDialog(page, 'EXPORT MODEL');
    assert.deepEqual((await dialog(page)).buttons, ['Cancel', 'Save .bbmodel file…', 'Into a folder…', 'As one .zip…']);
    await press(page, 'Save .bbmodel file…');
    await waitDialog(page, 'EXPORTED!');
    assert.deepEqual((await dialog(page)).hl, [out]);
    assert.ok(JSON.parse(readFileSync(out, 'utf8')).textures.length > 0);
    await press(page, 'OK');
    await page.close();
  });

  test('Save PNG asks the engine where to write the image', async () => {
    const out = join(work, 'one.png');
    await freshEngine([{ ok: true, path: out }]);
    const page = await openFile(folder);
    const tex = 'assets/bbs/textures/player/steve/steve.png';
    await inPage(page, (m, p) => m.hooks.savePng(m.api.fileURL(p), 'steve.png'), tex);
    await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.textContent.startsWith('Saved ')));
    assert.deepEqual((await toasts(page)).at(-1), ['ok', 'Saved ' + out]);
    // The file as the models folder holds it now (written by the test above).
    assert.ok(readFileSync(out).equals(readFileSync(join(folder, 'player/steve/steve.png'))));
    await page.close();
  });
});

describe('rename', () => {
  test('rename a character with the live preview, then save: paths, language file and classes follow', async () => {
    const out = join(work, 'renamed.jar');
    await freshEngine([{ ok: true, path: out }]);
    const page = await openFile(jarPath);
    await inPage(page, (m) => m.hooks.select('m:wolf_king', true));
    await page.click('.shead button:has-text("Rename")');
    await waitDialog(page, 'RENAME CHARACTER');
    const options = await page.$$eval('.rename select option', (els) => els.map((e) => e.textContent));
    assert.equal(options[0], 'wolf_king — used 3× in the code');
    assert.ok(options.length > 1, options.join());
    assert.equal(await page.evaluate(() => document.activeElement?.className), 'rnname');

    // Typed key by key: the separator survives while typing.
    await page.keyboard.type('Big Lion!');
    assert.equal(await page.inputValue('.rnname'), 'big_lion_');
    await page.fill('.rnname', 'Big Dragon!');
    assert.equal(await page.inputValue('.rnname'), 'big_dragon');
    await page.waitForFunction(() => document.querySelector('.rnprev .lime')?.textContent === '/morph wolf_king  →  /morph big_dragon');
    const prev = await page.$eval('.rnprev', (e) => e.innerText);
    assert.match(prev, /3 names in the code · 3 files renamed · \d+ other uses \(models, lang, spawn egg\)/);
    assert.match(prev, /wolf_king_2\.png → big_dragon_2\.png/);
    await screenshot(page, 'flows-rename-dialog');
    await press(page, 'Rename');
    await noDialog(page);
    assert.deepEqual(await inPage(page, (m) => ({ ...m.state.S.renames })), { wolf_king: 'big_dragon' });
    assert.equal((await toasts(page)).at(-1)[1], 'Renamed wolf_king → big_dragon (applied when you save)');
    assert.match(await page.$eval('.rnote', (e) => e.textContent), /^Renamed: wolf_king → big_dragon/);

    // A name the engine has not accepted cannot be confirmed: its check is
    // held back until the dialog has closed, however slow the machine.
    let release;
    const held = new Promise((r) => { release = r; });
    await page.route('**/api/renamepreview?**', async (r) => {
      if (new URL(r.request().url()).searchParams.get('new') === 'lion') await held;
      await r.continue().catch(() => {});
    });
    await page.click('.rnote button:has-text("Change")');
    await waitDialog(page, 'RENAME CHARACTER');
    await page.fill('.rnname', 'lion');
    await press(page, 'Rename');
    await noDialog(page);
    assert.deepEqual((await toasts(page)).at(-1), ['err', "That name can't be used here"]);
    release();
    await page.unroute('**/api/renamepreview?**');
    assert.deepEqual(await inPage(page, (m) => ({ ...m.state.S.renames })), { wolf_king: 'big_dragon' });

    // Renames alone are something to save: no "NO CHANGES YET".
    await page.click('#bSave');
    await waitDialog(page, 'SAVE MOD');
    await press(page, 'Save as new jar…');
    await waitDialog(page, 'SAVED!');
    const r = await dialog(page);
    assert.match(r.text, /Renamed: \/morph wolf_king → \/morph big_dragon/);
    await screenshot(page, 'flows-rename-result');
    await press(page, 'OK');

    const names = entriesOf(out);
    assert.ok(names.includes('assets/mymod/textures/entity/big_dragon_2.png'), names.join());
    assert.ok(names.includes('assets/mymod/qon/big_dragon.json'), names.join());
    assert.ok(names.includes('data/mymod/loot_tables/entities/big_dragon.json'), names.join());
    assert.ok(!names.some((n) => n.includes('wolf_king.') || n.includes('wolf_king_')), names.join());
    assert.equal(entryOf(out, 'assets/mymod/lang/en_us.json').toString(), '{"entity.mymod.big_dragon": "Big Dragon"}');
    const cls = entryOf(out, names.find((n) => n.endsWith('.class')));
    assert.ok(cls.includes('mymod:big_dragon') && cls.includes('entity.mymod.big_dragon'));
    assert.ok(!cls.includes('mymod:wolf_king'));
    // The renames are in the saved file, which the tab shows now.
    assert.deepEqual(await inPage(page, (m) => ({
      renames: { ...m.state.S.renames }, models: m.state.S.cat.models.map((x) => x.id),
    })), { renames: {}, models: ['big_dragon'] });
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
