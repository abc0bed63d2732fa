import { test } from 'node:test';
import assert from 'node:assert/strict';
import { packOffered, packChoiceOf, packResultOf, applyResultOf, PACK_LINE, PACK_RENAMES_WARN } from '../resource_pack_rules.js';

test('a pack is offered for mod jars and for zips of models under assets/', () => {
  const cases = [
    [{ kind: '', fileName: 'm.jar', textures: {} }, true],
    [{ kind: 'bbmodel', fileName: 'd.bbmodel', textures: { 'assets/x/textures/a.png': {} } }, false],
    [{ kind: 'pack', fileName: 'models', textures: { 'assets/x/textures/a.png': {} } }, false],
    [{ kind: 'pack', fileName: 'm.ZIP', textures: { 'assets/x/textures/a.png': {} } }, true],
    [{ kind: 'pack', fileName: 'm.zip', textures: { 'models/a.png': {} } }, false],
    [null, false],
  ];
  for (const [cat, want] of cases) assert.equal(packOffered(cat), want, JSON.stringify(cat));
  assert.equal(packChoiceOf({ kind: 'bbmodel' }, {}), null);
});

test('the save dialog explains the pack and warns that renames stay out of it', () => {
  const jar = { kind: '', fileName: 'm.jar' };
  const plain = packChoiceOf(jar, {});
  assert.deepEqual(plain.lines, [{ text: PACK_LINE }]);
  assert.deepEqual(plain.buttons.map((b) => b.value), ['pack', 'pack-as']);
  assert.deepEqual(packChoiceOf(jar, { a: 'b' }).lines, [{ text: PACK_LINE }, { warn: PACK_RENAMES_WARN }]);
});

test('result of saving a pack', () => {
  const r = packResultOf({ path: '/rp/M reskin.zip', replaced: 1, backup: '/rp/M reskin.zip.bak', langKeys: 2, minFormat: 15, maxFormat: 32, note: '', skipped: null });
  assert.equal(r.title, 'SAVED!');
  assert.deepEqual(r.lines, [
    { text: '1 texture written into the resource pack:' }, { hl: '/rp/M reskin.zip' },
    { text: 'The previous pack was backed up to: ', hl: '/rp/M reskin.zip.bak' },
    { lime: '2 translations with the new names' }, { text: 'Pack formats 15–32' },
    { text: 'Turn it on in Minecraft under Options → Resource Packs.' },
  ]);
  const noted = packResultOf({ path: 'p', replaced: 3, minFormat: 69, maxFormat: 69, note: 'why', skipped: ['x.bbmodel'] });
  assert.deepEqual(noted.lines.slice(2, 5), [{ text: 'Pack format 69' }, { warn: 'Note: why' }, { warn: 'Left out (not under assets/): x.bbmodel' }]);
});

test('result of applying a pack', () => {
  const r = applyResultOf({ name: 'P.zip', unchanged: 2, renames: { a: 'b' }, unmatched: ['x.png', 'y.png'], skipped: [] }, 3);
  assert.equal(r.title, 'PACK APPLIED');
  assert.deepEqual(r.lines, [
    { text: '3 textures applied from P.zip' }, { text: '2 textures already the same' },
    { lime: 'Renamed: /morph a → /morph b' },
    { warn: '2 pack files match nothing in this mod (moved or removed?):' }, { items: ['x.png', 'y.png'] },
  ]);
  assert.deepEqual(applyResultOf({ unmatched: ['z'] }, 1).lines,
    [{ text: '1 texture applied from the pack' }, { warn: '1 pack file matches nothing in this mod (moved or removed?):' }, { items: ['z'] }]);
});
