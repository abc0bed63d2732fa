// Choosing what the 3D preview shows, with a recording stand-in for the viewer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { update3D, loadModel, previewSig, isMesh, UNAVAILABLE, bindPreview } from '../preview.js';

function recordingViewer() {
  const calls = [];
  return {
    calls,
    show: (scene, olds, news) => calls.push(['show', scene, olds, news]),
    setNewTexture: (slot, url, fallback) => calls.push(['setNewTexture', slot, url, fallback]),
  };
}

function reply(body, status = 200) {
  return {
    ok: status >= 200 && status < 300,
    status,
    statusText: status === 200 ? 'OK' : 'Bad Request',
    json: async () => (typeof body === 'string' ? JSON.parse(body) : body),
  };
}

const QON = { tex: ['a.png', 'b.png', 'c.png'], bones: [{ n: 'body' }], quads: { 0: [], 1: [], 2: [] } };
const GEO = {
  'minecraft:geometry': [{
    description: { texture_width: 64, texture_height: 64 },
    bones: [{ name: 'body', pivot: [0, 0, 0], cubes: [{ origin: [0, 0, 0], size: [2, 2, 2], uv: [0, 0] }] }],
  }],
};

// A tab with one three-slot quad model (slot 1 missing, slot 2's texture not
// in the catalogue), its petrified twin, a geo model and loose textures.
function setup({ files = {}, edits = {} } = {}) {
  const textures = {};
  for (const [path, w, h, kind] of [
    ['assets/m/textures/a.png', 64, 64, 'texture'],
    ['assets/m/textures/a_stone.png', 64, 64, 'texture'],
    ['assets/m/textures/beast.png', 64, 64, 'texture'],
    ['assets/m/textures/skin/hero.png', 64, 64, 'skin'],
    ['assets/m/textures/old.png', 64, 32, 'texture'],
    ['assets/m/textures/big.png', 128, 128, 'texture'],
    ['assets/m/textures/wide.png', 256, 64, 'texture'],
    ['assets/m/textures/hero_slim.png', 64, 64, 'texture'],
    ['assets/m/textures/hero_Slim.png', 64, 64, 'texture'],
    ['assets/m/textures/big_skin.png', 128, 128, 'skin'],
  ]) textures[path] = { path, w, h, kind, name: path.split('/').pop() };
  const models = new Map([
    ['golem', { id: 'golem', path: 'assets/m/qon/golem.json', format: 'qon', stoneId: 'golem_stone',
      slots: [{ index: 0, texture: 'assets/m/textures/a.png' }, { index: 2, texture: 'assets/m/textures/gone.png' }] }],
    ['golem_stone', { id: 'golem_stone', path: 'assets/m/qon/golem_stone.json', format: 'qon',
      slots: [{ index: 0, texture: 'assets/m/textures/a_stone.png' }] }],
    ['beast', { id: 'beast', path: 'assets/m/geo/beast.geo.json', format: 'geo',
      slots: [{ index: 0, texture: 'assets/m/textures/beast.png' }] }],
  ]);
  const byKey = new Map([
    ['m:golem', { key: 'm:golem', type: 'model', model: models.get('golem'), slots: ['assets/m/textures/a.png'] }],
    ['m:beast', { key: 'm:beast', type: 'model', model: 'beast', slots: ['assets/m/textures/beast.png'] }],
  ]);
  for (const path of Object.keys(textures)) {
    byKey.set(`t:${path}`, { key: `t:${path}`, type: 'tex', tex: textures[path], slots: [path] });
  }
  const viewer = recordingViewer();
  const S = {
    cat: { textures }, models, byKey, sel: 'm:golem', stone3d: false, modelJson: new Map(), v3sig: null, viewer,
  };
  const fetched = [];
  const empty = { style: { display: '' }, textContent: 'Select a skin to preview it in 3D' };
  const deps = {
    S,
    empty,
    fileURL: (p) => `/api/file?p=${encodeURIComponent(p)}&t=tok&tab=t1`,
    effective: () => ({ out: edits, origin: {} }),
    fetch: async (url) => {
      const p = decodeURIComponent(new URL(url, 'http://x').searchParams.get('p'));
      fetched.push(p);
      const f = files[p];
      if (f instanceof Error) throw f;
      if (f === undefined) return reply({ error: `unknown entry "${p}"` }, 400);
      return typeof f === 'function' ? f() : reply(f);
    },
  };
  return { S, deps, viewer, fetched, empty };
}

