import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  catHeading, catTag, chipRows, passes, visibleSubjects, groupRows, subLine, subjState, isBodyBone, roleOf,
  prettyBone, boneChips, usesHeading, copiesHeading, describePlace, renameOf, isHumanoidSubject, isHumanoidSkin,
  cardView, canShowParts, isWide, sizeText, slotHeading, arrowOf, newCardLabel, statusWord, newSaveName, copyTicked,
  detailsSummary, stoneUpdates, changesHeading, changeRows, badgeCount, saveLabel, saveTitle, windowTitle,
  firstSubject, subjectWithSlot, narrowSubjects,
} from '../browserrules.js';
import { buildSubjects } from '../state.js';

const tex = (path, extra = {}) => ({
  path, name: path.split('/').pop(), folder: path.split('/').slice(3, -1).join('/'), w: 64, h: 64, bytes: 2048,
  models: null, copies: null, kind: 'texture', ...extra,
});

// A small catalogue: a humanoid with two slots, a creature, a stone twin, a
// scene and two loose textures, one of them a copy of the hero's skin.
function sample() {
  const hero = 'assets/demo/textures/entity/hero/hero.png';
  const cape = 'assets/demo/textures/entity/hero/hero_cape.png';
  const wolf = 'assets/demo/textures/entity/wolf.png';
  const stone = 'assets/demo/textures/entity/hero/hero_stone.png';
  const scene = 'assets/demo/textures/entity/scene/s01_gate.png';
  const looseCopy = 'assets/demo/textures/gui/hero_copy.png';
  const icon = 'assets/demo/textures/item/ruby.png';
  const textures = {
    [hero]: tex(hero, { models: ['hero'], copies: [looseCopy], kind: 'skin' }),
    [cape]: tex(cape, { models: ['hero'], w: 64, h: 32 }),
    [wolf]: tex(wolf, { models: ['wolf'] }),
    [stone]: tex(stone, { models: ['hero_stone'] }),
    [scene]: tex(scene, { models: ['s01_gate'], w: 256, h: 128 }),
    [looseCopy]: tex(looseCopy, { copies: [hero], codeRefs: ['HeroRenderer'] }),
    [icon]: tex(icon, { w: 16, h: 16, jsonRefs: ['assets/demo/models/item/ruby.json'], kind: 'item' }),
  };
  const models = [
    { id: 'hero', path: 'assets/demo/models/hero.qon', display: 'Hero', category: 'character', format: 'qon', humanoid: true,
      stoneId: 'hero_stone', folder: 'packs/heroes',
      slots: [{ index: 0, texture: hero, bones: ['head', 'body', 'left_arm'], quads: 30 }, { index: 1, texture: cape, bones: ['cape'], quads: 2 }] },
    { id: 'hero_stone', path: 'assets/demo/models/hero_stone.qon', display: 'Hero (Petrified)', category: 'character', format: 'qon',
      humanoid: true, stoneOf: 'hero', slots: [{ index: 0, texture: stone, bones: ['head'], quads: 6 }] },
    { id: 'wolf', path: 'assets/demo/geo/wolf.geo.json', display: 'Wolf', category: 'creature', format: 'geo', humanoid: false,
      slots: [{ index: 0, texture: wolf, bones: ['body'], quads: 12 }] },
    // Every slot has 0 faces: no subject.
    { id: 'ghost', path: 'assets/demo/models/ghost.qon', display: 'Ghost', category: 'creature', format: 'qon',
      slots: [{ index: 0, texture: wolf, bones: [], quads: 0 }] },
    { id: 's01_gate', path: 'assets/demo/models/s01_gate.qon', display: 'Scene 01 · Gate', category: 'scene', format: 'qon',
      slots: [{ index: 0, texture: scene, bones: ['actor_head', 'actor_leg', 'door'], quads: 40 }] },
  ];
  const cat = { fileName: 'demo.jar', kind: '', textures, models };
  const byId = Object.fromEntries(models.map((m) => [m.id, m]));
  return { cat, textures, models: byId, subjects: buildSubjects(cat), paths: { hero, cape, wolf, stone, scene, looseCopy, icon } };
}

test('chips count subjects per category, drop empty ones and always keep All', () => {
  const { subjects } = sample();
  assert.deepEqual(chipRows(subjects, 'creature').map((r) => [r.label, r.count, r.on]), [
    ['All', 6, false], ['Characters', 2, false], ['Creatures', 1, true], ['Scenes', 1, false], ['Loose', 2, false],
  ]);
  assert.deepEqual(chipRows([], 'all'), [{ key: 'all', label: 'All', count: 0, on: true }]);
});

