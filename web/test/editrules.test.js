import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  GENERIC, nameFromFile, copiesOf, usesUV, paintingModel, hintModel, hintStands, pendingCount, stoneTarget, effectiveOf, editFlags,
  followingCopies,
  HIST_LIMIT, pushHist, stepHist, batchTargets, batchToast, appliedToast, skinInfo, opensAsFile, mapKey, currentMap,
} from '../editrules.js';
import { savedMark, blankState } from '../state.js';

describe('names from file names', () => {
  test('table', () => {
    const cases = [
      ['Dragon_Skin_v2_final.png', 'dragon'],
      ['clipboard.png', null],
      ['image.png', null],
      ['Minecraft-Skin-Technoblade.png', 'technoblade'],
      ['MC skin of Notch (1).PNG', 'of_notch'],
      ['dark knight 2024 v10.png', 'dark_knight'],
      ['x.png', null],
      ['a1.png', 'a1'],
      ['dragon.tar.gz', 'dragon_tar'],
      ['no extension', 'no_extension'],
      ['verylongname_' + 'abcdefghij'.repeat(4) + '.png', ('verylongname_' + 'abcdefghij'.repeat(4)).slice(0, 32)],
      ['', null],
      [undefined, null],
    ];
    for (const [input, want] of cases) assert.equal(nameFromFile(input), want, String(input));
  });

  test('every generic word alone gives no name', () => {
    assert.equal(GENERIC.length, 24);
    for (const w of GENERIC) assert.equal(nameFromFile(w + '.png'), null, w);
  });
});

// A small file: a hero model with a stone twin, a scene using a copy of the
// hero's skin, and a loose texture.
const T = (path, extra = {}) => ({ path, name: path.split('/').pop(), w: 64, h: 64, kind: 'skin', models: null, copies: null, ...extra });
const HERO = 'a/hero.png', COPY = 'a/scene_hero.png', STONE = 'a/hero_stone.png', STONE2 = 'a/statue.png', LOOSE = 'a/loose.png';
function fixture() {
  const models = {
    hero: { id: 'hero', display: 'Hero', format: 'qon', category: 'character', stoneId: 'hero_stone', slots: [{ index: 0, texture: HERO }] },
    hero_stone: { id: 'hero_stone', display: 'Hero Stone', format: 'qon', category: 'character', stoneOf: 'hero', slots: [{ index: 0, texture: STONE }] },
    scene: { id: 'scene', display: 'Big Scene', format: 'qon', category: 'scene', slots: [{ index: 0, texture: COPY }] },
    flat: { id: 'flat', display: 'Flat', format: 'java', category: 'prop', slots: [{ index: 0, texture: LOOSE }] },
  };
  const cat = {
    textures: {
      [HERO]: T(HERO, { models: ['hero'], copies: [COPY] }),
      [COPY]: T(COPY, { models: ['scene'], copies: [HERO] }),
      [STONE]: T(STONE, { models: ['hero_stone'], copies: [STONE2] }),
      [STONE2]: T(STONE2, { copies: [STONE] }),
      [LOOSE]: T(LOOSE, { models: ['flat'], kind: 'texture' }),
    },
    models: Object.values(models),
  };
  return { cat, models };
}