const fileOf = (p) => `/api/file?p=${encodeURIComponent(p)}&t=tok&tab=t1`;

test('a quad model is shown with one URL pair per entry of its tex list', async () => {
  const edits = { 'assets/m/textures/a.png': 'data:image/png;base64,AAAA' };
  const { S, deps, viewer, empty } = setup({ files: { 'assets/m/qon/golem.json': QON }, edits });
  await update3D(deps, true);
  assert.equal(empty.style.display, 'none');
  assert.equal(viewer.calls.length, 1);
  const [what, scene, olds, news] = viewer.calls[0];
  assert.equal(what, 'show');
  assert.equal(scene.type, 'qon');
  assert.equal(scene.key, 'golem');
  assert.deepEqual(scene.doc, QON);
  assert.deepEqual(olds, [fileOf('assets/m/textures/a.png'), null, null]);
  assert.deepEqual(news, ['data:image/png;base64,AAAA', null, null]);
  assert.equal(S.v3sig, `golem|${'data:image/png;base64,AAAA'.length}data:image/png;base64,AAAA,-,-`);
  // Which texture each slot of the scene draws (the Paint panel finds its slots by it).
  assert.deepEqual(S.v3slots, ['assets/m/textures/a.png', null, null]);
});

test('after an edit only the new textures are swapped; a refit or another subject shows afresh', async () => {
  const edits = {};
  const { S, deps, viewer } = setup({ files: { 'assets/m/qon/golem.json': QON }, edits });
  await update3D(deps, true);
  edits['assets/m/textures/a.png'] = 'data:image/png;base64,BBBB';
  await update3D(deps, false);
  assert.deepEqual(viewer.calls[1],
    ['setNewTexture', 0, 'data:image/png;base64,BBBB', fileOf('assets/m/textures/a.png')]);
  assert.deepEqual(viewer.calls.slice(2).map((c) => c.slice(0, 2)), [['setNewTexture', 1], ['setNewTexture', 2]]);
  assert.equal(viewer.calls.length, 4);

  await update3D(deps, true);
  assert.equal(viewer.calls.length, 5);
  assert.equal(viewer.calls[4][0], 'show');

  // A cleared signature (tab switch) or another key also shows afresh.
  S.v3sig = null;
  await update3D(deps, false);
  assert.equal(viewer.calls[5][0], 'show');
  S.sel = 't:assets/m/textures/big.png';
  await update3D(deps, false);
  assert.equal(viewer.calls[6][0], 'show');
  assert.equal(S.v3sig, 'fl:assets/m/textures/big.png|-');
  assert.deepEqual(S.v3slots, ['assets/m/textures/big.png']);
});

test('a key that merely begins like the shown one is another subject', async () => {
  const { S, deps, viewer } = setup();
  S.sel = 't:assets/m/textures/hero_slim.png';
  S.v3sig = 'pl:assets/m/textures/hero_slim.png.bak|-';
  await update3D(deps, false);
  assert.equal(viewer.calls[0][0], 'show');
});

test('the signature keeps only the length and tail of each data URL', () => {
  const long = `data:image/png;base64,${'A'.repeat(5000)}xyz`;
  assert.equal(previewSig('k', [long, null]), `k|${long.length}${long.slice(-40)},-`);
  assert.equal(previewSig('k', []), 'k|');
});