test('filtering by category and by search text over name, id and slot paths', () => {
  const { subjects } = sample();
  const keys = (filter, q) => visibleSubjects(subjects, filter, q).map((s) => s.key);
  assert.deepEqual(keys('all', ''), subjects.map((s) => s.key));
  assert.deepEqual(keys('creature', ''), ['m:wolf']);
  // Part of a texture path finds the model that paints it; case and blanks do not matter.
  assert.deepEqual(keys('all', '  HERO_CAPE '), ['m:hero']);
  assert.deepEqual(keys('all', 'entity/wolf'), ['m:wolf']);
  assert.deepEqual(keys('character', 'ruby'), []);
  assert.deepEqual(keys('other', 'ruby'), ['t:assets/demo/textures/item/ruby.png']);
  assert.equal(passes({ name: 'A', id: 'a', slots: [], cat: 'prop' }, 'all', '   '), true);
});

test('a search typed on narrows what the last one kept, with the result of a whole search', () => {
  const { subjects } = sample();
  const keys = (list) => list.map((s) => s.key);
  // Searches typed one after another, with the filter of each.
  const runs = [
    [['all', 'h'], ['all', 'he'], ['all', 'hero'], ['all', 'hero_'], ['all', 'hero'], ['all', '']],
    [['all', 'ERO'], ['all', ' hero ']], // blanks and case as the whole search reads them
    [['character', 'h'], ['all', 'he'], ['character', 'hero']], // a new filter starts again
    [['all', 'ro'], ['all', 'ruby'], ['all', 'xruby']],
  ];
  for (const run of runs) {
    let was = null;
    for (const [filter, q] of run) {
      const got = narrowSubjects(subjects, filter, q, was);
      assert.deepEqual(keys(got), keys(visibleSubjects(subjects, filter, q)), `${filter} "${q}" after "${was?.q ?? ''}"`);
      was = { subjects, filter, q, visible: got };
    }
  }
  // The last result of another subject list is not narrowed.
  const other = [...subjects];
  const was = { subjects: other, filter: 'all', q: 'w', visible: [] };
  assert.deepEqual(keys(narrowSubjects(subjects, 'all', 'wolf', was)), ['m:wolf']);
});

test('list groups get a heading whenever the category changes', () => {
  const { subjects } = sample();
  const rows = groupRows(subjects).map((r) => r.heading ?? r.subject.key);
  assert.deepEqual(rows, [
    'PLAYERS & VILLAGERS', 'm:hero', 'm:hero_stone', 'CREATURES', 'm:wolf', 'SCENES', 'm:s01_gate', 'LOOSE TEXTURES',
    't:assets/demo/textures/gui/hero_copy.png', 't:assets/demo/textures/item/ruby.png',
  ]);
  assert.equal(catHeading('weird'), 'WEIRD');
  assert.equal(catHeading('bbs'), 'BBS MODELS (model.bbs.json)');
  assert.deepEqual(['character', 'prop', 'bbmodel', 'mystery'].map(catTag), ['Character', 'Prop / item', 'Blockbench model', 'mystery']);
});

test('sub-lines of model and texture subjects', () => {
  const { subjects, textures } = sample();
  const line = (key) => subLine(subjects.find((s) => s.key === key), textures);
  assert.equal(line('m:hero'), 'heroes · 2 textures · 1 linked');
  assert.equal(line('m:hero_stone'), '1 texture · stone');
  assert.equal(line('m:wolf'), '1 texture');
  assert.equal(line('t:assets/demo/textures/item/ruby.png'), '16×16 · item');
  // Copies in a group the catalogue lists once count the same.
  const wolf = subjects.find((s) => s.key === 'm:wolf');
  const [path] = wolf.slots;
  const inGroup = { ...textures, [path]: { ...textures[path], copies: null, copyGroup: 'g' } };
  const group = [path, ...Array.from({ length: 30 }, (_, i) => `assets/demo/textures/c/${i}.png`)];
  assert.equal(subLine(wolf, inGroup, { g: group }), '1 texture · 30 linked');
  assert.equal(subLine(wolf, inGroup, {}), '1 texture');
});

test('change markers: an own edit beats a linked one', () => {
  const s = { slots: ['a', 'b'] };
  assert.equal(subjState(s, { out: {}, origin: {} }), null);
  assert.equal(subjState(s, { origin: { b: { kind: 'linked', src: 'x' } } }), 'link');
  assert.equal(subjState(s, { origin: { b: { kind: 'stone', src: 'x' } } }), 'link');
  assert.equal(subjState(s, { origin: { a: { kind: 'linked', src: 'x' }, b: { kind: 'user', src: 'b' } } }), 'mod');
});

