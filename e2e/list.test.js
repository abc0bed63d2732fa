// The sidebar list on a mod of a few thousand textures, against the real
// engine: only the rows in view exist, and scrolling, search, chips,
// selection mode, edits and the arrow keys work across the whole list.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { inPage, screenshot, showRow, studioSuite, openIn as open } from './helpers.js';
import { genModJar } from '../bench/gen_big_jar.js';

let jar, small;
const suite = studioSuite({
  work: 'pelterra-list-',
  setup: ({ work }) => {
    jar = join(work, 'many.jar');
    genModJar(jar, { textures: 2500, items: 0, models: 60, classes: 0, maxSize: 32 });
    small = join(work, 'small.jar');
    genModJar(small, { textures: 12, items: 0, models: 2, classes: 0, maxSize: 16 });
  },
});

// What the list should hold: heading texts and subject keys in order, with names.
const expectedRows = (page) => page.evaluate(async () => {
  const { S } = await import('/state.js');
  const rules = await import('/listrules.js');
  return rules.groupRows(rules.visibleSubjects(S.subjects, S.filter, S.q))
    .map((r) => (r.heading !== undefined ? { hd: r.heading } : { key: r.subject.key, name: r.subject.name }));
});

// The rows that exist, in document order, and which of them the view shows.
const shownRows = (page) => page.$$eval('#list > .hd, #list > .item', (els) => {
  const view = document.getElementById('list').getBoundingClientRect();
  return els.map((e) => {
    const r = e.getBoundingClientRect();
    const inView = r.bottom > view.top + 1 && r.top < view.bottom - 1;
    return e.classList.contains('hd')
      ? { hd: e.textContent, inView }
      : { key: e.dataset.key, name: e.querySelector('.nm').textContent, inView, thumb: !!e.querySelector('.thumb canvas') };
  });
});

// The shown rows must be one unbroken run of the expected rows, covering the view.
function assertRun(shown, expected, label) {
  assert.ok(shown.length > 0, label + ': rows shown');
  const first = expected.findIndex((r) => (shown[0].hd ? r.hd === shown[0].hd : r.key === shown[0].key));
  assert.ok(first >= 0, label + ': first row is a row of the list');
  shown.forEach((row, i) => {
    const want = expected[first + i];
    if (row.hd) assert.deepEqual({ hd: row.hd }, { hd: want.hd }, `${label}: row ${first + i}`);
    else assert.deepEqual({ key: row.key, name: row.name }, want, `${label}: row ${first + i}`);
  });
  return first;
}

async function scrollListTo(page, where) {
  const top = await page.evaluate((w) => {
    const l = document.getElementById('list');
    l.scrollTop = w === 'end' ? l.scrollHeight : Math.round((l.scrollHeight - l.clientHeight) * w);
    return l.scrollTop;
  }, where);
  // Rows follow the scroll event.
  await page.waitForFunction((t) => {
    const l = document.getElementById('list');
    return [...l.querySelectorAll(':scope > .item')].some((e) => {
      const y = parseFloat(e.style.top);
      return y >= t && y < t + l.clientHeight;
    });
  }, top);
  return top;
}

// Every row in view gets its own texture as thumbnail: the row's canvas
// equals the texture fitted into 40×40 here.
const thumbsMatch = (page) => page.evaluate(async () => {
  const { S } = await import('/state.js');
  const { drawScaled } = await import('/thumbs.js');
  const { fileURL } = await import('/api.js');
  const view = document.getElementById('list').getBoundingClientRect();
  const rows = [...document.querySelectorAll('#list > .item')].filter((e) => {
    const r = e.getBoundingClientRect();
    return r.bottom > view.top && r.top < view.bottom;
  });
  const bad = [];
  for (const row of rows) {
    const s = S.byKey[row.dataset.key];
    const img = await createImageBitmap(await (await fetch(fileURL(s.slots[0]))).blob());
    const want = document.createElement('canvas');
    want.width = want.height = 40;
    const ctx = want.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    const face = s.type === 'model' ? !!s.model.humanoid : S.cat.textures[s.slots[0]].kind === 'skin';
    drawScaled(ctx, img, face);
    const got = row.querySelector('.thumb canvas');
    const a = got?.getContext('2d').getImageData(0, 0, 40, 40).data;
    const b = ctx.getImageData(0, 0, 40, 40).data;
    if (!a || a.some((v, i) => v !== b[i])) bad.push(row.dataset.key);
  }
  return { rows: rows.length, bad };
});