test('loose textures go on the player figure or on a flat plane', async () => {
  const cases = [
    ['assets/m/textures/skin/hero.png', { type: 'player', width: 64, height: 64, slim: false }],
    ['assets/m/textures/big_skin.png', { type: 'player', width: 128, height: 128, slim: false }],
    ['assets/m/textures/old.png', { type: 'player', width: 64, height: 32, slim: false }],
    ['assets/m/textures/hero_slim.png', { type: 'player', width: 64, height: 64, slim: true }],
    ['assets/m/textures/hero_Slim.png', { type: 'player', width: 64, height: 64, slim: false }],
    ['assets/m/textures/big.png', { type: 'flat', width: 128, height: 128 }],
    ['assets/m/textures/wide.png', { type: 'flat', width: 256, height: 64 }],
  ];
  for (const [path, expected] of cases) {
    const { S, deps, viewer, fetched } = setup({ edits: { [path]: 'data:image/png;base64,CCCC' } });
    S.sel = `t:${path}`;
    await update3D(deps, true);
    const [, scene, olds, news] = viewer.calls[0];
    const prefix = expected.type === 'player' ? 'pl:' : 'fl:';
    assert.deepEqual(scene, { ...expected, key: prefix + path }, path);
    assert.deepEqual(olds, [fileOf(path)]);
    assert.deepEqual(news, ['data:image/png;base64,CCCC']);
    assert.deepEqual(fetched, [], 'no model document is needed');
  }
});

test('the petrified-twin view shows the twin model', async () => {
  const { S, deps, viewer, fetched } = setup({
    files: { 'assets/m/qon/golem.json': QON, 'assets/m/qon/golem_stone.json': { tex: ['s.png'], quads: {} } },
  });
  S.stone3d = true;
  await update3D(deps, true);
  const [, scene, olds] = viewer.calls[0];
  assert.equal(scene.key, 'golem_stone');
  assert.deepEqual(olds, [fileOf('assets/m/textures/a_stone.png')]);
  assert.deepEqual(fetched, ['assets/m/qon/golem_stone.json']);
  S.stone3d = false;
  await update3D(deps, true);
  assert.equal(viewer.calls[1][1].key, 'golem');
});

test('geo models are converted with the file name of their first texture', async () => {
  const { S, deps, viewer } = setup({ files: { 'assets/m/geo/beast.geo.json': GEO } });
  S.sel = 'm:beast';
  await update3D(deps, true);
  const [, scene, olds] = viewer.calls[0];
  assert.equal(scene.key, 'beast');
  assert.equal(scene.doc.geo, true);
  assert.deepEqual(scene.doc.tex, ['beast.png']);
  assert.equal(scene.doc.quads[0].length, 6 * 24);
  assert.deepEqual(olds, [fileOf('assets/m/textures/beast.png')]);
});

test('a model document is fetched once per path, and a failure stays failed', async () => {
  let calls = 0;
  const { S, deps } = setup({
    files: {
      'assets/m/qon/golem.json': () => {
        calls++;
        return reply(QON);
      },
    },
  });
  const model = S.models.get('golem');
  const [a, b] = await Promise.all([loadModel(deps, model), loadModel(deps, model)]);
  assert.equal(a, b);
  assert.equal(calls, 1);
  await loadModel(deps, model);
  assert.equal(calls, 1);

  const beast = S.models.get('beast');
  await assert.rejects(loadModel(deps, beast), { message: 'unknown entry "assets/m/geo/beast.geo.json"' });
  await assert.rejects(loadModel(deps, beast));
  assert.equal([...S.modelJson.keys()].length, 2);

  // Plain records work as caches too.
  const plain = setup({ files: { 'assets/m/qon/golem.json': QON } });
  plain.S.modelJson = {};
  await bindPreview(plain.deps).loadModel(model);
  assert.ok(plain.S.modelJson['assets/m/qon/golem.json'] instanceof Promise);
});

