import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  packIsZipOf, saveDialogOf, asksBeforeSaving, saveLoaderOf, saveBodyOf, saveResultOf, resultButtons, tieToSaved,
} from '../saverules.js';

const labels = (d) => d.buttons.map((b) => [b.label, b.cls || '', b.value]);

test('zip of models: kind pack and a .zip name in any case', () => {
  const cases = [
    [{ kind: 'pack', fileName: 'Models.ZIP' }, true],
    [{ kind: 'pack', fileName: 'models' }, false],
    [{ kind: '', fileName: 'mod.zip' }, false],
    [{ kind: 'bbmodel', fileName: 'a.zip' }, false],
    [null, false],
  ];
  for (const [cat, want] of cases) assert.equal(packIsZipOf(cat), want, JSON.stringify(cat));
});

test('the save dialog offers what each kind of file can do', () => {
  const folderKnown = saveDialogOf({ kind: 'pack', fileName: 'models', filePath: '/m/models' });
  assert.equal(folderKnown.title, 'SAVE SKINS');
  assert.equal(folderKnown.path, '/m/models');
  assert.deepEqual(labels(folderKnown), [
    ['Cancel', 'dark', null], ['Write into this folder', '', 'overwrite'], ['Write to another folder…', 'stone', 'saveas'],
  ]);

  const folderDropped = saveDialogOf({ kind: 'pack', fileName: 'models', filePath: '' });
  assert.match(folderDropped.tip, /^This folder was dropped in/);
  assert.deepEqual(labels(folderDropped), [['Cancel', 'dark', null], ['Choose folder…', '', 'saveas']]);

  const jarKnown = saveDialogOf({ kind: '', fileName: 'demo.jar', filePath: '/m/demo.jar' });
  assert.equal(jarKnown.title, 'SAVE MOD');
  assert.equal(jarKnown.text, 'How do you want to save the reskinned mod?');
  assert.equal(jarKnown.tip, '');
  assert.deepEqual(labels(jarKnown), [
    ['Cancel', 'dark', null], ['Overwrite original', 'stone', 'overwrite'], ['Install to mods folder', 'gold', 'mods'],
    ['Save as new jar…', '', 'saveas'],
  ]);

  // A dropped jar: no overwrite, and the tip.
  const jarDropped = saveDialogOf({ kind: '', fileName: 'demo.jar', filePath: '' });
  assert.equal(jarDropped.tip, 'Tip: the original location is unknown (it was dropped in), so “Save as” is the safe choice.');
  assert.deepEqual(jarDropped.buttons.map((b) => b.value), [null, 'mods', 'saveas']);

  // Install to mods folder only for mod jars.
  const bb = saveDialogOf({ kind: 'bbmodel', fileName: 'Dragon.bbmodel', filePath: '/m/Dragon.bbmodel' });
  assert.equal(bb.title, 'SAVE MODEL');
  assert.match(bb.text, /^How do you want to save the Blockbench model\?/);
  assert.deepEqual(bb.buttons.map((b) => b.label), ['Cancel', 'Overwrite original', 'Save as new .bbmodel…']);
  const zip = saveDialogOf({ kind: 'pack', fileName: 'models.zip', filePath: '' });
  assert.equal(zip.title, 'SAVE MOD');
  assert.deepEqual(zip.buttons.map((b) => b.label), ['Cancel', 'Save as new zip…']);
});

test('saving asks first only with nothing to write, and never for the textures zip', () => {
  assert.equal(asksBeforeSaving('saveas', 0, 0), true);
  assert.equal(asksBeforeSaving('mods', 0, 0), true);
  assert.equal(asksBeforeSaving('zip', 0, 0), false);
  assert.equal(asksBeforeSaving('saveas', 1, 0), false);
  assert.equal(asksBeforeSaving('overwrite', 0, 1), false);
});