const waitThumbsInView = (page) => page.waitForFunction(() => {
  const view = document.getElementById('list').getBoundingClientRect();
  return [...document.querySelectorAll('#list > .item')].every((e) => {
    const r = e.getBoundingClientRect();
    return r.bottom <= view.top || r.top >= view.bottom || e.querySelector('.thumb canvas');
  });
});

const sel = (page) => inPage(page, (m) => m.state.S.sel);

describe('a virtual list of thousands of subjects', () => {
  let page, expected;
  before(async () => {
    page = await suite.page();
    await open(page, jar);
    expected = await expectedRows(page);
  });
  after(async () => { await page?.close(); });

  test('only the rows near the view exist, and they are the right ones at the top, the middle and the end', async () => {
    assert.ok(expected.length > 2400, 'a long list');
    let shown = await shownRows(page);
    assert.ok(shown.length < 120, `${shown.length} rows made for ${expected.length}`);
    assert.equal(assertRun(shown, expected, 'top'), 0);
    // A new list first makes the rows in view only; those of the screen
    // below follow once the page is idle.
    await page.waitForFunction(() => {
      const l = document.getElementById('list');
      const below = l.scrollTop + 1.5 * l.clientHeight;
      return [...l.querySelectorAll(':scope > .item')].some((e) => parseFloat(e.style.top) >= below);
    }, null, { timeout: 5000 });
    await waitThumbsInView(page);
    let thumbs = await thumbsMatch(page);
    assert.ok(thumbs.rows > 5);
    assert.deepEqual(thumbs.bad, []);

    await scrollListTo(page, 0.5);
    shown = await shownRows(page);
    const first = assertRun(shown, expected, 'middle');
    assert.ok(first > 1000 && first < expected.length - 1000, `middle starts at row ${first}`);
    assert.ok(shown.filter((r) => r.inView).length >= 8);
    await waitThumbsInView(page);
    thumbs = await thumbsMatch(page);
    assert.deepEqual(thumbs.bad, []);
    await screenshot(page, 'list-middle');

    await scrollListTo(page, 'end');
    shown = await shownRows(page);
    assertRun(shown, expected, 'end');
    const last = shown.at(-1);
    assert.equal(last.key, expected.at(-1).key);
    assert.equal(last.inView, true, 'the last row shows at the end');
    await waitThumbsInView(page);
    assert.deepEqual((await thumbsMatch(page)).bad, []);
    assert.deepEqual(page.errors, []);
  });

  test('thumbnails of rows far out of view are let go, and drawn again when their rows come back', async () => {
    // Whether the thumbnails of these rows are kept in memory.
    const kept = (keys) => page.evaluate(async (ks) => {
      const { S } = await import('/state.js');
      const { thumbKept } = await import('/thumbs.js');
      const { fileURL } = await import('/api.js');
      return ks.map((k) => {
        const s = S.byKey[k];
        const face = s.type === 'model' ? !!s.model.humanoid : S.cat.textures[s.slots[0]].kind === 'skin';
        return thumbKept(fileURL(s.slots[0]), face);
      });
    }, keys);
    const inView = async () => (await shownRows(page)).filter((r) => r.key && r.inView).map((r) => r.key);
    await scrollListTo(page, 0);
    await waitThumbsInView(page);
    const top = await inView();
    assert.ok(top.length > 5);
    assert.ok((await kept(top)).every(Boolean), 'the rows in view have theirs');
    await scrollListTo(page, 0.5);
    await waitThumbsInView(page);
    await scrollListTo(page, 'end');
    await waitThumbsInView(page);
    assert.ok((await kept(await inView())).every(Boolean));
    assert.deepEqual((await kept(top)).filter(Boolean), [], 'the top rows\' thumbnails are gone');
    const { cached } = await page.evaluate(async () => (await import('/thumbs.js')).thumbStats());
    assert.ok(cached < 250, `${cached} thumbnails kept`);
    await scrollListTo(page, 0);
    await waitThumbsInView(page);
    assert.deepEqual((await thumbsMatch(page)).bad, []);
    assert.deepEqual(page.errors, []);
  });

  test('the scroll position survives a click, a search that is cleared and a trip to another tab', async () => {
    const top = await scrollListTo(page, 0.3);
    const row = (await shownRows(page)).filter((r) => r.key && r.inView)[2];
    await page.click(`#list .item[data-key="${row.key}"]`);
    assert.equal(await sel(page), row.key);
    assert.equal(await page.$eval('#list', (l) => l.scrollTop), top);
    assert.equal(await page.getAttribute(`#list .item[data-key="${row.key}"]`, 'class'), 'item sel');
    await open(page, small);
    await page.waitForFunction(() => document.querySelectorAll('#tabbar .tab').length === 2);
    await inPage(page, (m) => m.shell.activateTab(m.shell.tabs[0]));
    await page.waitForSelector(`#list .item[data-key="${row.key}"]`);
    assert.equal(await page.$eval('#list', (l) => l.scrollTop), top);
    assertRun(await shownRows(page), expected, 'back in the first tab');
    await inPage(page, (m) => m.shell.closeTab(m.shell.tabs[1]));
  });

  test('search and chips filter the whole list', async () => {
    await page.fill('#search', 't123');
    let want = await expectedRows(page);
    assert.ok(want.length > 10 && want.length < 40, `${want.length} rows for "t123"`);
    assert.ok(want.filter((r) => r.key).every((r) => /t123/.test(r.key)));
    assert.deepEqual((await shownRows(page)).map(({ hd, key, name }) => (hd ? { hd } : { key, name })), want);
    await page.fill('#search', '');
    await page.click('#cats .cat:has-text("Characters")');
    want = await expectedRows(page);
    const n = Number(await page.textContent('#cats .cat.on .n'));
    assert.equal(want.filter((r) => r.key).length, n);
    const shown = await shownRows(page);
    assertRun(shown, want, 'characters');
    assert.equal(shown.filter((r) => r.hd).length, 1);
    await page.click('#cats .cat >> nth=0');
    assert.equal((await expectedRows(page)).length, expected.length);
  });

  test('a search typed key by key shows what the whole search shows, at every key', async () => {
    await page.click('#search');
    for (const key of ['t', '1', '2', 'Backspace', '4', '9']) {
      await page.keyboard.press(key);
      const want = await expectedRows(page);
      const q = await page.inputValue('#search');
      assert.ok(want.length > 0, q);
      assertRun(await shownRows(page), want, `after "${q}"`);
    }
    assert.equal(await page.inputValue('#search'), 't149');
    await page.fill('#search', '');
    assert.equal((await expectedRows(page)).length, expected.length);
  });

  test('a click on a row marks it in place: the rows already made are kept', async () => {
    await scrollListTo(page, 0.4);
    await waitThumbsInView(page);
    // Tags every row element; a list made again would lose them.
    const tagged = await page.$$eval('#list > .item', (els) => els.map((e) => { e.dataset.seen = '1'; return e.dataset.key; }));
    const target = (await shownRows(page)).filter((r) => r.key && r.inView)[4].key;
    await page.click(`#list .item[data-key="${target}"]`);
    assert.equal(await sel(page), target);
    const after = await page.$$eval('#list > .item', (els) => els.map((e) => [e.dataset.key, e.dataset.seen === '1', e.classList.contains('sel')]));
    assert.deepEqual(after.map(([k]) => k), tagged);
    assert.deepEqual(after.filter(([, seen]) => !seen), [], 'every row element kept');
    assert.deepEqual(after.filter(([, , on]) => on).map(([k]) => k), [target]);
  });

  test('selection mode picks models on rows scrolled into view, and All reaches rows never shown', async () => {
    await scrollListTo(page, 0);
    await page.click('#bSelMode');
    const models = expected.filter((r) => r.key?.startsWith('m:'));
    const far = models.at(-3); // well below the first screen
    await showRow(page, far.key);
    await page.click(`#list .item[data-key="${far.key}"] .pick`);
    assert.deepEqual(await inPage(page, (m) => Object.keys(m.state.S.picked)), [far.key.slice(2)]);
    assert.equal(await page.textContent('#selbar .selcount'), '1 selected');
    // A click on a texture row at the end still selects it.
    const tex = expected.at(-5);
    await showRow(page, tex.key);
    await page.click(`#list .item[data-key="${tex.key}"]`);
    assert.equal(await sel(page), tex.key);
    await scrollListTo(page, 0);
    await page.click('#selbar .btn:text-is("All")');
    assert.equal(await page.textContent('#selbar .selcount'), `${models.length} selected`);
    await showRow(page, models.at(-1).key);
    assert.equal(await page.$eval(`#list .item[data-key="${models.at(-1).key}"] .pick`, (e) => e.checked), true);
    assert.match(await page.getAttribute(`#list .item[data-key="${models.at(-1).key}"]`, 'class'), /\bpicked\b/);
    await page.click('#bSelMode');
    assert.equal(await page.$$eval('#list .item.picked', (els) => els.length), 0);
  });

  test('a replaced texture redraws its own row; the other rows come from the cache', async () => {
    await scrollListTo(page, 0.6);
    await waitThumbsInView(page);
    const row = (await shownRows(page)).filter((r) => r.key?.startsWith('t:') && r.inView)[1];
    const path = row.key.slice(2);
    // Rows whose pictures are there already must not load them again.
    const drawn = (await shownRows(page)).filter((r) => r.thumb && r.key !== row.key).map((r) => r.key.slice(2));
    assert.ok(drawn.length > 5);
    const before = page.apiCalls.length;
    await inPage(page, async (m, p) => {
      const c = document.createElement('canvas');
      c.width = c.height = 32;
      const ctx = c.getContext('2d');
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(0, 0, 32, 32);
      await m.hooks.setEdit(p, c.toDataURL('image/png'), 'red.png');
    }, path);
    const item = `#list .item[data-key="${row.key}"]`;
    await page.waitForFunction((s) => {
      const c = document.querySelector(s + ' .thumb canvas');
      const px = c?.getContext('2d').getImageData(20, 20, 1, 1).data;
      return px && px[0] === 255 && px[1] === 0 && px[2] === 0;
    }, item);
    assert.equal(await page.getAttribute(item + ' .st', 'title'), 'You changed this');
    await waitThumbsInView(page);
    const fetched = page.apiCalls.slice(before).filter((c) => c.path === '/api/file').map((c) => c.params.get('p'));
    assert.deepEqual(fetched.filter((p) => drawn.includes(p)), [], 'no other row loads its picture again');
    assert.deepEqual((await thumbsMatch(page)).bad, [row.key], 'only the replaced row differs from its file');
    await inPage(page, (m, p) => m.hooks.removeEdit(p), path);
    await page.waitForFunction((s) => !document.querySelector(s + ' .st'), item);
  });

  test('the arrow keys walk the whole list, scrolling as little as needed', async () => {
    await scrollListTo(page, 0);
    const items = expected.filter((r) => r.key);
    await page.click(`#list .item[data-key="${items[3].key}"]`);
    await page.evaluate(() => document.activeElement?.blur()); // keys go to the page, not a field
    for (let i = 0; i < 40; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await sel(page), items[43].key);
    const inView = async (key) => (await shownRows(page)).find((r) => r.key === key)?.inView;
    assert.equal(await inView(items[43].key), true);
    const bottomAligned = await page.$eval(`#list .item[data-key="${items[43].key}"]`, (e) => {
      const l = document.getElementById('list').getBoundingClientRect();
      return Math.abs(e.getBoundingClientRect().bottom - l.bottom) < 8;
    });
    assert.equal(bottomAligned, true, 'scrolled just enough to show the row');
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowUp');
    assert.equal(await sel(page), items[38].key);
    assert.equal(await inView(items[38].key), true);
    // Clamped at the end.
    await showRow(page, items.at(-2).key);
    await page.click(`#list .item[data-key="${items.at(-2).key}"]`);
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await sel(page), items.at(-1).key);
    assert.equal(await inView(items.at(-1).key), true);
    assert.deepEqual(page.errors, []);
  });
});
