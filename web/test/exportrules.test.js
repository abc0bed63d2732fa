import { test } from 'node:test';
import assert from 'node:assert/strict';

import { exportMenuOf, isSingleExport, exportDialogOf, exportLoaderLine, exportResultLine } from '../exportrules.js';

const labels = (d) => d.buttons.map((b) => [b.label, b.cls || '', b.value]);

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