test('loader texts and the request body', () => {
  assert.deepEqual(saveLoaderOf('zip', 3), ['EXPORTING', 'Packing every texture…']);
  assert.deepEqual(saveLoaderOf('saveas', 1), ['BUILDING JAR', 'Writing 1 new texture into the mod…']);
  assert.deepEqual(saveLoaderOf('mods', 0), ['BUILDING JAR', 'Writing 0 new textures into the mod…']);
  const out = { 'a.png': 'data:image/png;base64,AA==' };
  assert.deepEqual(saveBodyOf('saveas', out, { wolf: 'fox' }), { mode: 'saveas', replacements: out, renames: { wolf: 'fox' } });
  assert.deepEqual(saveBodyOf('zip', out, { wolf: 'fox' }).renames, {});
});

test('the save result names the place, the backup, the renames and the restart', () => {
  const jar = saveResultOf('mods', { path: '/mods/demo.jar', replaced: 2, backup: '/mods/demo.jar.bak' }, { wolf: 'fox', cat: 'lynx' });
  assert.equal(jar.title, 'SAVED!');
  assert.deepEqual(jar.lines, [
    { text: '2 textures replaced. Saved to:' },
    { hl: '/mods/demo.jar' },
    { text: 'The previous file was backed up to: ', hl: '/mods/demo.jar.bak' },
    { lime: 'Renamed: /morph wolf → /morph fox, /morph cat → /morph lynx' },
    { text: 'Restart Minecraft to load the new skins.' },
  ]);
  const moved = saveResultOf('mods', {
    path: '/mods/coolmod.jar', replaced: 1, backup: '',
    movedAside: [{ from: '/mods/coolmod-forge-5.8.0.jar', to: '/mods/coolmod-forge-5.8.0.jar.disabled' },
      { from: 'C:\\mods\\coolmod-fabric.jar', to: 'C:\\mods\\coolmod-fabric.jar.disabled' }],
  }, {});
  assert.deepEqual(moved.lines.slice(2), [
    { text: 'Moved the old copy coolmod-forge-5.8.0.jar aside (the game no longer loads it): ', hl: '/mods/coolmod-forge-5.8.0.jar.disabled' },
    { text: 'Moved the old copy coolmod-fabric.jar aside (the game no longer loads it): ', hl: 'C:\\mods\\coolmod-fabric.jar.disabled' },
    { text: 'Restart Minecraft to load the new skins.' },
  ]);
  const one = saveResultOf('saveas', { path: '/x.jar', replaced: 1, backup: '' }, {});
  assert.deepEqual(one.lines, [{ text: '1 texture replaced. Saved to:' }, { hl: '/x.jar' }]);

  const folder = saveResultOf('overwrite', { path: '/m', replaced: 1, backup: '/m/.pelterra-backup-1', folder: true }, {});
  assert.deepEqual(folder.lines.slice(0, 1), [{ text: '1 file written into:' }]);
  assert.equal(folder.lines[2].text, 'The old files were backed up to: ');
  assert.equal(saveResultOf('overwrite', { path: '/m', replaced: 3, folder: true }, {}).lines[0].text, '3 files written into:');

  const zip = saveResultOf('zip', { path: '/t.zip', replaced: 0, backup: '' }, { wolf: 'fox' });
  assert.equal(zip.title, 'EXPORTED!');
  assert.deepEqual(zip.lines, [{ text: 'All textures were exported to:' }, { hl: '/t.zip' }]);

  assert.deepEqual(resultButtons(true).map((b) => b.label), ['Show in folder', 'OK']);
  assert.deepEqual(resultButtons(false).map((b) => b.label), ['OK']);
});

test('a saved tab is tied to the file it wrote', () => {
  const cases = [
    [{ path: '/out/demo-reskinned.jar', bytes: 1234 }, '/out/demo-reskinned.jar', 'demo-reskinned.jar', 1234],
    [{ path: 'C:\\mods\\demo.jar', bytes: 99 }, 'C:\\mods\\demo.jar', 'demo.jar', 99],
    [{ path: '/home/me/models/', folder: true }, '/home/me/models/', 'models', 500],
    [{}, '/old/demo.jar', 'demo.jar', 500],
  ];
  for (const [reply, path, name, size] of cases) {
    const cat = { filePath: '/old/demo.jar', fileName: 'demo.jar', sizeBytes: 500 };
    tieToSaved(cat, reply);
    assert.deepEqual([cat.filePath, cat.fileName, cat.sizeBytes], [path, name, size], JSON.stringify(reply));
  }
});
