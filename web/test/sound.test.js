import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  masterLevel, normVolume, tonePlan, noisePlan, soundPlan, SOUND_NAMES, createSoundPlayer,
  sfx, setVolume, unlock,
} from '../sound.js';

const near = (a, b) => Math.abs(a - b) < 1e-9;

// One plan as the row of the sound table: tones [wave, f, f2, offset, duration,
// peak gain]; noise ['noise', duration, gain, filter frequency, Q, type, offset].
function row(p) {
  const fade = p.gain[p.gain.length - 1];
  const r = (v) => Math.round(v * 1e6) / 1e6;
  if (p.source === 'noise') {
    return ['noise', r(fade[2] - p.start), p.gain[0][1], p.filter.freq, p.filter.q, p.filter.type, r(p.start)];
  }
  return [p.wave, r(p.freq[0][1]), p.freq[1] ? r(p.freq[1][1]) : null, r(p.start), r(fade[2] - p.start), p.gain[1][1]];
}

test('master gain follows volume and mute', () => {
  const cases = [
    [0.6, false, 0.54], [1, false, 0.9], [0, false, 0], [0.6, true, 0], [0, true, 0],
    [2, false, 0.9], [-1, false, 0], ['0.5', false, 0.45], [NaN, false, 0.54], [undefined, false, 0.54],
  ];
  for (const [v, m, want] of cases) assert.ok(near(masterLevel(v, m), want), `${v}, ${m}`);
  assert.equal(normVolume(null), 0.6);
});

test('tone and noise defaults and envelopes', () => {
  const t = tonePlan({}, 10);
  assert.equal(t.wave, 'sine');
  assert.deepEqual(t.freq, [['setValueAtTime', 440, 10]]);
  assert.equal(t.gain[0][0], 'setValueAtTime');
  assert.equal(t.gain[0][1], 0);
  assert.deepEqual(t.gain[1].slice(0, 2), ['linearRampToValueAtTime', 0.3]);
  assert.ok(near(t.gain[1][2], 10.004));
  assert.deepEqual(t.gain[2].slice(0, 2), ['exponentialRampToValueAtTime', 0.0001]);
  assert.ok(near(t.gain[2][2], 10.12));
  assert.ok(near(t.stop, 10.14));

  const swept = tonePlan({ f: 200, f2: 400, t: 0.5, dur: 0.1 }, 1);
  assert.deepEqual(swept.freq[1].slice(0, 2), ['exponentialRampToValueAtTime', 400]);
  assert.ok(near(swept.freq[1][2], 1.6));

  const n = noisePlan({}, 2);
  assert.deepEqual(n.filter, { type: 'bandpass', freq: 2000, q: 1 });
  assert.ok(near(n.seconds, 0.07));
  assert.deepEqual(n.gain[0], ['setValueAtTime', 0.3, 2]);
  assert.ok(near(n.gain[1][2], 2.05));
  assert.ok(near(n.stop, 2.07));
});

test('the eleven sounds and their parameters', () => {
  const fixed = () => 0.5; // orb base 1550 Hz
  const want = {
    click: [['noise', 0.035, 0.5, 2600, 0.9, 'bandpass', 0], ['square', 190, 120, 0, 0.05, 0.07]],
    hover: [['sine', 1800, null, 0, 0.025, 0.025]],
    tab: [['noise', 0.05, 0.18, 1200, 0.6, 'bandpass', 0], ['triangle', 600, 900, 0, 0.06, 0.05]],
    pop: [['sine', 520, 1250, 0, 0.09, 0.22], ['sine', 1040, 2100, 0.01, 0.06, 0.06]],
    orb: [['sine', 1550, null, 0, 0.22, 0.12], ['sine', 2325, null, 0.05, 0.2, 0.07]],
    levelup: [523, 659, 784, 1047].flatMap((f, i) => [
      ['square', f, null, 0.08 * i, 0.2, 0.06], ['sine', 2 * f, null, 0.08 * i, 0.25, 0.05],
    ]),
    open: [
      ['noise', 0.16, 0.35, 320, 0.7, 'lowpass', 0], ['triangle', 140, 90, 0, 0.16, 0.18],
      ['sawtooth', 420, 260, 0.05, 0.18, 0.025],
    ],
    stone: [['noise', 0.12, 0.45, 900, 0.5, 'bandpass', 0], ['noise', 0.1, 0.25, 400, 0.5, 'bandpass', 0.04]],
    undo: [['triangle', 900, 500, 0, 0.09, 0.09]],
    whoosh: [['noise', 0.22, 0.12, 700, 0.4, 'bandpass', 0]],
  };
  assert.deepEqual([...SOUND_NAMES].sort(), [...Object.keys(want), 'error'].sort());
  for (const [name, rows] of Object.entries(want)) {
    const got = soundPlan(name, 0, fixed).map(row);
    assert.equal(got.length, rows.length, name);
    rows.forEach((r, i) => r.forEach((v, k) => {
      if (typeof v === 'number') assert.ok(near(got[i][k], v), `${name}[${i}][${k}]: ${got[i][k]} ≠ ${v}`);
      else assert.equal(got[i][k], v, `${name}[${i}][${k}]`);
    }));
  }
  // Every noise buffer stays short.
  for (const name of SOUND_NAMES) {
    for (const p of soundPlan(name)) if (p.source === 'noise') assert.ok(p.seconds <= 0.24 + 1e-9, name);
  }
});

