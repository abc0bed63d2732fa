import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  TAB_FIELDS, blankState, S, copyTabFields, NO_TAB, apiURL, fileURLFor, readReply, UNEXPECTED_REPLY, buildSubjects,
  kindTag, kindLabel, tabName, tabTitle, fileMeta, unsaved, dotTitle, fileStatus, loadedText, volumeText,
  lastComponent, afterClose, normalizeCatalog, dict, own, savedMark, tabNames, refiledFields,
} from '../state.js';

test('own reads only the own keys of a map; a missing map or key reads as nothing', () => {
  const d = dict();
  d.constructor = 'bone';
  d.null = 'named null';
  const cases = [
    [{ a: 1 }, 'a', 1],
    [{ a: 1 }, 'b', undefined],
    [{}, 'constructor', undefined],
    [{}, '__proto__', undefined],
    [{}, 'toString', undefined],
    [d, 'constructor', 'bone'],
    [d, 'null', 'named null'],
    // The copies this replaced disagreed on these: a missing key read a key
    // named "null" in one, and a text's characters read as its keys in another.
    [d, null, undefined],
    [d, undefined, undefined],
    ['abc', 0, undefined],
    [null, 'a', undefined],
    [undefined, 'a', undefined],
    [['x'], 0, 'x'],
  ];
  for (const [map, key, want] of cases) assert.equal(own(map, key), want, `${JSON.stringify(map)} ${String(key)}`);
});

test('a blank tab state has every per-tab field, and S carries them', () => {
  const st = blankState();
  assert.deepEqual(Object.keys(st), [...TAB_FIELDS]);
  assert.equal(st.filter, 'all');
  assert.equal(st.cat, null);
  for (const f of TAB_FIELDS) assert.ok(f in S, f);
  // Two blank states share nothing.
  const other = blankState();
  st.edits.x = 1;
  assert.equal(other.edits.x, undefined);
  // Maps keyed by file texts have no inherited keys.
  assert.equal(st.models.constructor, undefined);
});

test('stashing copies the per-tab fields and nothing else', () => {
  const from = { ...blankState(), cfg: 'page-wide', sel: 'm:a' };
  const to = copyTabFields(from, {});
  assert.deepEqual(Object.keys(to), [...TAB_FIELDS]);
  assert.equal(to.sel, 'm:a');
  assert.equal(to.edits, from.edits);
});

test('tab-free routes never carry the tab; tab-bound ones carry it once', () => {
  const cases = [
    ['/api/info', '/api/info?t=tok'],
    ['/api/open?name=a.jar', '/api/open?name=a.jar&t=tok'],
    ['/api/openpath', '/api/openpath?t=tok'],
    ['/api/openfolder', '/api/openfolder?t=tok'],
    ['/api/openbundle', '/api/openbundle?t=tok'],
    ['/api/config', '/api/config?t=tok'],
    ['/api/ping', '/api/ping?t=tok'],
    ['/api/mcskin?user=x', '/api/mcskin?user=x&t=tok'],
    ['/api/pickpng', '/api/pickpng?t=tok'],
    ['/api/savepng', '/api/savepng?t=tok'],
    ['/api/reveal?p=x', '/api/reveal?p=x&t=tok'],
    ['/api/openurl?u=x', '/api/openurl?u=x&t=tok'],
    ['/api/pickmods', '/api/pickmods?t=tok'],
    ['/api/closetab?tab=t1', '/api/closetab?tab=t1&t=tok'],
    ['/api/file?p=a', '/api/file?p=a&t=tok&tab=t7'],
    ['/api/save', '/api/save?t=tok&tab=t7'],
    ['/api/export', '/api/export?t=tok&tab=t7'],
    ['/api/names?model=m', '/api/names?model=m&t=tok&tab=t7'],
    ['/api/renamepreview?old=a&new=b', '/api/renamepreview?old=a&new=b&t=tok&tab=t7'],
    ['/api/save?pick=1&tab=t2', '/api/save?pick=1&tab=t2&t=tok'],
  ];
  for (const [path, want] of cases) assert.equal(apiURL(path, 'tok', 't7'), want, path);
  // Whole words only: a longer name is tab-bound.
  assert.ok(!NO_TAB.test('/api/infos'));
  assert.ok(NO_TAB.test('/api/openpath?path=x'));
  // No current tab: nothing added.
  assert.equal(apiURL('/api/save', 'tok', ''), '/api/save?t=tok');
});