test('the models of one geometry file each draw their own geometry', async () => {
  const doc = {
    'minecraft:geometry': [
      { description: { identifier: 'geometry.bird' }, bones: [{ name: 'a', cubes: [{ size: [1, 1, 1], uv: [0, 0] }] }] },
      {
        description: { identifier: 'geometry.parrot' },
        bones: [{ name: 'b', cubes: [{ size: [1, 1, 1], uv: [0, 0] }, { size: [1, 1, 1], uv: [0, 0] }] }],
      },
    ],
  };
  let calls = 0;
  const { deps } = setup({
    files: {
      'assets/m/geo/bird.geo.json': () => {
        calls++;
        return reply(doc);
      },
    },
  });
  const slots = [{ index: 0, texture: 'assets/m/textures/beast.png' }];
  const bird = { id: 'bird', path: 'assets/m/geo/bird.geo.json', format: 'geo', slots };
  const parrot = { ...bird, id: 'parrot', geometry: 'geometry.parrot' };
  const [a, b] = await Promise.all([loadModel(deps, bird), loadModel(deps, parrot)]);
  assert.equal(a.quads[0].length, 6 * 24);
  assert.deepEqual(a.bones.map((x) => x.n), ['a']);
  assert.equal(b.quads[0].length, 12 * 24);
  assert.deepEqual(b.bones.map((x) => x.n), ['b']);
  assert.equal(calls, 2);
  assert.equal(await loadModel(deps, parrot), b);
});

test('a model that cannot be loaded shows why and leaves the scene alone', async () => {
  const cases = [
    [{}, 'unknown entry "assets/m/qon/golem.json"'],
    [{ 'assets/m/qon/golem.json': new TypeError('Failed to fetch') }, 'Failed to fetch'],
    [{ 'assets/m/qon/golem.json': () => reply('{"tex": [') }, null],
  ];
  for (const [files, message] of cases) {
    const { deps, viewer, empty, S } = setup({ files });
    S.v3sig = 'golem|-';
    await update3D(deps, true);
    assert.equal(viewer.calls.length, 0);
    assert.equal(empty.style.display, '');
    assert.ok(empty.textContent.startsWith(UNAVAILABLE), empty.textContent);
    if (message) assert.equal(empty.textContent, UNAVAILABLE + message);
    assert.equal(S.v3sig, 'golem|-');
  }
});

test('a slow load gives way to a newer selection', async () => {
  let release;
  const gate = new Promise((ok) => (release = ok));
  const slowReply = async () => {
    await gate;
    return reply(QON);
  };
  const { S, deps, viewer } = setup({ files: { 'assets/m/qon/golem.json': slowReply } });
  const slow = update3D(deps, true);
  S.sel = 't:assets/m/textures/big.png';
  await update3D(deps, true);
  release();
  await slow;
  assert.equal(viewer.calls.length, 1);
  assert.equal(viewer.calls[0][1].key, 'fl:assets/m/textures/big.png');
});

test('nothing happens without a subject or a viewer', async () => {
  const { S, deps, viewer, empty, fetched } = setup();
  S.sel = null;
  await update3D(deps, true);
  S.sel = 'm:nothing';
  await update3D(deps, true);
  assert.equal(viewer.calls.length, 0);
  assert.equal(empty.style.display, '');
  S.sel = 'm:golem';
  S.viewer = null;
  await update3D(deps, true);
  assert.deepEqual(fetched, []);
});

test('isMesh', () => {
  assert.equal(isMesh({ format: 'qon' }), true);
  assert.equal(isMesh({ format: 'geo' }), true);
  assert.equal(isMesh({ format: 'bbmodel' }), false);
  assert.equal(isMesh(null), false);
});

