import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  normalizeName, fieldText, candidatesOf, candidateLabel, previewOf, withRename, renamedToast,
  renameModel, takeRenames, undoRename, offerRenameHint, declineRenameHint,
  CHECKS_START, askCheck, isNewestCheck, acceptCheck, closeChecks, isAccepted,
} from '../renamerules.js';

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