describe('textures and models', () => {
  test('copies, face-by-face use and the painting model', () => {
    const { cat, models } = fixture();
    assert.deepEqual(copiesOf(cat, HERO), [COPY]);
    assert.deepEqual(copiesOf(cat, LOOSE), []);
    assert.equal(usesUV(cat, models, HERO), true);
    assert.equal(usesUV(cat, models, STONE2), true, 'through its copy');
    assert.equal(usesUV(cat, models, LOOSE), false, 'only a java model');
    // Not a scene first; the copy's scene model only when nothing else paints it.
    assert.equal(paintingModel(cat, models, COPY, null).model.id, 'hero');
    assert.equal(paintingModel(cat, models, COPY, null).slot.texture, HERO);
    assert.equal(paintingModel(cat, models, COPY, models.scene).model.id, 'scene', 'the selected model wins');
    assert.equal(paintingModel(cat, models, HERO, models.scene).model.id, 'hero', 'unless it has no slot for the texture');
    const onlyScene = { ...models, hero: { ...models.hero, format: 'java' } };
    assert.equal(paintingModel(cat, onlyScene, HERO, null).model.id, 'scene');
    assert.equal(paintingModel(cat, models, LOOSE, null), null);
  });

  test('a rename hint goes to the model the picture is for, and stands while that picture does', () => {
    const { cat, models } = fixture();
    const cases = [
      // [what, texture, selected model, model offered the hint]
      ['the selected model shows the texture', HERO, models.hero, 'hero'],
      ['another model is selected: the one showing the texture', LOOSE, models.hero, 'flat'],
      ['nothing selected', LOOSE, null, 'flat'],
      ['a scene model shows it', COPY, models.hero, 'scene'],
      ['no model shows it', STONE2, models.hero, null],
    ];
    for (const [what, path, sel, want] of cases) assert.equal(hintModel(cat, models, path, sel)?.id ?? null, want, what);

    const edits = { [HERO]: { name: 'Bear_v2.png' } };
    assert.equal(hintStands(models.hero, 'bear', edits), true);
    assert.equal(hintStands(models.flat, 'bear', edits), false, 'a picture of another model');
    assert.equal(hintStands(models.hero, 'bear', {}), false, 'the picture is gone');
    assert.equal(hintStands(models.hero, 'bear', { [HERO]: { name: 'wolf.png' } }), false, 'another picture');
    assert.equal(hintStands(models.hero, null, edits), false);
  });

  test('one count of pending changes: files written differently, plus renames, since the last save', () => {
    const { cat, models } = fixture();
    const st = { ...blankState(), cat, models };
    assert.equal(pendingCount(st), 0);
    st.edits[HERO] = { data: 'data:image/png;base64,AAAA', excluded: [], stone: false };
    assert.equal(pendingCount(st), 2, 'the edited texture and its linked copy');
    st.renames.hero = 'knight';
    assert.equal(pendingCount(st), 3);
    st.saved = savedMark(st, effectiveOf(cat, st.edits, st.stone, () => null).out);
    assert.equal(pendingCount(st), 0, 'all of it saved');
    const cases = [
      // [what, change, count after it]
      ['the copy left out', (s) => { s.edits[HERO] = { ...s.edits[HERO], excluded: [COPY] }; }, 1],
      ['a new picture', (s) => { s.edits[HERO] = { ...s.edits[HERO], data: 'data:image/png;base64,BBBB' }; }, 2],
      ['the edit undone', (s) => { delete s.edits[HERO]; }, 2],
      ['another texture', (s) => { s.edits[LOOSE] = { data: 'data:image/png;base64,CCCC', excluded: [] }; }, 1],
      ['the rename taken back', (s) => { delete s.renames.hero; }, 1],
    ];
    for (const [what, change, want] of cases) {
      const copy = { ...st, edits: { ...st.edits }, renames: { ...st.renames } };
      change(copy);
      assert.equal(pendingCount(copy), want, what);
    }
  });

  test('stone target through the texture, then its copies', () => {
    const { cat, models } = fixture();
    const t = stoneTarget(cat, models, HERO);
    assert.equal(t.path, STONE);
    assert.equal(t.twin.id, 'hero_stone');
    assert.equal(t.base.id, 'hero');
    assert.equal(stoneTarget(cat, models, COPY).path, STONE, 'found through the copy');
    assert.equal(stoneTarget(cat, models, LOOSE), null);
    // A twin whose slot texture is not catalogued is skipped.
    const bad = { ...models, hero_stone: { ...models.hero_stone, slots: [{ index: 0, texture: 'a/missing.png' }] } };
    assert.equal(stoneTarget(cat, bad, HERO), null);
    const noTwin = { ...models, hero: { ...models.hero, stoneId: 'gone' } };
    assert.equal(stoneTarget(cat, noTwin, HERO), null);
  });
});