test('body bones and roles', () => {
  for (const [name, body] of [
    ['head', true], ['Head', true], ['bipedHead', true], ['forehead', true], ['head_top', false], ['headwear', false],
    ['big head2', false], ['my head', true], ['l›head', true], ['x_head', true], ['Chest', true], ['upperBody', true],
    ['torso_lower', true], ['arm', false], ['hat', false],
  ]) assert.equal(isBodyBone(name), body, name);

  const hum = { humanoid: true, category: 'character' };
  const scene = { category: 'scene' };
  const cases = [
    [null, null, 'Texture'],
    [{ bones: ['head'] }, null, 'Texture'],
    [null, hum, 'Texture'],
    [{ bones: ['actor_head', 'LeftLeg'] }, scene, 'Actor skin'],
    [{ bones: ['actor_head'] }, scene, 'Scene texture'],
    [{ bones: ['arm', 'leg'] }, scene, 'Scene texture'],
    [{ bones: ['body', 'cape'] }, hum, 'Main skin'],
    [{ bones: ['cape'] }, hum, 'Attached part'],
    [{ bones: ['head'] }, { category: 'creature' }, 'Model texture'],
  ];
  for (const [slot, model, role] of cases) assert.equal(roleOf(slot, model), role, JSON.stringify([slot, model]));
});

test('bone names, hidden bones and the chip cap', () => {
  assert.equal(prettyBone('bb_main_body'), 'main body');
  assert.equal(prettyBone('bone_left_arm'), 'left arm');
  assert.equal(prettyBone('Left_Arm'), 'Left Arm');
  assert.equal(prettyBone('abcde_x'), 'abcde x');
  assert.equal(prettyBone('head'), 'head');

  const bones = [...Array.from({ length: 45 }, (_, i) => `b${i}`), 'mcfx_glow', 'fx_spark'];
  const { names, more } = boneChips(bones);
  assert.equal(names.length, 40);
  assert.equal(more, 5);
  assert.deepEqual(boneChips(['mcfx_a', 'fx_b', 'head']), { names: ['head'], more: 0 });

  assert.equal(usesHeading('Attached part', { humanoid: true }), 'STITCHED ONTO THESE ATTACHED MODEL PARTS');
  assert.equal(usesHeading('Main skin', { humanoid: true }), 'WRAPPED AROUND THESE BODY PARTS');
  assert.equal(usesHeading('Scene texture', { humanoid: true }), 'PAINTED ON THESE MODEL PARTS');
  assert.equal(usesHeading('Model texture', { humanoid: false }), 'PAINTED ON THESE MODEL PARTS');
  assert.equal(copiesHeading(1), 'SAME SKIN IS ALSO USED IN 1 OTHER PLACE — THEY UPDATE TOGETHER');
  assert.equal(copiesHeading(3), 'SAME SKIN IS ALSO USED IN 3 OTHER PLACES — THEY UPDATE TOGETHER');
});

test('places of textures', () => {
  const { textures, models, paths } = sample();
  assert.equal(describePlace(paths.hero, textures, models), 'Hero');
  assert.equal(describePlace(paths.looseCopy, textures, models), 'Code: HeroRenderer');
  assert.equal(describePlace(paths.icon, textures, models), 'Item/block model');
  assert.equal(describePlace('assets/x/textures/none.png', textures, models), 'Not referenced');
  const shared = { ...textures, [paths.wolf]: { ...textures[paths.wolf], models: ['wolf', 'hero', 'missing'] } };
  assert.equal(describePlace(paths.wolf, shared, models), 'Wolf, Hero');
});

test('a rename matches by id, by a part of the id, or by a slot file name prefix, first made first', () => {
  const m = { id: 'red_dragon', slots: [{ texture: 'assets/x/textures/entity/wyrm_skin.png' }] };
  assert.equal(renameOf(m, {}), null);
  assert.deepEqual(renameOf(m, { red_dragon: 'blaze' }), { from: 'red_dragon', to: 'blaze' });
  assert.deepEqual(renameOf(m, { knight: 'x', dragon: 'drake' }), { from: 'dragon', to: 'drake' });
  assert.deepEqual(renameOf(m, { wyrm: 'worm', red: 'blue' }), { from: 'wyrm', to: 'worm' });
  assert.equal(renameOf(m, { drag: 'x', skin: 'y' }), null);
});