test('the error grumble has its own chain', () => {
  const [p] = soundPlan('error', 3);
  assert.equal(p.wave, 'sawtooth');
  assert.deepEqual(p.filter, { type: 'bandpass', freq: 700, q: 2.5 });
  assert.deepEqual(p.freq.map((e) => e[0]), ['setValueAtTime', 'linearRampToValueAtTime']);
  assert.deepEqual(p.freq.map((e) => e[1]), [220, 170]);
  assert.ok(near(p.freq[1][2], 3.28));
  assert.deepEqual(p.gain.map((e) => e[1]), [0, 0.22, 0.0001]);
  assert.deepEqual(p.gain.map((e) => e[0]), [
    'setValueAtTime', 'linearRampToValueAtTime', 'exponentialRampToValueAtTime',
  ]);
  assert.ok(near(p.gain[1][2], 3.03) && near(p.gain[2][2], 3.32));
  assert.ok(near(p.start, 3) && near(p.stop, 3.35));
});

test('orb pitch ranges over 1300–1800 Hz and two in a row differ', () => {
  assert.equal(soundPlan('orb', 0, () => 0)[0].freq[0][1], 1300);
  assert.ok(near(soundPlan('orb', 0, () => 0.999999)[0].freq[0][1], 1799.9995));
  const a = soundPlan('orb')[0].freq[0][1];
  const b = soundPlan('orb')[0].freq[0][1];
  assert.notEqual(a, b);
  assert.ok(a >= 1300 && a < 1800);
});

// A recording stand-in for the Web Audio graph.
class FakeParam {
  constructor() { this.value = 0; this.events = []; }
  setValueAtTime(v, t) { this.events.push(['set', v, t]); }
  linearRampToValueAtTime(v, t) { this.events.push(['lin', v, t]); }
  exponentialRampToValueAtTime(v, t) {
    if (!(v > 0)) throw new RangeError('exponential ramp to a non-positive value');
    this.events.push(['exp', v, t]);
  }
}
class FakeNode {
  constructor(kind) { this.kind = kind; this.out = null; }
  connect(n) { this.out = n; return n; }
}
class FakeContext {
  constructor({ state = 'running' } = {}) {
    this.state = state;
    this.currentTime = 5;
    this.sampleRate = 48000;
    this.destination = new FakeNode('destination');
    this.nodes = [];
    this.resumed = 0;
  }
  add(n) { this.nodes.push(n); return n; }
  createGain() { return this.add(Object.assign(new FakeNode('gain'), { gain: new FakeParam() })); }
  createOscillator() {
    return this.add(Object.assign(new FakeNode('osc'), {
      type: 'sine', frequency: new FakeParam(), start(t) { this.t0 = t; }, stop(t) { this.t1 = t; },
    }));
  }
  createBiquadFilter() {
    return this.add(Object.assign(new FakeNode('filter'), {
      type: 'lowpass', frequency: new FakeParam(), Q: new FakeParam(),
    }));
  }
  createBuffer(channels, length, rate) {
    assert.equal(channels, 1);
    assert.ok(length > 0 && rate === this.sampleRate);
    const data = new Float32Array(length);
    return { length, getChannelData: () => data };
  }
  createBufferSource() {
    return this.add(Object.assign(new FakeNode('noise'), {
      buffer: null, start(t) { this.t0 = t; }, stop(t) { this.t1 = t; },
    }));
  }
  resume() { this.resumed++; this.state = 'running'; return Promise.resolve(); }
  sources() { return this.nodes.filter((n) => n.kind === 'osc' || n.kind === 'noise'); }
}

