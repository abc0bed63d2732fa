import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  isBodyBone, roleOf, prettyBone, boneChips, usesHeading, copiesHeading, describePlace, renameOf, isHumanoidSkin, cardView,
  canShowParts, isWide, sizeText, slotHeading, arrowOf, newCardLabel, statusWord, newSaveName, copyTicked, detailsSummary,
  stoneUpdates, subjectWithSlot, catTag,
} from '../subjectrules.js';
import { isHumanoidSubject } from '../listrules.js';
import { sample } from './sample.js';

test('category tags of models', () => {
  assert.deepEqual(['character', 'prop', 'bbmodel', 'mystery'].map(catTag), ['Character', 'Prop / item', 'Blockbench model', 'mystery']);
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

test('the source of a texture', () => {
  const { subjects, paths } = sample();
  assert.equal(subjectWithSlot(subjects, paths.cape).key, 'm:hero');
  assert.equal(subjectWithSlot(subjects, paths.icon).key, 't:' + paths.icon);
  assert.equal(subjectWithSlot(subjects, 'nowhere'), null);
});

test('the size line of blocks, items and other models', async () => {
  const { sizeTag, catTag } = await import('../subjectrules.js');
  const cases = [
    [{ format: 'qon', boneCount: 3, quadCount: 40 }, '3 bones · 40 faces'],
    [{ format: 'block', quadCount: 6, variants: [{ model: 'm:block/a', x: 0, y: 0 }] }, '6 faces'],
    [{ format: 'block', quadCount: 12, variants: [{ model: 'm:block/a', x: 0, y: 90 }, { model: 'm:block/a', x: 0, y: 180 }, { model: 'm:block/b', x: 90, y: 90 }] },
      '3 variants · turned y 90°, y 180°, x 90° · 12 faces'],
    [{ format: 'item', quadCount: 2 }, '2 faces'],
  ];
  for (const [m, want] of cases) assert.equal(sizeTag(m), want);
  assert.equal(catTag('block'), 'Block');
  assert.equal(catTag('item'), 'Item');
});
