import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  packIsZipOf, saveDialogOf, asksBeforeSaving, saveLoaderOf, saveBodyOf, saveResultOf, resultButtons, exportMenuOf,
  isSingleExport, exportDialogOf, exportLoaderLine, exportResultLine, normalizeName, fieldText, candidatesOf,
  candidateLabel, previewOf, withRename, renamedToast, tieToSaved,
  renameModel, takeRenames, undoRename, offerRenameHint, declineRenameHint,
  CHECKS_START, askCheck, isNewestCheck, acceptCheck, closeChecks, isAccepted,
} from '../flowrules.js';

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

test('the export menu disables what has nothing to export', () => {
  const none = exportMenuOf({ selected: null, picked: 0, models: 0 });
  assert.deepEqual(none.map((i) => (i === '-' ? i : [i.label, i.sub, !!i.disabled])), [
    ['Export selected models (0)', 'tick models with “Select models” first', true],
    ['Export all models (0)', 'every model in this tab, with your new skins', true],
    '-',
    ['Every texture as one .zip', 'all PNG skins, changed ones included', false],
  ]);
  const some = exportMenuOf({ selected: { name: 'Wolf King', id: 'wolf_king' }, picked: 2, models: 5 });
  assert.deepEqual(some.slice(0, 3).map((i) => [i.key, i.label, i.sub, !!i.disabled]), [
    ['this', 'Export this model', 'Wolf King', false],
    ['picked', 'Export selected models (2)', 'the models ticked in the list', false],
    ['all', 'Export all models (5)', 'every model in this tab, with your new skins', false],
  ]);
});

test('the export dialog: single Blockbench exports and the names line', () => {
  const models = Object.fromEntries(['a', 'b', 'c', 'd', 'e', 'f'].map((id) => [id, { id, display: id.toUpperCase() + '!', category: 'character' }]));
  models.bb = { id: 'bb', display: 'Dragon', category: 'bbmodel' };
  assert.equal(isSingleExport(['bb'], { kind: 'pack' }, models), true);
  assert.equal(isSingleExport(['a'], { kind: 'bbmodel' }, models), true);
  assert.equal(isSingleExport(['a'], { kind: '' }, models), false);
  assert.equal(isSingleExport(['bb', 'a'], { kind: 'bbmodel' }, models), false);

  const six = exportDialogOf(['a', 'b', 'c', 'd', 'e', 'f'], { kind: '' }, models);
  assert.equal(six.title, 'EXPORT 6 MODELS');
  assert.equal(six.names, 'A!, B!, C!, D! … +2 more');
  assert.deepEqual(labels(six), [['Cancel', 'dark', null], ['Into a folder…', '', 'folder'], ['As one .zip…', 'stone', 'zip']]);

  const single = exportDialogOf(['bb'], { kind: 'pack' }, models);
  assert.equal(single.title, 'EXPORT MODEL');
  assert.equal(single.names, 'Dragon');
  assert.deepEqual(labels(single), [
    ['Cancel', 'dark', null], ['Save .bbmodel file…', '', 'file'], ['Into a folder…', 'stone', 'folder'], ['As one .zip…', 'stone', 'zip'],
  ]);
  // An id the tab does not have shows as itself.
  assert.equal(exportDialogOf(['ghost', 'a'], { kind: '' }, models).names, 'ghost, A!');

  assert.equal(exportLoaderLine(1), 'Writing 1 model…');
  assert.equal(exportLoaderLine(3), 'Writing 3 models…');
  assert.equal(exportResultLine(1), '1 model exported to:');
  assert.equal(exportResultLine(2), '2 models exported to:');
});

test('rename names are normalised, also while typed key by key', () => {
  const cases = [
    ['Big Dragon!', 'big_dragon'],
    ['  __wolf__  ', 'wolf'],
    ['Ünïcode ok', 'n_code_ok'],
    ['a--b  c', 'a_b_c'],
    ['!!!', ''],
    ['', ''],
  ];
  for (const [text, want] of cases) assert.equal(normalizeName(text), want, text);

  // The field after each key, as the dialog writes it back.
  let field = '';
  for (const key of 'Big Dragon!') field = fieldText(field + key, true);
  assert.equal(field, 'big_dragon_');
  assert.equal(normalizeName(field), 'big_dragon');
  // A paste (or a whole text set at once) is normalised fully.
  assert.equal(fieldText('Big Dragon!', false), 'big_dragon');
  assert.equal(fieldText(' ', true), '');
});

test('candidates fall back to the model id; labels show code uses', () => {
  assert.deepEqual(candidatesOf(null, 'wolf_king'), [{ name: 'wolf_king', code: 0, files: 0 }]);
  assert.deepEqual(candidatesOf({ candidates: null }, 'x'), [{ name: 'x', code: 0, files: 0 }]);
  const list = [{ name: 'wolf_king', code: 0, files: 2 }, { name: 'wolf', code: 4, files: 1 }];
  assert.deepEqual(candidatesOf({ candidates: list }, 'wolf_king'), list);
  assert.equal(candidateLabel(list[0]), 'wolf_king');
  assert.equal(candidateLabel(list[1]), 'wolf — used 4× in the code');
});

