import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  SLIDERS, TOLERANCE, isNeutral, neutralValues, valueText, clampValue, pickedTextures, whereChoices, whereOf, targetsOf,
  toleranceDistance, swappedToast, recolouredToast, frameGate,
} from '../recolourrules.js';
import { dict } from '../state.js';

const slider = (key) => SLIDERS.find((s) => s.key === key);

test('sliders: texts, clamping and the neutral settings', () => {
  const cases = [
    ['hue', 30, '+30°'], ['hue', -45, '−45°'], ['hue', 0, '0°'], ['saturation', 12.4, '+12%'], ['strength', 40, '40%'],
  ];
  for (const [key, v, want] of cases) assert.equal(valueText(slider(key), v), want, `${key} ${v}`);
  assert.equal(valueText(TOLERANCE, 10), '10%');
  const clamps = [['hue', 500, 180], ['hue', -181, -180], ['strength', -3, 0], ['contrast', 'x', 0], ['lightness', '7.6', 8]];
  for (const [key, v, want] of clamps) assert.equal(clampValue(slider(key), v), want, `${key} ${v}`);
  assert.ok(isNeutral(neutralValues()));
  assert.ok(isNeutral({ ...neutralValues(), tint: '#ff0000' }), 'a tint colour without strength changes nothing');
  for (const s of SLIDERS) assert.ok(!isNeutral({ ...neutralValues(), [s.key]: s.min < 0 ? -1 : 1 }), s.key);
});

test('where a change applies: choices, fallback and targets', () => {
  const cases = [
    // [input, enabled keys]
    [{ hasParts: false, ticked: 0, picked: 0 }, ['texture']],
    [{ hasParts: true, ticked: 0, picked: 0 }, ['texture']],
    [{ hasParts: true, ticked: 2, picked: 0 }, ['texture', 'parts']],
    [{ hasParts: false, ticked: 3, picked: 0 }, ['texture']],
    [{ hasParts: true, ticked: 1, picked: 4 }, ['texture', 'parts', 'picked']],
  ];
  for (const [input, enabled] of cases) {
    const choices = whereChoices(input);
    assert.deepEqual(choices.filter((c) => !c.disabled).map((c) => c.key), enabled, JSON.stringify(input));
    for (const key of ['texture', 'parts', 'picked']) assert.equal(whereOf(key, choices), enabled.includes(key) ? key : 'texture');
  }
  assert.deepEqual(whereChoices({ hasParts: true, ticked: 2, picked: 3 }).map((c) => c.label),
    ['Whole texture', 'Ticked parts (2)', 'Selected textures (3)']);
  assert.equal(whereOf('bogus', whereChoices({ hasParts: true, ticked: 1, picked: 1 })), 'texture');
  assert.deepEqual(targetsOf('picked', 'a.png', ['b.png', 'c.png']), ['b.png', 'c.png']);
  assert.deepEqual(targetsOf('parts', 'a.png', ['b.png']), ['a.png']);
  assert.deepEqual(targetsOf('texture', 'a.png', ['b.png']), ['a.png']);
});

test('selected textures: every slot of each picked model once, only textures the catalogue has', () => {
  const models = dict();
  models.zombie = { slots: [{ texture: 'z.png' }, { texture: 'eyes.png' }] };
  models.husk = { slots: [{ texture: 'h.png' }, { texture: 'eyes.png' }, { texture: 'gone.png' }] };
  models.constructor = { slots: [{ texture: 'x.png' }] };
  const textures = { 'z.png': {}, 'eyes.png': {}, 'h.png': {}, 'x.png': {} };
  const picked = dict();
  picked.husk = true;
  picked.zombie = true;
  picked.missing = true;
  assert.deepEqual(pickedTextures(picked, models, textures), ['h.png', 'eyes.png', 'z.png']);
  assert.deepEqual(pickedTextures(dict(), models, textures), []);
  assert.deepEqual(pickedTextures(null, models, textures), []);
});

test('palette texts and the tolerance as a distance', () => {
  assert.deepEqual([0, 50, 100, 150, -5, 'x'].map(toleranceDistance), [0, 80, 160, 160, 0, 0]);
  assert.deepEqual(swappedToast(0, 1).kind, 'warn');
  assert.deepEqual(swappedToast(1, 1), { text: 'Swapped 1 pixel', kind: 'ok' });
  assert.deepEqual(swappedToast(12, 2), { text: 'Swapped 12 pixels across 2 textures', kind: 'ok' });
  assert.equal(recolouredToast(1), 'Recoloured');
  assert.equal(recolouredToast(3), 'Recoloured 3 textures as one step');
});

test('frame gate: many moves within one frame draw once, with the latest values', () => {
  const frames = [];
  const gate = frameGate((fn) => frames.push(fn));
  const drawn = [];
  for (const v of [1, 2, 3]) gate.push(() => drawn.push(v));
  assert.equal(frames.length, 1, 'one frame asked for');
  assert.ok(gate.waiting);
  frames.shift()();
  assert.deepEqual(drawn, [3]);
  assert.ok(!gate.waiting);

  gate.push(() => drawn.push(4));
  gate.cancel();
  assert.equal(frames.length, 1);
  frames.shift()();
  assert.deepEqual(drawn, [3], 'a cancelled draw never runs');

  gate.push(() => drawn.push(5));
  frames.shift()();
  assert.deepEqual(drawn, [3, 5], 'a new frame is asked for after the last one ran');
});
