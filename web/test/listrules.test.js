import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  ROW, layoutList, windowOf, scrollToShow, thumbKey, firstFrameRect, LruCache, LoadQueue, catHeading, chipRows, passes, visibleSubjects,
  narrowSubjects, groupRows, subLine, subjState, firstSubject,
} from '../listrules.js';
import { sample } from './sample.js';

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

test('the first subject to select: the first character, else the first', () => {
  const { subjects } = sample();
  assert.equal(firstSubject(subjects).key, 'm:hero');
  assert.equal(firstSubject(subjects.filter((s) => s.cat !== 'character')).key, 'm:wolf');
  assert.equal(firstSubject([]), null);
});


const subject = (key, cat) => ({ key, cat, type: 'tex', slots: [key], name: key });

// Two characters, then three loose textures: two headings, five items.
const visible = [
  subject('m:a', 'character'), subject('m:b', 'character'),
  subject('t:x', 'other'), subject('t:y', 'other'), subject('t:z', 'other'),
];

test('the layout stacks headings and items with their heights, the first heading lower', () => {
  const l = layoutList(visible);
  assert.deepEqual(l.rows.map((r) => r.heading ?? r.subject.key), ['PLAYERS & VILLAGERS', 'm:a', 'm:b', 'LOOSE TEXTURES', 't:x', 't:y', 't:z']);
  const H0 = ROW.firstHeading, H = ROW.heading, I = ROW.item;
  assert.deepEqual([...l.tops], [0, H0, H0 + I, H0 + 2 * I, H0 + 2 * I + H, H0 + 3 * I + H, H0 + 4 * I + H, H0 + 5 * I + H]);
  assert.equal(l.height, H0 + H + 5 * I);
  assert.deepEqual(l.items, [1, 2, 4, 5, 6]);
  assert.equal(l.index.get('t:y'), 5);
  assert.equal(l.rank.get('t:y'), 3);
  assert.equal(l.index.has('nothing'), false);
});

test('an empty list has no rows and no height', () => {
  const l = layoutList([]);
  assert.equal(l.rows.length, 0);
  assert.equal(l.height, 0);
  assert.deepEqual(windowOf(l.tops, 0, 500), { first: 0, last: 0 });
});

test('the window covers the rows in view and a margin on each side, clamped to the list', () => {
  const heights = { item: 10, heading: 10, firstHeading: 10 };
  const many = Array.from({ length: 999 }, (_, i) => subject('t:' + i, 'other'));
  const { tops } = layoutList(many, heights); // 1,000 rows of 10 px
  const cases = [
    // scrollTop, view height, margin, expected [first, last)
    [0, 100, 0, [0, 10]],
    [0, 100, 100, [0, 20]],
    [5, 100, 0, [0, 11]], // half rows at both edges count
    [5000, 100, 100, [490, 520]],
    [9900, 100, 100, [980, 1000]],
    [20000, 100, 0, [1000, 1000]], // past the end: nothing
    [-50, 100, 0, [0, 5]], // overscroll above the top
  ];
  for (const [top, view, margin, [first, last]] of cases) {
    assert.deepEqual(windowOf(tops, top, view, margin), { first, last }, `scrollTop ${top}, view ${view}, margin ${margin}`);
  }
  // The default margin is a screen on each side.
  assert.deepEqual(windowOf(tops, 5000, 100), { first: 490, last: 520 });
});

test('scrolling to show a row moves as little as needed', () => {
  const cases = [
    // row [top, bottom), scrollTop, view height -> new scrollTop
    [[100, 150], 0, 400, 0], // in view: stays
    [[100, 150], 120, 400, 100], // above: its top at the top
    [[500, 550], 0, 400, 150], // below: its bottom at the bottom
    [[500, 900], 0, 100, 500], // taller than the view: its top wins
    [[0, 50], 10, 400, 0],
  ];
  for (const [[top, bottom], scroll, view, want] of cases) assert.equal(scrollToShow(top, bottom, scroll, view), want);
});

test('thumbnail keys tell apart the source and the way of drawing', () => {
  const a = thumbKey('/api/file?p=a.png', false);
  assert.equal(a, thumbKey('/api/file?p=a.png', false));
  assert.notEqual(a, thumbKey('/api/file?p=a.png', true));
  assert.notEqual(a, thumbKey('data:image/png;base64,AAAA', false));
  assert.notEqual(thumbKey('data:image/png;base64,AAAA', false), thumbKey('data:image/png;base64,AAAB', false));
  const frame = { x: 0, y: 0, w: 16, h: 16 };
  assert.notEqual(a, thumbKey('/api/file?p=a.png', false, frame), 'a first frame is not the whole strip');
  assert.notEqual(thumbKey('/api/file?p=a.png', false, frame), thumbKey('/api/file?p=a.png', false, { ...frame, y: 16 }));
});