// A group of identical textures too large to list with each member: the
// catalogue lists it once and each member names it.
function grouped(n) {
  const paths = Array.from({ length: n }, (_, i) => `a/same${String(i).padStart(2, '0')}.png`);
  const textures = Object.fromEntries(paths.map((p) => [p, T(p, { copyGroup: 'g1' })]));
  textures[LOOSE] = T(LOOSE, { kind: 'texture' });
  return { cat: { textures, models: [], copyGroups: { g1: paths } }, paths };
}

describe('a large group of identical copies', () => {
  test('each member has the others as its copies', () => {
    const { cat, paths } = grouped(20);
    assert.deepEqual(copiesOf(cat, paths[3]), paths.filter((p) => p !== paths[3]));
    assert.deepEqual(copiesOf(cat, LOOSE), []);
    // A group name the catalogue does not list, or an inherited one, is no group.
    assert.deepEqual(copiesOf({ ...cat, copyGroups: {} }, paths[0]), []);
    const odd = { ...cat, textures: { x: T('x', { copyGroup: 'constructor' }) } };
    assert.deepEqual(copiesOf(odd, 'x'), []);
  });

  test('an edit reaches every copy but the excluded ones', () => {
    const { cat, paths } = grouped(20);
    const { out, origin } = effectiveOf(cat, { [paths[0]]: { data: 'N', excluded: [paths[5]], stone: false } }, {}, () => null);
    assert.deepEqual(Object.keys(out).sort(), paths.filter((p) => p !== paths[5]));
    assert.deepEqual(origin[paths[19]], { kind: 'linked', src: paths[0] });
    assert.equal(followingCopies(cat, paths[1], { excluded: [paths[2]] }).length, 18);
  });
});

describe('effective replacements', () => {
  const { cat, models } = fixture();
  const targetFor = (p) => stoneTarget(cat, models, p);
  const edit = (data, extra = {}) => ({ data, excluded: [], stone: true, ...extra });

  test('linked copies, petrified twin and its copies', () => {
    const { out, origin } = effectiveOf(cat, { [HERO]: edit('H') }, { [HERO]: 'HS' }, targetFor);
    assert.deepEqual({ ...out }, { [COPY]: 'H', [STONE]: 'HS', [STONE2]: 'HS', [HERO]: 'H' });
    assert.deepEqual(origin[HERO], { kind: 'user', src: HERO });
    assert.deepEqual(origin[COPY], { kind: 'linked', src: HERO });
    assert.deepEqual(origin[STONE2], { kind: 'stone', src: HERO });
  });

  test('exclusions, the stone flag and a missing petrified image', () => {
    let r = effectiveOf(cat, { [HERO]: edit('H', { excluded: [COPY], stone: false }) }, { [HERO]: 'HS' }, targetFor);
    assert.deepEqual(Object.keys(r.out), [HERO]);
    r = effectiveOf(cat, { [HERO]: edit('H') }, {}, targetFor);
    assert.deepEqual(Object.keys(r.out).sort(), [HERO, COPY].sort());
  });

  test("the user's own edit always wins, a later edit overwrites an earlier one", () => {
    // The copy edited first, then the hero: the copy keeps its own image and
    // the hero keeps its own although the copy's edit would reach it.
    const edits = { [COPY]: edit('C'), [HERO]: edit('H') };
    const { out, origin } = effectiveOf(cat, edits, { [HERO]: 'HS', [COPY]: 'CS' }, targetFor);
    assert.equal(out[HERO], 'H');
    assert.equal(out[COPY], 'C');
    assert.equal(origin[COPY].kind, 'user');
    assert.equal(out[STONE], 'HS', 'the later edit gives the twin');
    // An edit of the twin itself beats the petrified image.
    const own = effectiveOf(cat, { [HERO]: edit('H'), [STONE]: edit('S') }, { [HERO]: 'HS' }, targetFor);
    assert.equal(own.out[STONE], 'S');
    assert.equal(own.out[STONE2], 'S', "the twin's copy follows the twin's own edit, made later");
  });

  test('flags of a new edit follow the settings; an edit replaced keeps its own', () => {
    assert.deepEqual(editFlags(null, { applyLinked: true, autoStone: true }, [COPY]), { excluded: [], stone: true });
    assert.deepEqual(editFlags(null, { applyLinked: false, autoStone: false }, [COPY]), { excluded: [COPY], stone: false });
    const prev = { excluded: [COPY], stone: false };
    assert.deepEqual(editFlags(prev, { applyLinked: true, autoStone: true }, [COPY]), { excluded: [COPY], stone: false });
    assert.deepEqual(followingCopies(cat, HERO, { excluded: [] }), [COPY]);
    assert.deepEqual(followingCopies(cat, HERO, prev), []);
  });
});

