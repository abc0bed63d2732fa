import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ICONS, iconRows, iconPath } from '../icons.js';

test('every icon is a 16×16 picture', () => {
  for (const name of [...Object.keys(ICONS), 'redo']) {
    const rows = iconRows(name);
    assert.equal(rows.length, 16, name);
    for (const r of rows) assert.match(r, /^[.#]{16}$/, name);
  }
  assert.equal(iconRows('nope'), null);
});

test('redo is undo mirrored', () => {
  const undo = iconRows('undo'), redo = iconRows('redo');
  for (let y = 0; y < 16; y++) assert.equal(redo[y], [...undo[y]].reverse().join(''));
});

test('paths cover exactly the lit pixels, one rectangle per run', () => {
  assert.equal(iconPath(['.##.', '#..#']), 'M1 0h2v1h-2zM0 1h1v1h-1zM3 1h1v1h-1z');
  assert.equal(iconPath(['....']), '');
});
