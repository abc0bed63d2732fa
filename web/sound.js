// Interface sounds, synthesised with Web Audio from oscillators and filtered
// noise: no sound files. Every sound is first written down as a list of voice
// plans (source, filter, parameter automation, start and stop times), which is
// plain data, and then played by building the nodes for each voice.
//
// Importing this module touches no browser object; the audio context is made
// on the first sound or on unlock().

export const DEFAULT_VOLUME = 0.6;
// Lowest level of an exponential fade: Web Audio cannot ramp to 0 exactly.
export const FADE_FLOOR = 0.0001;
// Sources keep running this long after their envelope has ended.
export const TAIL = 0.02;

export const TONE_DEFAULTS = Object.freeze({
  f: 440, f2: null, wave: 'sine', t: 0, dur: 0.12, gain: 0.3, attack: 0.004,
});
export const NOISE_DEFAULTS = Object.freeze({ t: 0, dur: 0.05, gain: 0.3, freq: 2000, q: 1, type: 'bandpass' });
export const LEVELUP_NOTES = Object.freeze([523, 659, 784, 1047]);

// Master gain for a volume and mute setting.
export function masterLevel(volume, muted) {
  return muted ? 0 : normVolume(volume) * 0.9;
}

// Settings come from a file the user may edit: anything not a number in 0–1
// falls back to the default or to the nearest end.
export function normVolume(volume) {
  const v = Number(volume);
  if (volume === null || volume === undefined || volume === '' || !Number.isFinite(v)) return DEFAULT_VOLUME;
  return Math.min(1, Math.max(0, v));
}

// A tone: one oscillator through its own gain. Times are absolute (now + t).
export function tonePlan(options, now = 0) {
  const o = { ...TONE_DEFAULTS, ...options };
  const start = now + o.t, end = start + o.dur;
  const freq = [['setValueAtTime', o.f, start]];
  if (o.f2) freq.push(['exponentialRampToValueAtTime', o.f2, end]);
  return {
    source: 'oscillator',
    wave: o.wave,
    freq,
    filter: null,
    gain: [
      ['setValueAtTime', 0, start],
      ['linearRampToValueAtTime', o.gain, start + o.attack],
      ['exponentialRampToValueAtTime', FADE_FLOOR, end],
    ],
    start,
    stop: end + TAIL,
  };
}

// A noise burst: a fresh buffer of white noise through a biquad filter and a gain.
export function noisePlan(options, now = 0) {
  const o = { ...NOISE_DEFAULTS, ...options };
  const start = now + o.t, end = start + o.dur;
  return {
    source: 'noise',
    seconds: o.dur + TAIL,
    filter: { type: o.type, freq: o.freq, q: o.q },
    gain: [
      ['setValueAtTime', o.gain, start],
      ['exponentialRampToValueAtTime', FADE_FLOOR, end],
    ],
    start,
    stop: end + TAIL,
  };
}

// The error grumble has a chain of its own: a falling sawtooth through a band-pass.
function errorPlan(now) {
  return {
    source: 'oscillator',
    wave: 'sawtooth',
    freq: [
      ['setValueAtTime', 220, now],
      ['linearRampToValueAtTime', 170, now + 0.28],
    ],
    filter: { type: 'bandpass', freq: 700, q: 2.5 },
    gain: [
      ['setValueAtTime', 0, now],
      ['linearRampToValueAtTime', 0.22, now + 0.03],
      ['exponentialRampToValueAtTime', FADE_FLOOR, now + 0.32],
    ],
    start: now,
    stop: now + 0.35,
  };
}