// A tab with block and item models, resolved by a stand-in engine.
function blockSetup(resolved, untinted = false) {
  const textures = {};
  for (const [path, w, h, extra] of [
    ['assets/m/textures/block/stove_side.png', 16, 16, {}],
    ['assets/m/textures/block/stove_top_on.png', 16, 64, { animation: { frameWidth: 16, frameHeight: 16 } }],
    ['assets/m/textures/item/knife.png', 2, 2, {}],
  ]) textures[path] = { path, w, h, kind: 'texture', name: path.split('/').pop(), ...extra };
  const models = new Map([
    ['m:block/stove', { id: 'm:block/stove', format: 'block', slots: [] }],
    ['m:item/knife', { id: 'm:item/knife', format: 'item', slots: [] }],
  ]);
  const byKey = new Map([...models.keys()].map((id) => [id, { key: id, type: 'model', model: id, slots: [] }]));
  const asked = [];
  const viewer = recordingViewer();
  const S = { cat: { textures }, models, byKey, modelJson: new Map(), viewer, untinted };
  const deps = {
    S,
    fileURL: (p) => `/api/file?p=${p}`,
    modelURL: (id) => `/api/blockmodel?id=${id}`,
    fetch: async (url) => {
      asked.push(url);
      const id = decodeURIComponent(url.split('id=')[1] ?? '');
      return resolved[id] ? reply(resolved[id]) : reply({ error: 'no such model' }, 400);
    },
    pixels: async () => ({ width: 2, height: 2, data: new Uint8ClampedArray([0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]) }),
    effective: () => ({ out: {} }),
  };
  return { S, deps, viewer, asked };
}

const STOVE = {
  kind: 'elements',
  elements: [{
    from: [0, 0, 0], to: [16, 16, 16],
    faces: {
      up: { texture: 'm:block/stove_top_on', uv: [0, 0, 16, 16], tintindex: 0 },
      north: { texture: 'm:block/stove_side', uv: [0, 0, 16, 16] },
      south: { texture: 'm:block/not_in_this_mod', uv: [0, 0, 16, 16] },
    },
  }],
};

test('block models: fetched resolved by id, slots by texture path, one frame of an animation, tints as set', async () => {
  const { S, deps, viewer, asked } = blockSetup({ 'm:block/stove': STOVE });
  assert.ok(isMesh(S.models.get('m:block/stove')));
  S.sel = 'm:block/stove';
  await update3D(deps, true);
  assert.deepEqual(asked, ['/api/blockmodel?id=m:block/stove']);
  const [, scene, olds] = viewer.calls[0];
  assert.equal(scene.type, 'qon');
  assert.equal(scene.tint, '#91bd59');
  assert.deepEqual(scene.doc.tex, [
    'assets/m/textures/block/stove_top_on.png', 'assets/m/textures/block/stove_side.png', 'assets/m/textures/block/not_in_this_mod.png',
  ]);
  assert.deepEqual(olds, ['/api/file?p=assets/m/textures/block/stove_top_on.png', '/api/file?p=assets/m/textures/block/stove_side.png', null]);
  const topUvs = scene.doc.quads[0].filter((_, i) => i % 24 === 5);
  assert.ok(topUvs.every((v) => v <= 0.25), 'the top shows the first of four frames');

  const off = blockSetup({ 'm:block/stove': STOVE }, true);
  off.S.sel = 'm:block/stove';
  await update3D(off.deps, true);
  assert.equal(off.viewer.calls[0][1].tint, null);
  assert.notEqual(off.viewer.calls[0][1].key, scene.key, 'tints on and off are different scenes');
});

test('item models: the sprite from its pixels; models drawn by code or unknown say why', async () => {
  const { S, deps, viewer } = blockSetup({
    'm:item/knife': { kind: 'generated', layers: ['m:item/knife'] },
    'm:block/stove': { kind: 'entity', elements: [], layers: [] },
  });
  S.sel = 'm:item/knife';
  await update3D(deps, true);
  const doc = viewer.calls[0][1].doc;
  assert.equal(doc.quads[0].length / 24, 2 + 4, 'the plate and the one opaque pixel\'s sides');
  S.sel = 'm:block/stove';
  const shown = [];
  await update3D({ ...deps, setEmpty: (t) => shown.push(t) }, true);
  assert.equal(shown.at(-1), UNAVAILABLE + "this model is drawn by the mod's code");
});