test('humanoid skins, card views and frames', () => {
  const { subjects, textures, paths } = sample();
  const hero = subjects.find((s) => s.key === 'm:hero');
  const wolf = subjects.find((s) => s.key === 'm:wolf');
  const loose = { type: 'tex', slots: ['p'], tex: { kind: 'skin', w: 64, h: 64 } };
  assert.equal(isHumanoidSubject(hero, textures), true);
  assert.equal(isHumanoidSubject(wolf, textures), false);
  assert.equal(isHumanoidSubject(loose, textures), true);
  assert.equal(isHumanoidSkin(hero, textures[paths.hero], 'Main skin', textures), true);
  // The 64×32 cape is not square; an attached part is never a figure.
  assert.equal(isHumanoidSkin(hero, textures[paths.cape], 'Main skin', textures), false);
  assert.equal(isHumanoidSkin(hero, textures[paths.hero], 'Attached part', textures), false);
  assert.equal(isHumanoidSkin(loose, loose.tex, 'Texture', textures), true);

  assert.equal(cardView(true, true, true), 'figure');
  assert.equal(cardView(true, false, true), 'texture');
  assert.equal(cardView('parts', false, true), 'parts');
  assert.equal(cardView('parts', true, false), 'texture');
  assert.equal(cardView(undefined, true, true), 'texture');

  assert.equal(canShowParts(hero.model, paths.hero), true);
  assert.equal(canShowParts(hero.model, paths.wolf), false);
  assert.equal(canShowParts({ format: 'bbs', slots: [{ texture: 'p' }] }, 'p'), false);
  assert.equal(canShowParts(null, 'p'), false);

  assert.equal(isWide(256, 128), true);
  assert.equal(isWide(160, 100), true);
  assert.equal(isWide(150, 100), false);
  assert.equal(isWide(10, 0), false);
  assert.equal(sizeText({ w: 64, h: 32, bytes: 1536 }), '64×32 · 1.5 KB');
  assert.equal(slotHeading(0, 'Main skin'), '#1  MAIN SKIN');
});

test('slot texts follow the origin of the new data', () => {
  assert.deepEqual(arrowOf(null, false), { lit: false, caption: 'DROP →' });
  assert.deepEqual(arrowOf({ kind: 'user' }, true), { lit: true, caption: 'REPLACED' });
  assert.deepEqual(arrowOf({ kind: 'linked' }, true), { lit: true, caption: 'SYNCED' });
  assert.deepEqual(arrowOf({ kind: 'stone' }, true), { lit: true, caption: 'SYNCED' });
  assert.equal(newCardLabel(null), 'NEW SKIN');
  assert.equal(newCardLabel({ kind: 'user' }), 'NEW SKIN');
  assert.equal(newCardLabel({ kind: 'linked' }), 'SYNCED COPY');
  assert.equal(newCardLabel({ kind: 'stone' }), 'AUTO PETRIFIED');
  assert.equal(statusWord({}, true), 'ready');
  assert.equal(statusWord(null, true), 'linked');
  assert.equal(statusWord(null, false), 'empty');
  assert.equal(newSaveName({ name: 'Steve.PNG' }, { name: 'hero.png' }), 'Steve_new.png');
  assert.equal(newSaveName(null, { name: 'hero.png' }), 'hero_new.png');
  assert.equal(newSaveName({ name: 'a.png.png' }, null), 'a.png_new.png');
});

test('copy chips are ticked by the edit, by present data, or by the setting', () => {
  const edit = { excluded: ['b'] };
  assert.equal(copyTicked('a', edit, {}, false), true);
  assert.equal(copyTicked('b', edit, { b: 'data:' }, true), false);
  assert.equal(copyTicked('b', null, { b: 'data:' }, false), true);
  assert.equal(copyTicked('b', null, {}, true), true);
  assert.equal(copyTicked('b', null, {}, false), false);
});

test('details summary and the stone bar text', () => {
  assert.equal(detailsSummary(0, 0), '');
  assert.equal(detailsSummary(1, 0), '1 part');
  assert.equal(detailsSummary(3, 1), '3 parts · 1 linked copy');
  assert.equal(detailsSummary(0, 2), '2 linked copies');
  assert.equal(stoneUpdates('Hero (Petrified)', 1), 'updates Hero (Petrified) (1 texture)');
  assert.equal(stoneUpdates('Hero (Petrified)', 3), 'updates Hero (Petrified) (3 textures)');
});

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

test('the first subject and the source of a texture', () => {
  const { subjects, paths } = sample();
  assert.equal(firstSubject(subjects).key, 'm:hero');
  assert.equal(firstSubject(subjects.filter((s) => s.cat !== 'character')).key, 'm:wolf');
  assert.equal(firstSubject([]), null);
  assert.equal(subjectWithSlot(subjects, paths.cape).key, 'm:hero');
  assert.equal(subjectWithSlot(subjects, paths.icon).key, 't:' + paths.icon);
  assert.equal(subjectWithSlot(subjects, 'nowhere'), null);
});