test('the first frame of an animated texture', () => {
  const anim = (extra) => ({ frameWidth: 16, frameHeight: 16, frames: [{ index: 0, time: 1 }], ...extra });
  const cases = [
    ['not animated', { w: 16, h: 64 }, null],
    ['a vertical strip', { w: 16, h: 64, animation: anim() }, { x: 0, y: 0, w: 16, h: 16 }],
    ['a list that starts elsewhere', { w: 16, h: 64, animation: anim({ frames: [{ index: 2, time: 1 }] }) }, { x: 0, y: 32, w: 16, h: 16 }],
    ['frames side by side', { w: 48, h: 32, animation: anim({ frames: [{ index: 4, time: 1 }] }) }, { x: 16, y: 16, w: 16, h: 16 }],
    ['a first frame past the last', { w: 16, h: 32, animation: anim({ frames: [{ index: 9, time: 1 }] }) }, { x: 0, y: 0, w: 16, h: 16 }],
    ['no frames listed', { w: 16, h: 32, animation: anim({ frames: [] }) }, { x: 0, y: 0, w: 16, h: 16 }],
    ['frames larger than the image', { w: 8, h: 8, animation: anim() }, null],
    ['no frame size', { w: 16, h: 32, animation: {} }, null],
  ];
  for (const [what, tex, want] of cases) assert.deepEqual(firstFrameRect(tex), want, what);
});

test('the cache forgets its least recently used entries beyond its limit', () => {
  const c = new LruCache(3);
  c.set('a', 1).set('b', 2).set('c', 3);
  assert.equal(c.get('a'), 1); // a is now the newest
  c.set('d', 4);
  assert.equal(c.has('b'), false);
  assert.deepEqual(['a', 'c', 'd'].map((k) => c.get(k)), [1, 3, 4]);
  c.set('c', null); // a stored failure still counts as known
  assert.equal(c.has('c'), true);
  assert.equal(c.size, 3);
  // Rows far out of view: everything but the kept keys goes, order stays.
  c.keepOnly(new Set(['d', 'a', 'x']));
  assert.deepEqual([...c.map.keys()], ['a', 'd']);
  c.keepOnly(new Set());
  assert.equal(c.size, 0);
});

test('the load queue keeps a bounded number in flight, lowest rank first, and skips loads nobody waits for', async () => {
  const q = new LoadQueue(2);
  const started = [];
  const release = new Map();
  const job = (k) => () => new Promise((ok) => { started.push(k); release.set(k, ok); });
  const wanted = new Set(['a', 'b', 'c', 'd', 'e']);
  const rank = { a: 4, b: 2, c: 3, d: 1, e: 0 };
  const done = {};
  for (const k of ['a', 'b', 'c', 'd', 'e']) done[k] = q.add(k, job(k), () => wanted.has(k), () => rank[k]);
  assert.equal(q.add('e', job('e')), done.e, 'a key already queued shares its load');
  assert.deepEqual(started, [], 'nothing starts before the caller has queued all it wants');
  await new Promise((ok) => setTimeout(ok, 0));
  assert.deepEqual(started, ['e', 'd']);
  assert.equal(q.running, 2);
  wanted.delete('b'); // its row left the view before its turn
  rank.a = -1; // and this one came to the middle
  release.get('e')();
  assert.equal(await done.e, true);
  await new Promise((ok) => setTimeout(ok, 0));
  assert.deepEqual(started, ['e', 'd', 'a']);
  assert.equal(await done.b, false);
  release.get('d')();
  release.get('a')();
  await new Promise((ok) => setTimeout(ok, 0));
  assert.deepEqual(started, ['e', 'd', 'a', 'c']);
  release.get('c')();
  assert.equal(await done.c, true);
  assert.equal(q.running, 0);
  assert.equal(q.pending, 0);
});

test('a failed load counts as done and frees its place', async () => {
  const q = new LoadQueue(1);
  const ok = await q.add('bad', () => Promise.reject(new Error('no')));
  assert.equal(ok, false);
  assert.equal(await q.add('good', () => 1), true);
});