test('an item sprite replaced: the new side gets a plate of its own, its sides along the new picture\'s opaque pixels', async () => {
  const { S, deps, viewer } = blockSetup({ 'm:item/knife': { kind: 'generated', layers: ['m:item/knife'] } });
  const path = 'assets/m/textures/item/knife.png';
  S.cat.textures[path] = { path, w: 2, h: 2, kind: 'texture', name: 'knife.png' };
  const full = { width: 2, height: 2, data: new Uint8ClampedArray(16).fill(255) };
  const edited = { ...deps, effective: () => ({ out: { [path]: 'data:image/png;base64,FULL' } }), newPixels: async () => full };
  S.sel = 'm:item/knife';
  await update3D(edited, true);
  const scene = viewer.calls.at(-1)[1];
  assert.equal(scene.doc.quads[0].length / 24, 2 + 4, 'the old side: one opaque pixel');
  assert.equal(scene.newDoc.quads[0].length / 24, 2 + 8, 'the new side: a 2x2 square\'s outline');
  // Nothing replaced: one plate for both sides.
  S.modelJson = new Map();
  await update3D(deps, true);
  assert.equal(viewer.calls.at(-1)[1].newDoc, undefined);
});

test('a texture no model paints is shown on the model offered or chosen for it, in place of a texture of its size', async () => {
  const { shownOn, modelsToShowOn } = await import('../preview.js');
  const { S, deps, viewer } = setup({ files: { 'assets/m/qon/golem.json': QON } });
  const crate = { path: 'assets/m/textures/crate_red.png', w: 64, h: 64, kind: 'texture', name: 'crate_red.png', previewOn: ['golem'] };
  S.cat.textures[crate.path] = crate;
  S.byKey.set('t:crate', { key: 't:crate', type: 'tex', tex: crate, slots: [crate.path] });
  S.shownOn = new Map();
  assert.equal(shownOn(S, crate.path, crate)?.id, 'golem');
  assert.deepEqual(modelsToShowOn(S, crate).map((m) => m.id).slice(0, 2), ['golem', 'golem_stone']);
  S.sel = 't:crate';
  await update3D(deps, true);
  const [, scene, olds] = viewer.calls.at(-1);
  assert.equal(scene.type, 'qon');
  assert.equal(olds[0], deps.fileURL(crate.path), 'the golem wears the loose texture');
  // Chosen none: the flat picture again.
  S.shownOn.set(crate.path, '');
  assert.equal(shownOn(S, crate.path, crate), null);
  await update3D(deps, true);
  assert.notEqual(viewer.calls.at(-1)[1].type, 'qon');
});

test('a glow layer goes over its base on both sides, the new side with its replacement; none when turned off', async () => {
  const { S, deps, viewer } = setup({ files: { 'assets/m/qon/golem.json': QON } });
  S.cat.textures['assets/m/textures/a.png'].glow = 'assets/m/textures/a_glow.png';
  S.cat.textures['assets/m/textures/a_glow.png'] = { path: 'assets/m/textures/a_glow.png', w: 64, h: 64, kind: 'texture', name: 'a_glow.png' };
  S.sel = 'm:golem';
  await update3D({ ...deps, effective: () => ({ out: { 'assets/m/textures/a_glow.png': 'data:image/png;base64,NEWGLOW' } }) }, true);
  const scene = viewer.calls.at(-1)[1];
  assert.deepEqual(scene.glow[0], { old: deps.fileURL('assets/m/textures/a_glow.png'), new: 'data:image/png;base64,NEWGLOW' });
  assert.equal(scene.glow[1], null);
  S.glowOff = true;
  await update3D(deps, true);
  assert.equal(viewer.calls.at(-1)[1].glow, undefined);
});