test('file addresses carry path, token and tab in that order', () => {
  assert.equal(fileURLFor('assets/a b/c&d.png', 'tok', 't3'), '/api/file?p=assets%2Fa%20b%2Fc%26d.png&t=tok&tab=t3');
  assert.equal(fileURLFor('x.png', 'tok', ''), '/api/file?p=x.png&t=tok&tab=');
  // A refiled tab's entries have addresses of their own.
  assert.equal(fileURLFor('x.png', 'tok', 't3', 2), '/api/file?p=x.png&t=tok&tab=t3&r=2');
  assert.equal(fileURLFor('x.png', 'tok', 't3', 0), '/api/file?p=x.png&t=tok&tab=t3');
});

test('replies: JSON value, error text, status text, or unexpected', () => {
  assert.deepEqual(readReply(true, 'OK', '{"a":1}'), { a: 1 });
  assert.equal(readReply(true, 'OK', 'null'), null);
  assert.throws(() => readReply(false, 'Bad Request', '{"error":"no mod jar is loaded"}'), /^Error: no mod jar is loaded$/);
  assert.throws(() => readReply(true, 'OK', '{"error":"boom"}'), /^Error: boom$/);
  assert.throws(() => readReply(false, 'Forbidden', '{}'), /^Error: Forbidden$/);
  assert.throws(() => readReply(true, 'OK', 'forbidden\n'), new RegExp(UNEXPECTED_REPLY));
  assert.throws(() => readReply(false, 'Not Found', '<html>'), new RegExp(UNEXPECTED_REPLY));
});

const tex = (path, extra = {}) => ({ path, name: path.split('/').pop(), models: null, kind: 'texture', ...extra });

test('subjects: models with usable slots, then loose textures', () => {
  const cat = normalizeCatalog({
    textures: {
      'a/hero.png': tex('a/hero.png', { models: ['hero'] }),
      'a/cape.png': tex('a/cape.png', { models: ['hero'] }),
      'a/ghost.png': tex('a/ghost.png', { models: ['ghost'] }),
      'a/item.PNG': tex('a/item.PNG'),
      'a/gem.png': tex('a/gem.png', { models: [] }),
    },
    models: [
      {
        id: 'hero', display: 'Hero', category: 'character', format: 'qon',
        slots: [{ index: 0, texture: 'a/hero.png', quads: 10 }, { index: 1, texture: 'a/cape.png', quads: 0 },
          { index: 2, texture: 'a/missing.png', quads: 4 }],
      },
      // Face-by-face model whose only slot paints nothing: no subject, so its
      // texture is listed loose (every texture stays reachable).
      { id: 'ghost', display: 'Ghost', category: 'creature', format: 'geo', slots: [{ index: 0, texture: 'a/ghost.png', quads: 0 }] },
      // Other formats keep slots whatever their face count.
      { id: 'bb', display: 'BB', category: 'bbmodel', format: 'bbmodel', slots: [{ index: 0, texture: 'a/cape.png', quads: 0 }] },
    ],
  });
  const subjects = buildSubjects(cat);
  assert.deepEqual(subjects.map((s) => [s.key, s.type, s.slots, s.name, s.cat, s.id]), [
    ['m:hero', 'model', ['a/hero.png'], 'Hero', 'character', 'hero'],
    ['m:bb', 'model', ['a/cape.png'], 'BB', 'bbmodel', 'bb'],
    ['t:a/ghost.png', 'tex', ['a/ghost.png'], 'ghost', 'other', 'ghost.png'],
    ['t:a/item.PNG', 'tex', ['a/item.PNG'], 'item.PNG', 'other', 'item.PNG'],
    ['t:a/gem.png', 'tex', ['a/gem.png'], 'gem', 'other', 'gem.png'],
  ]);
  assert.equal(subjects[0].model.id, 'hero');
  assert.equal(subjects[3].tex.path, 'a/item.PNG');
  assert.deepEqual(buildSubjects(normalizeCatalog({})), []);
});

test('every texture of a file is reachable: one no model shows is loose', () => {
  // A Blockbench model with three textures whose faces use only the first:
  // the two variants are listed loose, so they can be reskinned too.
  const bb = ['m/skin.png', 'm/skin_red.png', 'm/skin_blue.png'];
  const cat = normalizeCatalog({
    textures: Object.fromEntries(bb.map((p) => [p, tex(p, { models: ['dragon'] })])),
    models: [{
      id: 'dragon', display: 'Dragon', category: 'bbmodel', format: 'qon',
      slots: bb.map((p, i) => ({ index: i, texture: p, quads: i === 0 ? 24 : 0 })),
    }],
  });
  const subjects = buildSubjects(cat);
  assert.deepEqual(subjects.map((s) => s.key), ['m:dragon', 't:m/skin_red.png', 't:m/skin_blue.png']);
  const reachable = new Set(subjects.flatMap((s) => s.slots));
  assert.deepEqual([...reachable].sort(), [...bb].sort());
});