function fakePlayer(options = {}) {
  const made = [];
  const player = createSoundPlayer({
    makeContext: () => { const c = new FakeContext(options); made.push(c); return c; },
    ...options,
  });
  return { player, made, master: () => made[0].nodes[0] };
}

test('settings before the first sound take effect when the context is made', () => {
  const { player, made, master } = fakePlayer();
  player.setVolume(0.5, false);
  assert.equal(made.length, 0, 'no context until a sound or unlock');
  player.unlock();
  assert.equal(made.length, 1);
  assert.ok(near(master().gain.value, 0.45));
  assert.equal(master().out, made[0].destination);
  player.unlock();
  assert.equal(made.length, 1, 'one context for the page');
});

test('muted or at volume 0 every sound is silent, and the volume survives mute', () => {
  const { player, made, master } = fakePlayer();
  player.setVolume(0.8, true);
  for (const name of SOUND_NAMES) player.sfx[name]();
  assert.equal(made[0].sources().length, 0);
  assert.equal(master().gain.value, 0);
  player.setVolume(0.8, false);
  assert.ok(near(master().gain.value, 0.72), 'the volume comes back');
  player.sfx.undo();
  assert.equal(made[0].sources().length, 1);
  player.setVolume(0, false);
  player.sfx.click();
  assert.equal(made[0].sources().length, 1, 'nothing built at volume 0');
  assert.equal(master().gain.value, 0);
});

test('a click builds a filtered noise burst and a tone into the master gain', () => {
  const { player, made, master } = fakePlayer({ random: () => 0.25 });
  player.sfx.click();
  const ctx = made[0];
  const [noise, osc] = ctx.sources();
  assert.equal(noise.kind, 'noise');
  assert.equal(noise.buffer.length, 2640);
  assert.ok(noise.buffer.getChannelData(0).every((v) => v === -0.5));
  assert.equal(noise.out.kind, 'filter');
  assert.equal(noise.out.type, 'bandpass');
  assert.equal(noise.out.frequency.value, 2600);
  assert.equal(noise.out.Q.value, 0.9);
  assert.equal(noise.out.out.out, master());
  assert.deepEqual(noise.out.out.gain.events[0], ['set', 0.5, 5]);
  assert.ok(near(noise.t0, 5) && near(noise.t1, 5.055));

  assert.equal(osc.type, 'square');
  assert.deepEqual(osc.frequency.events[0], ['set', 190, 5]);
  assert.equal(osc.frequency.events[1][1], 120);
  assert.equal(osc.out.kind, 'gain');
  assert.equal(osc.out.out, master());
  assert.ok(near(osc.t1, 5.07));
});

test('every sound plays through the graph without an error', () => {
  const { player, made } = fakePlayer();
  const counts = {};
  for (const name of SOUND_NAMES) {
    const before = made[0]?.sources().length ?? 0;
    player.sfx[name]();
    counts[name] = made[0].sources().length - before;
  }
  assert.deepEqual(counts, {
    click: 2, hover: 1, tab: 2, pop: 2, orb: 2, levelup: 8, open: 3, error: 1, stone: 2, undo: 1, whoosh: 1,
  });
  const err = made[0].sources().find((s) => s.type === 'sawtooth' && s.frequency.events[0][1] === 220);
  assert.equal(err.out.kind, 'filter');
});

test('a suspended context is resumed on unlock and on every sound', () => {
  const { player, made } = fakePlayer({ state: 'suspended' });
  player.unlock();
  assert.equal(made[0].resumed, 1);
  made[0].state = 'suspended';
  player.sfx.hover();
  assert.equal(made[0].resumed, 2);
  player.sfx.hover();
  assert.equal(made[0].resumed, 2, 'a running context is left alone');
});

test('without audio, unlock and sounds fail silently', () => {
  let attempts = 0;
  const player = createSoundPlayer({ makeContext: () => { attempts++; throw new Error('no audio device'); } });
  assert.doesNotThrow(() => player.unlock());
  assert.doesNotThrow(() => player.sfx.levelup());
  assert.equal(attempts, 2);
  // The module's own player in Node, where there is no AudioContext.
  assert.doesNotThrow(() => { setVolume(0.3, false); unlock(); sfx.click(); sfx.error(); });
  assert.equal(Object.isFrozen(sfx), true);
});