describe('history', () => {
  const blank = () => ({ edits: Object.create(null), stone: Object.create(null), hist: [], fut: [] });

  test('81 edits leave 80 steps back; a new change empties the redo stack', () => {
    const st = blank();
    for (let i = 1; i <= 81; i++) {
      pushHist(st);
      st.edits['t' + i] = { data: 'd' + i, excluded: [] };
    }
    assert.equal(st.hist.length, HIST_LIMIT);
    let steps = 0;
    while (stepHist(st, true)) steps++;
    assert.equal(steps, 80);
    assert.deepEqual(Object.keys(st.edits), ['t1'], 'the oldest state was dropped');
    assert.equal(stepHist(st, true), false);
    assert.equal(stepHist(st, false), true);
    assert.deepEqual(Object.keys(st.edits), ['t1', 't2']);
    assert.equal(st.fut.length, 79);
    pushHist(st);
    st.edits.x = { data: 'x' };
    assert.equal(st.fut.length, 0);
    assert.equal(stepHist(st, false), false);
  });

  test('undoing an exclusion restores the copy; snapshots hold petrified images', () => {
    const st = blank();
    st.edits[HERO] = { data: 'H', excluded: [], stone: true };
    st.stone[HERO] = 'HS';
    pushHist(st);
    st.edits[HERO].excluded = [COPY];
    delete st.stone[HERO];
    stepHist(st, true);
    assert.deepEqual(st.edits[HERO].excluded, []);
    assert.equal(st.stone[HERO], 'HS');
    assert.equal(Object.getPrototypeOf(st.edits), null, 'restored maps stay prototype-free');
    stepHist(st, false);
    assert.deepEqual(st.edits[HERO].excluded, [COPY]);
    assert.equal(st.stone[HERO], undefined);
  });
});