const RECIPES = {
  click: (now) => [
    noisePlan({ dur: 0.035, gain: 0.5, freq: 2600, q: 0.9 }, now),
    tonePlan({ f: 190, f2: 120, wave: 'square', dur: 0.05, gain: 0.07 }, now),
  ],
  hover: (now) => [tonePlan({ f: 1800, dur: 0.025, gain: 0.025 }, now)],
  tab: (now) => [
    noisePlan({ dur: 0.05, gain: 0.18, freq: 1200, q: 0.6 }, now),
    tonePlan({ f: 600, f2: 900, wave: 'triangle', dur: 0.06, gain: 0.05 }, now),
  ],
  pop: (now) => [
    tonePlan({ f: 520, f2: 1250, dur: 0.09, gain: 0.22 }, now),
    tonePlan({ f: 1040, f2: 2100, t: 0.01, dur: 0.06, gain: 0.06 }, now),
  ],
  orb: (now, random) => {
    const base = 1300 + random() * 500;
    return [
      tonePlan({ f: base, dur: 0.22, gain: 0.12 }, now),
      tonePlan({ f: 1.5 * base, t: 0.05, dur: 0.2, gain: 0.07 }, now),
    ];
  },
  levelup: (now) =>
    LEVELUP_NOTES.flatMap((f, i) => [
      tonePlan({ f, wave: 'square', t: 0.08 * i, dur: 0.2, gain: 0.06 }, now),
      tonePlan({ f: 2 * f, t: 0.08 * i, dur: 0.25, gain: 0.05 }, now),
    ]),
  open: (now) => [
    noisePlan({ dur: 0.16, gain: 0.35, freq: 320, q: 0.7, type: 'lowpass' }, now),
    tonePlan({ f: 140, f2: 90, wave: 'triangle', dur: 0.16, gain: 0.18 }, now),
    tonePlan({ f: 420, f2: 260, wave: 'sawtooth', t: 0.05, dur: 0.18, gain: 0.025 }, now),
  ],
  error: (now) => [errorPlan(now)],
  stone: (now) => [
    noisePlan({ dur: 0.12, gain: 0.45, freq: 900, q: 0.5 }, now),
    noisePlan({ t: 0.04, dur: 0.1, gain: 0.25, freq: 400, q: 0.5 }, now),
  ],
  undo: (now) => [tonePlan({ f: 900, f2: 500, wave: 'triangle', dur: 0.09, gain: 0.09 }, now)],
  whoosh: (now) => [noisePlan({ dur: 0.22, gain: 0.12, freq: 700, q: 0.4 }, now)],
};

export const SOUND_NAMES = Object.freeze(Object.keys(RECIPES));

// The voices of one sound started at `now` (seconds on the audio clock).
export function soundPlan(name, now = 0, random = Math.random) {
  const recipe = RECIPES[name];
  if (!recipe) throw new Error(`unknown sound ${name}`);
  return recipe(now, random);
}

function defaultContext() {
  const Ctor = globalThis.AudioContext || globalThis.webkitAudioContext;
  if (!Ctor) throw new Error('Web Audio is not available');
  return new Ctor();
}

function automate(param, events) {
  for (const [method, value, time] of events) param[method](value, time);
}

// A sound player over one audio context, made lazily by makeContext().
// Settings given before the context exists take effect when it is made.
export function createSoundPlayer({ makeContext = defaultContext, random = Math.random } = {}) {
  let ctx = null;
  let master = null;
  let volume = DEFAULT_VOLUME;
  let muted = false;

  function ensure() {
    if (!ctx) {
      const c = makeContext();
      const g = c.createGain();
      g.gain.value = masterLevel(volume, muted);
      g.connect(c.destination);
      ctx = c;
      master = g;
    }
    // Browsers keep audio suspended until the user has interacted with the page.
    if (ctx.state === 'suspended') {
      const p = ctx.resume();
      if (p && typeof p.catch === 'function') p.catch(() => {});
    }
    return ctx;
  }

  function voice(c, plan) {
    let src;
    if (plan.source === 'noise') {
      const length = Math.max(1, Math.round(plan.seconds * c.sampleRate));
      const buffer = c.createBuffer(1, length, c.sampleRate);
      const samples = buffer.getChannelData(0);
      for (let i = 0; i < length; i++) samples[i] = random() * 2 - 1;
      src = c.createBufferSource();
      src.buffer = buffer;
    } else {
      src = c.createOscillator();
      src.type = plan.wave;
      automate(src.frequency, plan.freq);
    }
    const gain = c.createGain();
    automate(gain.gain, plan.gain);
    if (plan.filter) {
      const filter = c.createBiquadFilter();
      filter.type = plan.filter.type;
      filter.frequency.value = plan.filter.freq;
      filter.Q.value = plan.filter.q;
      src.connect(filter);
      filter.connect(gain);
    } else {
      src.connect(gain);
    }
    gain.connect(master);
    src.start(plan.start);
    src.stop(plan.stop);
  }

  function play(name) {
    try {
      const c = ensure();
      // Silent: nothing to build.
      if (masterLevel(volume, muted) === 0) return;
      for (const plan of soundPlan(name, c.currentTime, random)) voice(c, plan);
    } catch {
      // A sound never stops the action that asked for it.
    }
  }

  const sfx = Object.freeze(Object.fromEntries(SOUND_NAMES.map((name) => [name, () => play(name)])));

  function setVolume(v, m) {
    volume = normVolume(v);
    muted = !!m;
    if (master) master.gain.value = masterLevel(volume, muted);
  }

  function unlock() {
    try {
      ensure();
    } catch {
      // No audio here: the page works silently.
    }
  }

  return { sfx, setVolume, unlock, level: () => masterLevel(volume, muted) };
}

const player = createSoundPlayer();

// The page's sounds: sfx.click(), sfx.orb(), … each plays at once.
export const sfx = player.sfx;
export const setVolume = player.setVolume;
export const unlock = player.unlock;
