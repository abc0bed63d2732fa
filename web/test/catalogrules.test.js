import { test } from 'node:test';
import assert from 'node:assert/strict';

import { PIECE, catalogMessages, CatalogAssembler, runSliced, runNow, eachSteps, intakeSteps, nextTurn } from '../catalogrules.js';
import { buildSubjects, normalizeCatalog, UNEXPECTED_REPLY } from '../state.js';

// A catalogue of n textures, a model on every tenth, and a few odd keys.
function bigCatalog(n) {
  const textures = {};
  const models = [];
  for (let i = 0; i < n; i++) {
    const path = `assets/m/textures/t${i}.png`;
    textures[path] = { path, name: `t${i}.png`, w: 16, h: 16, kind: i % 7 ? 'texture' : 'skin', copies: i % 13 ? [] : ['x/' + i] };
    if (i % 10 === 0) {
      models.push({ id: 'm' + i, display: 'M ' + i, category: i % 20 ? 'prop' : 'character', format: 'qon',
        slots: [{ index: 0, texture: path, quads: i % 30 ? 6 : 0 }] });
    }
  }
  textures['7'] = { path: '7', name: 'seven.png' }; // integer-like keys come first, as in any parse
  return { fileName: 'big.jar', tab: 't1', entries: n, textures, models, warning: 'w' };
}

// The messages as the worker posts them (a structured copy each) and put together again.
function roundTrip(ok, statusText, body, size, inner) {
  const asm = new CatalogAssembler();
  const sent = [];
  let out = null;
  for (const m of catalogMessages(ok, statusText, body, size, inner)) {
    sent.push(m);
    out = asm.take(structuredClone(m));
    if (out) break;
  }
  return { out, sent };
}

test('a catalogue handed over in pieces is the catalogue parsed at once, field order and odd keys kept', () => {
  const cases = [
    ['big', JSON.stringify(bigCatalog(2345))],
    ['empty', JSON.stringify({ fileName: 'e.jar', textures: {}, models: [] })],
    ['no textures or models', JSON.stringify({ fileName: 'bare.zip', kind: 'pack' })],
    ['lists of the wrong kind', JSON.stringify({ textures: [1], models: { a: 1 }, n: 1 })],
    ['a texture named __proto__', '{"textures":{"__proto__":{"name":"p.png"},"a.png":{"name":"a.png"}},"models":[]}'],
  ];
  for (const [what, body] of cases) {
    const { out, sent } = roundTrip(true, 'OK', body, 100);
    const whole = JSON.parse(body);
    assert.deepEqual(out, { cat: whole }, what);
    assert.deepEqual(Object.keys(out.cat), Object.keys(whole), what + ': field order');
    if (whole.textures) assert.deepEqual(Object.keys(out.cat.textures), Object.keys(whole.textures), what + ': texture order');
    // Every piece is bounded.
    for (const m of sent) assert.ok((m.textures?.length ?? 0) <= 100 && (m.models?.length ?? 0) <= 100, what);
  }
  assert.equal(roundTrip(true, 'OK', JSON.stringify(bigCatalog(2345))).sent.length, 2 + Math.ceil(2346 / PIECE) + Math.ceil(235 / PIECE));
  const odd = roundTrip(true, 'OK', cases.find(([what]) => what.includes('__proto__'))[1]).out.cat.textures;
  assert.equal(Object.getPrototypeOf(odd), Object.prototype);
  assert.deepEqual(Object.keys(odd), ['__proto__', 'a.png']);
});

test('a catalogue inside a reply ("catalog" of the info reply) comes in pieces, the reply around it whole', () => {
  const cases = [
    ['a big catalogue', { version: '1.0', config: { volume: 0.5 }, catalog: bigCatalog(700), native: true }, true],
    ['no catalogue', { version: '1.0', config: {}, native: false }, false],
    ['a null catalogue', { version: '1.0', catalog: null }, false],
    ['a catalogue that is a list', { version: '1.0', catalog: [1] }, false],
  ];
  for (const [what, reply, pieced] of cases) {
    const body = JSON.stringify(reply);
    const { out, sent } = roundTrip(true, 'OK', body, 100, 'catalog');
    assert.deepEqual(out, { cat: JSON.parse(body) }, what);
    assert.deepEqual(Object.keys(out.cat), Object.keys(reply), what + ': field order');
    if (pieced) {
      assert.ok(sent.length > 10, what + ': in pieces');
      assert.equal(sent[0].outer.catalog, null, what + ': the reply comes first without its catalogue');
      for (const m of sent) assert.ok((m.textures?.length ?? 0) <= 100 && (m.models?.length ?? 0) <= 100, what);
    } else {
      assert.equal(sent.length, 1, what + ': handed over whole');
    }
  }
  assert.deepEqual(roundTrip(false, 'Forbidden', '{"error":"bad token"}', 100, 'catalog').out, { error: 'bad token' });
});