test('tab labels by kind of file', () => {
  const cases = [
    [null, 'NEW', '', 'New tab', 'Empty tab'],
    [{ kind: 'bbmodel', fileName: 'dragon.bbmodel' }, 'BB', 'Blockbench model', 'dragon.bbmodel', 'dragon.bbmodel'],
    [{ kind: 'pack', fileName: 'Models.ZIP', modName: 'Models' }, 'ZIP', 'Zip of models', 'Models', 'Models.ZIP'],
    [{ kind: 'pack', fileName: 'models', filePath: '/home/me/models' }, 'DIR', 'Models folder', 'models', '/home/me/models'],
    [{ kind: '', fileName: 'm.jar', modName: 'My Mod', version: '1.2' }, 'JAR', 'v1.2', 'My Mod', 'm.jar'],
    [{ kind: '', fileName: 'm.jar' }, 'JAR', 'Mod jar', 'm.jar', 'm.jar'],
  ];
  for (const [cat, tag, label, name, title] of cases) {
    assert.equal(kindTag(cat), tag);
    assert.equal(kindLabel(cat), label);
    assert.equal(tabName(cat), name);
    assert.equal(tabTitle(cat), title);
  }
  assert.equal(fileMeta({ kind: '', fileName: 'm.jar', version: '2' }), 'v2 · m.jar');
  assert.equal(fileMeta({ kind: '', fileName: '' }), 'Mod jar');
});

test('unsaved changes count edits and renames', () => {
  const st = blankState();
  assert.equal(unsaved(st), 0);
  st.edits['a.png'] = {};
  st.renames.old = 'new';
  assert.equal(unsaved(st), 2);
  assert.equal(dotTitle(1), '1 unsaved change');
  assert.equal(dotTitle(2), '2 unsaved changes');
});

test('after a save the tab is clean until its work changes again', () => {
  const st = blankState();
  const edit = (data, more = {}) => ({ data: 'data:image/png;base64,' + data, excluded: [], stone: true, ...more });
  st.edits['a.png'] = edit('AAAA');
  st.edits['b.png'] = edit('BBBB');
  st.renames.wolf = 'fox';
  assert.equal(unsaved(st), 3);
  st.saved = savedMark(st);
  assert.equal(unsaved(st), 0, 'saved');
  const cases = [
    // [what, change, unsaved after it]
    ['a new picture', (s) => { s.edits['a.png'] = edit('CCCC'); }, 1],
    ['a copy left out', (s) => { s.edits['a.png'] = edit('AAAA', { excluded: ['c.png'] }); }, 1],
    ['the petrified twin off', (s) => { s.edits['b.png'] = edit('BBBB', { stone: false }); }, 1],
    ['an edit removed', (s) => { delete s.edits['b.png']; }, 1],
    ['an edit added', (s) => { s.edits['d.png'] = edit('DDDD'); }, 1],
    ['a rename changed', (s) => { s.renames.wolf = 'lynx'; }, 1],
    ['a rename added and one removed', (s) => { s.renames.cat = 'dog'; delete s.renames.wolf; }, 2],
    ['the same picture again (undo, redo)', (s) => { s.edits['a.png'] = edit('AAAA'); }, 0],
  ];
  for (const [what, change, want] of cases) {
    const copy = { ...st, edits: { ...st.edits }, renames: { ...st.renames } };
    change(copy);
    assert.equal(unsaved(copy), want, what);
  }
});