test('the rename preview counts only what is there', () => {
  assert.deepEqual(previewOf({ files: 2, code: 1, text: 3, samples: ['wolf.png → fox.png', 'wolf.qon → fox.qon'] }, 'wolf', 'fox'), {
    head: '/morph wolf  →  /morph fox',
    counts: '1 name in the code · 2 files renamed · 3 other uses (models, lang, spawn egg)',
    samples: 'wolf.png → fox.png   wolf.qon → fox.qon',
  });
  assert.equal(previewOf({ files: 1, code: 2, text: 1, samples: null }, 'a', 'b').counts,
    '2 names in the code · 1 file renamed · 1 other use (models, lang, spawn egg)');
  assert.equal(previewOf({ files: 0, code: 0, text: 0, samples: null }, 'a', 'b').counts, 'Nothing in this file uses that name.');
});

test('a new rename replaces the ones it conflicts with and keeps the order', () => {
  const ab = withRename({}, 'a', 'b');
  assert.deepEqual(Object.entries(withRename(ab, 'c', 'b')), [['c', 'b']]);
  assert.deepEqual(Object.entries(withRename(ab, 'a', 'd')), [['a', 'd']]);
  assert.deepEqual(Object.entries(withRename({ x: 'y', a: 'b', p: 'q' }, 'a', 'z')), [['x', 'y'], ['p', 'q'], ['a', 'z']]);
  assert.equal(renamedToast('wolf', 'fox'), 'Renamed wolf → fox (applied when you save)');
});

test('renames taken into a map refill that map, in the order they were made, each as a new rename', () => {
  const renames = { x: 'y', a: 'b', p: 'q' };
  takeRenames(renames, [['a', 'z'], ['c', 'y'], ['m', 'n']]);
  assert.deepEqual(Object.entries(renames), [['p', 'q'], ['a', 'z'], ['c', 'y'], ['m', 'n']]);
  // Nothing taken leaves the map as it was (not emptied).
  takeRenames(renames, []);
  assert.deepEqual(Object.entries(renames), [['p', 'q'], ['a', 'z'], ['c', 'y'], ['m', 'n']]);
  const none = {};
  takeRenames(none, [['wolf', 'fox']]);
  assert.deepEqual(none, { wolf: 'fox' });
});

test('renames change only through the named operations, in the tab they were given', () => {
  const dict = () => Object.create(null);
  const tab = { renames: dict(), renameHints: dict() };
  const other = { renames: dict(), renameHints: dict() };
  assert.equal(offerRenameHint(tab, 'steve', 'dragon'), true);
  assert.equal(tab.renameHints.steve, 'dragon');
  const cases = [
    [null, 'no hint'],
    ['alex', 'its own name'],
  ];
  for (const [hint, why] of cases) assert.equal(offerRenameHint(tab, 'alex', hint), false, why);
  assert.equal(tab.renameHints.alex, undefined);

  const renames = tab.renames;
  renameModel(tab, 'steve', 'steve', 'dragon');
  renameModel(tab, 'alex', 'alex', 'wolf');
  assert.equal(tab.renames, renames, 'the same map, refilled');
  assert.deepEqual(Object.entries(tab.renames), [['steve', 'dragon'], ['alex', 'wolf']]);
  assert.equal(tab.renameHints.steve, undefined, 'a rename answers the hint');
  assert.equal(offerRenameHint(tab, 'zombie', 'wolf'), false, 'a name another rename took');
  // A model id such as "constructor" is just a key.
  assert.equal(offerRenameHint(tab, 'constructor', 'golem'), true);
  declineRenameHint(tab, 'constructor');
  assert.equal(tab.renameHints.constructor, undefined);

  undoRename(tab, 'steve');
  assert.deepEqual(Object.entries(tab.renames), [['alex', 'wolf']]);
  assert.deepEqual({ ...other.renames, ...other.renameHints }, {}, 'the other tab is untouched');
});

test('the live name check: only the newest answer counts, and none after the dialog closed', () => {
  const ab = { from: 'a', to: 'b' }, ac = { from: 'a', to: 'c' };
  // Two questions; the first answer comes back last.
  let s = askCheck(CHECKS_START, ab);
  const first = s.asked;
  s = askCheck(s, ac);
  const second = s.asked;
  assert.equal(isNewestCheck(s, first), false);
  assert.equal(acceptCheck(s, first), s, 'a stale answer changes nothing');
  s = acceptCheck(s, second);
  assert.equal(isAccepted(s, 'a', 'c'), true);
  assert.equal(isAccepted(s, 'a', 'b'), false);
  assert.equal(isAccepted(acceptCheck(s, first), 'a', 'b'), false, 'still stale after the newest answered');

  // Typing again takes the acceptance back, also when nothing is left to check.
  assert.equal(isAccepted(askCheck(s, ab), 'a', 'c'), false);
  assert.equal(isAccepted(askCheck(s, null), 'a', 'c'), false);
  assert.equal(acceptCheck(askCheck(s, null), s.asked + 1).accepted, null, 'an empty question accepts nothing');

  // Closing keeps what was accepted but stops answers still on their way.
  let open = askCheck(s, ab);
  const late = open.asked;
  const closed = closeChecks(open);
  assert.equal(isNewestCheck(closed, late), false);
  assert.equal(isAccepted(acceptCheck(closed, late), 'a', 'b'), false);
  assert.equal(isAccepted(closeChecks(s), 'a', 'c'), true);
  assert.equal(isAccepted(CHECKS_START, 'a', 'b'), false);
});