test('failed and odd replies come through as one message, as the page reads any reply', () => {
  const cases = [
    [false, 'Bad Request', '{"error":"not a mod jar"}', { error: 'not a mod jar' }],
    [true, 'OK', '{"error":"boom"}', { error: 'boom' }],
    [true, 'OK', '<html>', { error: UNEXPECTED_REPLY }],
    [false, 'Forbidden', '{}', { error: 'Forbidden' }],
    [true, 'OK', '{"cancelled":true}', { cat: { cancelled: true } }],
    [true, 'OK', 'null', { cat: null }],
    [true, 'OK', '[1,2]', { cat: [1, 2] }],
  ];
  for (const [ok, statusText, body, want] of cases) {
    const { out, sent } = roundTrip(ok, statusText, body);
    assert.deepEqual(out, want, body);
    if (!('cat' in want) || !want.cat || Array.isArray(want.cat)) assert.equal(sent.length, 1, body);
  }
});

test('sliced work pauses when its time is up and gives the same result as running it at once', async () => {
  let clock = 0;
  const pauses = [];
  const steps = () => eachSteps(Array.from({ length: 1000 }, (_, i) => i), () => { clock += 1; });
  const r = await runSliced((function* () { yield* steps(); return 'done'; })(), {
    ms: 100, now: () => clock, pause: async () => { pauses.push(clock); },
  });
  assert.equal(r, 'done');
  assert.ok(pauses.length >= 6 && pauses.length <= 10, `${pauses.length} pauses`);
  for (let i = 1; i < pauses.length; i++) assert.ok(pauses[i] - pauses[i - 1] <= 100 + 64, 'no slice runs long past its time');
  assert.equal(runNow((function* () { yield* steps(); return 7; })()), 7);
  await nextTurn(); // the real pause resolves in Node too
});

test('the intake gives what loadCatalog needs: models by id, the subjects of buildSubjects, subjects by key', async () => {
  const cat = JSON.parse(JSON.stringify(bigCatalog(3000)));
  const prepared = [];
  const made = await runSliced(intakeSteps(cat, (s) => prepared.push(s.key)), { ms: 0.5 });
  const want = buildSubjects(normalizeCatalog(JSON.parse(JSON.stringify(bigCatalog(3000)))));
  assert.deepEqual(made.subjects, want);
  assert.equal(made.byKey['m:m10'].model, made.cat.models[1], 'subjects hold the catalogue\'s own model objects');
  assert.deepEqual(Object.keys(made.byKey), want.map((s) => s.key));
  assert.equal(made.byKey[want.at(-1).key], made.subjects.at(-1));
  assert.deepEqual(prepared, want.map((s) => s.key));
  assert.equal(made.models.m20, made.cat.models[2]);
  assert.equal(Object.getPrototypeOf(made.models), null);
  // A catalogue without lists is normalised first.
  const bare = runNow(intakeSteps({ fileName: 'x' }));
  assert.deepEqual([bare.cat.models, bare.cat.textures, bare.subjects], [[], {}, []]);
});

test('variant textures are listed under the model they are shown on, in its category; the rest stay loose', () => {
  const tex = (path, extra = {}) => ({ path, name: path.split('/').pop(), w: 16, h: 16, folder: 'entity', models: null, ...extra });
  const cat = {
    textures: {
      'assets/m/textures/entity/bear.png': tex('assets/m/textures/entity/bear.png', { models: ['bear'] }),
      'assets/m/textures/entity/bear_sleep.png': tex('assets/m/textures/entity/bear_sleep.png', { previewOn: ['bear'] }),
      'assets/m/textures/entity/fox.png': tex('assets/m/textures/entity/fox.png', { models: ['fox'] }),
      'assets/m/textures/entity/ghost.png': tex('assets/m/textures/entity/ghost.png', { previewOn: ['not_listed'] }),
      'assets/m/textures/misc/sky.png': tex('assets/m/textures/misc/sky.png'),
    },
    models: [
      { id: 'bear', display: 'Bear', category: 'creature', format: 'qon', slots: [{ index: 0, texture: 'assets/m/textures/entity/bear.png', quads: 6 }] },
      { id: 'fox', display: 'Fox', category: 'creature', format: 'qon', slots: [{ index: 0, texture: 'assets/m/textures/entity/fox.png', quads: 6 }] },
    ],
  };
  const subjects = buildSubjects(cat);
  assert.deepEqual(subjects.map((s) => [s.key, s.cat, s.variantOf ?? null]), [
    ['m:bear', 'creature', null],
    ['t:assets/m/textures/entity/bear_sleep.png', 'creature', 'bear'],
    ['m:fox', 'creature', null],
    ['t:assets/m/textures/entity/ghost.png', 'other', null],
    ['t:assets/m/textures/misc/sky.png', 'other', null],
  ]);
});
