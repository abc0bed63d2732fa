import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ROW, layoutList, windowOf, scrollToShow, thumbKey, LruCache, LoadQueue } from '../listrules.js';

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