test('a tab refiled after a save: what the save carried is in the file, later work stays', () => {
  const st = blankState();
  const edit = (data) => ({ data: 'data:image/png;base64,' + data, excluded: [], stone: false });
  st.edits['a/deer.png'] = edit('AAAA');
  st.edits['a/wolf.png'] = edit('BBBB');
  st.stone['a/wolf.png'] = 'data:stone';
  st.renames.deer = 'reindeer';
  st.renameHints.wolf = 'fox';
  st.renameHints.deer = 'elk';
  st.picked.deer = true;
  st.picked.wolf = true;
  st.hist = [{}];
  st.fut = [{}];
  st.sel = 'm:deer';
  const sent = savedMark(st);
  // Changed while the save was on its way: not in the written file.
  st.edits['a/wolf.png'] = edit('CCCC');
  st.edits['a/gone.png'] = edit('DDDD');

  const cat = {
    tab: 't1', revision: 1, textures: { 'a/reindeer.png': {}, 'a/wolf.png': {} },
    models: [{ id: 'reindeer' }, { id: 'wolf' }],
  };
  const made = { subjects: [], byKey: { 'm:reindeer': {}, 'm:wolf': {} }, models: { reindeer: {}, wolf: {} } };
  const f = refiledFields(st, cat, made, sent);
  assert.equal(f.cat, cat);
  assert.deepEqual(Object.keys(f.edits), ['a/wolf.png']);
  assert.deepEqual(Object.keys(f.stone), ['a/wolf.png']);
  assert.deepEqual({ ...f.renames }, {});
  assert.deepEqual({ ...f.renameHints }, { wolf: 'fox' });
  assert.deepEqual(Object.keys(f.picked), ['wolf']);
  assert.equal(f.sel, 'm:reindeer', 'the selection follows the rename');
  assert.deepEqual([f.hist, f.fut, f.saved], [[], [], null]);
  assert.equal(unsaved({ ...st, ...f }), 1);

  // Nothing changed meanwhile: the tab is clean; a gone selection is none.
  const clean = refiledFields({ ...st, edits: { 'a/deer.png': edit('AAAA') }, sel: 't:a/deer.png' }, cat, made, sent);
  assert.equal(unsaved({ ...st, ...clean }), 0);
  assert.equal(clean.sel, null);
});

test('tab names: the folder’s own name, led by its parents where two would read alike', () => {
  const pack = (filePath) => ({ kind: 'pack', fileName: filePath.split('/').pop(), modName: filePath.split('/').pop(), filePath });
  const cases = [
    // [what, catalogues, labels]
    ['all different', [pack('/a/bbs/models'), { fileName: 'm.jar', modName: 'My Mod' }, null], ['models', 'My Mod', 'New tab']],
    ['two folders named alike', [pack('/a/bbs/models'), pack('/b/geo/models'), pack('/c/other')],
      ['bbs/models', 'geo/models', 'other']],
    ['alike up to the grandparent', [pack('/one/x/models'), pack('/two/x/models')], ['one/x/models', 'two/x/models']],
    ['a Windows path', [pack('C:/u/bbs/models'), { ...pack('x'), filePath: 'D:\\w\\geo\\models', modName: 'models' }],
      ['bbs/models', 'geo/models']],
    ['one dropped, without a path', [pack('/a/bbs/models'), { kind: 'pack', fileName: 'models', modName: 'models', filePath: '' }],
      ['bbs/models', 'models']],
    ['empty tabs stay as they are', [null, null], ['New tab', 'New tab']],
  ];
  for (const [what, cats, want] of cases) assert.deepEqual(tabNames(cats), want, what);
});

test('status and loaded texts', () => {
  const cat = {
    fileName: 'm.jar', modName: 'My Mod', entries: 12, sizeBytes: 1572864,
    textures: { a: { kind: 'skin' }, b: { kind: 'texture' }, c: { kind: 'skin' } }, models: [{}, {}],
  };
  assert.equal(fileStatus(cat), 'm.jar — 12 files, 1.5 MB');
  assert.equal(fileStatus({ fileName: 'x', entries: 0, sizeBytes: 0 }), 'x — 0 files, 0.0 MB');
  assert.equal(loadedText(cat), 'Loaded My Mod: 2 skins, 3 textures, 2 models');
  assert.equal(loadedText({ fileName: 'x.zip', textures: {}, models: [] }), 'Loaded x.zip: 0 skins, 0 textures, 0 models');
  assert.equal(loadedText({ fileName: 'x', textures: { a: { kind: 'skin' } }, models: [{}] }), 'Loaded x: 1 skin, 1 texture, 1 model');
});

test('volume text, path tails and the tab after a close', () => {
  assert.equal(volumeText({ volume: 0.6, muted: false }), '60%');
  assert.equal(volumeText({ volume: 0.35, muted: false }), '35%');
  assert.equal(volumeText({ volume: 0.6, muted: true }), 'muted');
  assert.equal(lastComponent('C:\\Users\\me\\mods\\a.jar'), 'a.jar');
  assert.equal(lastComponent('/home/me/a.jar'), 'a.jar');
  assert.deepEqual([0, 1, 3].map(afterClose), [0, 0, 2]);
});