describe('batches', () => {
  const cat = {
    textures: {
      'a/hero.png': { name: 'hero.png' },
      'b/hero.png': { name: 'Hero.png' },
      'a/villain_main.png': { name: 'villain_main.png' },
      'a/orc.png': { name: 'orc.png' },
    },
    models: [
      { id: 'villain', display: 'Evil One', slots: [{ index: 0, texture: 'a/gone.png' }, { index: 1, texture: 'a/villain_main.png' }] },
      { id: 'orc_chief', display: 'Orc Chief', slots: [{ index: 0, texture: 'a/orc.png' }] },
    ],
  };

  test('matching by file name, model id, display name; the fallback only for a single file', () => {
    const names = ['HERO.PNG', 'villain.png', 'evil one.png', 'nobody.png', 'orc chief.png'];
    const r = batchTargets(cat, names, 'a/orc.png');
    assert.deepEqual(r.map((x) => x.target), ['b/hero.png', 'a/villain_main.png', 'a/villain_main.png', null, 'a/orc.png']);
    assert.deepEqual(batchTargets(cat, ['nobody.png'], 'a/orc.png'), [{ name: 'nobody.png', target: 'a/orc.png' }]);
    assert.deepEqual(batchTargets(cat, ['nobody.png'], null), [{ name: 'nobody.png', target: null }]);
  });

  // The command line matches PNGs by the same rule; both run this table.
  test('the shared table of PNG matches', () => {
    const shared = JSON.parse(readFileSync(new URL('../../tests/png_match_cases.json', import.meta.url), 'utf8'));
    for (const { name, target } of shared.cases) {
      assert.equal(batchTargets(shared.catalog, [name], null)[0].target, target, name);
    }
  });

  test('five files, two matches: the toast names the misses', () => {
    const names = ['hero.png', 'orc.png', 'x1.png', 'x2.png', 'x3.png'];
    const r = batchTargets(cat, names, 'a/orc.png');
    const misses = r.filter((x) => !x.target).map((x) => x.name);
    assert.deepEqual(misses, ['x1.png', 'x2.png', 'x3.png']);
    assert.deepEqual(batchToast(2, 5, misses),
      { text: 'Matched 2 of 5 images by file name — no match for: x1.png, x2.png, x3.png', kind: 'warn', ms: 6000 });
    assert.equal(batchToast(1, 6, ['a', 'b', 'c', 'd', 'e']).text,
      'Matched 1 of 6 images by file name — no match for: a, b, c, d');
    assert.deepEqual(batchToast(3, 3, []), { text: 'Matched 3 of 3 images by file name', kind: 'ok', ms: 6000 });
    assert.deepEqual(batchToast(1, 1, []), { text: 'New skin applied', kind: 'ok', ms: 3400 });
  });
});

test('texts of applied images and looked-up skins', () => {
  assert.equal(appliedToast('hero.png', 'whole', 0, false), 'New skin applied to hero.png');
  assert.equal(appliedToast('hero.png', 'skin', 1, true), 'New skin applied to hero.png (body parts only) + 1 linked copy + petrified version');
  assert.equal(appliedToast('hero.png', 'parts', 3, false), 'New skin applied to hero.png (chosen parts only) + 3 linked copies');
  assert.equal(skinInfo(64, 64, true), '64×64 · slim (Alex) arms');
  assert.equal(skinInfo(64, 32, false), '64×32 · classic (Steve) arms');
  assert.deepEqual(['a.JAR', 'b.zip', 'c.bbmodel', 'd.png', 'e.jar.png'].map(opensAsFile), [true, true, true, false, false]);
});

test('the mapping a slot shows: the edit\'s, else the remembered one, else a guess', () => {
  const guess = () => ({ map: { g: 'head' }, how: 'shape' });
  const edit = { map: { e: 'body' }, how: 'names', modelId: 'hero', slot: 0 };
  assert.equal(mapKey('hero', 1), 'hero#1');
  assert.deepEqual(currentMap(edit, 'hero', 0, { s: 'lleg' }, guess), { map: { e: 'body' }, how: 'names' });
  assert.deepEqual(currentMap({ ...edit, how: null }, 'hero', 0, null, guess), { map: { e: 'body' }, how: 'saved' });
  // An edit painted on another model (or slot) says nothing about this one.
  assert.deepEqual(currentMap(edit, 'villain', 0, { s: 'lleg' }, guess), { map: { s: 'lleg' }, how: 'saved' });
  assert.deepEqual(currentMap(edit, 'hero', 1, null, guess), { map: { g: 'head' }, how: 'shape' });
  assert.deepEqual(currentMap({ map: null, modelId: null }, 'hero', 0, null, guess), { map: { g: 'head' }, how: 'shape' });
  assert.deepEqual(currentMap(null, 'hero', 0, { s: 'rarm' }, guess), { map: { s: 'rarm' }, how: 'saved' });
});
