import { test } from 'node:test';
import assert from 'node:assert/strict';

import { changesHeading, changeRows, badgeCount, saveLabel, saveTitle, windowTitle } from '../changesrules.js';

test('pending changes: rows per edit with the files that follow it', () => {
  const edits = { a: {}, c: {} };
  const eff = {
    out: { a: 1, b: 1, c: 1, d: 1, s: 1 },
    origin: { b: { kind: 'linked', src: 'a' }, s: { kind: 'stone', src: 'a' }, d: { kind: 'linked', src: 'c' }, a: { kind: 'user', src: 'a' }, c: { kind: 'user', src: 'c' } },
  };
  assert.deepEqual(changeRows(edits, eff), [{ path: 'a', extra: 2 }, { path: 'c', extra: 1 }]);
  // An excluded copy is no longer in the map and no longer counted.
  delete eff.out.b;
  delete eff.origin.b;
  assert.deepEqual(changeRows(edits, eff), [{ path: 'a', extra: 1 }, { path: 'c', extra: 1 }]);
  assert.equal(changesHeading(1), 'PENDING CHANGES · 1 FILE');
  assert.equal(changesHeading(0), 'PENDING CHANGES · 0 FILES');
  assert.equal(changesHeading(4), 'PENDING CHANGES · 4 FILES');
  assert.equal(badgeCount(eff, { x: 'y' }), 5);
  assert.equal(badgeCount(null, null), 0);
});

test('header labels and the window title', () => {
  assert.equal(saveLabel({ kind: 'bbmodel' }), 'Save .bbmodel');
  assert.equal(saveLabel({ kind: 'pack', fileName: 'Models.ZIP' }), 'Save ZIP');
  assert.equal(saveLabel({ kind: 'pack', fileName: 'models' }), 'Save skins');
  assert.equal(saveLabel({ kind: '' }), 'Save JAR');
  assert.equal(saveLabel(null), 'Save JAR');
  assert.equal(saveTitle({ kind: 'bbmodel' }), 'Save the Blockbench model with the new textures (Ctrl+S)');
  assert.equal(saveTitle({ kind: 'pack' }), 'Save the reskinned mod (Ctrl+S)');
  assert.equal(windowTitle(null, 3), 'Pelterra');
  assert.equal(windowTitle({ fileName: 'a.jar' }, 0), 'Pelterra — a.jar');
  assert.equal(windowTitle({ fileName: 'a.jar' }, 2), 'Pelterra — a.jar (2 changed)');
});

test('a replaced texture whose glow layer is not replaced is warned of', async () => {
  const { glowWarnings } = await import('../changesrules.js');
  const textures = {
    'a/golem.png': { glow: 'a/golem_glowmask.png' },
    'a/golem_glowmask.png': {},
    'a/bat.png': { glow: 'a/bat_e.png' },
    'a/plain.png': {},
  };
  const warned = (edits) => glowWarnings(textures, edits).map((w) => [w.path, w.glow]);
  assert.deepEqual(warned({ 'a/golem.png': {}, 'a/plain.png': {} }), [['a/golem.png', 'a/golem_glowmask.png']]);
  assert.deepEqual(warned({ 'a/golem.png': {}, 'a/golem_glowmask.png': {} }), [], 'both replaced');
  assert.deepEqual(warned({ 'a/golem_glowmask.png': {} }), [], 'only the glow: nothing to say');
  assert.match(glowWarnings(textures, { 'a/bat.png': {} })[0].text, /^Its glow layer bat_e\.png is not replaced/);
});
