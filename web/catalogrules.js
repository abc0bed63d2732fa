// Taking a catalogue in without holding up the page: the reply is parsed in
// a worker and handed over in pieces of a bounded size, and the work that
// grows with the catalogue (subjects, the key map, search texts) runs in
// slices that give the event loop back after a few milliseconds each. The
// result is the same as doing it all at once. No page elements; Node tests
// import this module directly, and the worker (catalogworker.js) uses it too.
import { readReply, normalizeCatalog, dict, subjectSteps, STRIDE } from './state.js';

export { runNow } from './state.js';

// Textures or models per piece handed from the worker to the page.
export const PIECE = 250;

// A slice of work runs for about this long before the event loop gets a turn.
export const SLICE_MS = 8;

/**
 * The messages that carry a reply's catalogue (or its error) to the page:
 * { head } with every field but textures and models, then pieces
 * { textures: [[path, texture], ...] } and { models: [...] }, then { done }.
 * A reply that fails gives the one message { error }.
 *
 * With `inner` (a field name, as "catalog" in the engine's info reply) the
 * catalogue is that field of the reply: { outer } (the reply with the field
 * empty) comes first, and a reply whose field holds no catalogue is handed
 * over whole.
 */
export function* catalogMessages(ok, statusText, body, size = PIECE, inner = '') {
  let cat;
  try {
    cat = readReply(ok, statusText, body);
  } catch (e) {
    yield { error: e.message };
    return;
  }
  if (inner) {
    const outer = cat;
    cat = outer !== null && typeof outer === 'object' && Object.hasOwn(outer, inner) ? outer[inner] : null;
    if (cat === null || typeof cat !== 'object' || Array.isArray(cat)) {
      yield { whole: outer };
      return;
    }
    yield { outer: { ...outer, [inner]: null }, inner };
  } else if (cat === null || typeof cat !== 'object' || Array.isArray(cat)) {
    // Not a catalogue (a "cancelled" reply, say): handed over whole.
    yield { whole: cat };
    return;
  }
  // The lists go in pieces; the head keeps their places in the field order.
  const { textures, models } = cat;
  const pieceTextures = textures !== null && typeof textures === 'object' && !Array.isArray(textures);
  const pieceModels = Array.isArray(models);
  const head = { ...cat };
  if (pieceTextures) head.textures = null;
  if (pieceModels) head.models = null;
  yield { head };
  if (pieceTextures) {
    const entries = Object.entries(textures);
    for (let i = 0; i < entries.length; i += size) yield { textures: entries.slice(i, i + size) };
  }
  if (pieceModels) for (let i = 0; i < models.length; i += size) yield { models: models.slice(i, i + size) };
  yield { done: true, textures: pieceTextures, models: pieceModels };
}

// As JSON.parse makes it: a key "__proto__" is a field like any other.
function put(map, key, value) {
  if (key === '__proto__') Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
  else map[key] = value;
}

/**
 * Puts the messages of catalogMessages back together. take(message) returns
 * null while more are to come, else { cat } or { error }.
 */
export class CatalogAssembler {
  constructor() {
    this.outer = null;
    this.inner = '';
    this.cat = null;
    this.textures = {};
    this.models = [];
  }

  take(m) {
    if ('error' in m) return { error: m.error };
    if ('whole' in m) return { cat: m.whole };
    if (m.outer) {
      this.outer = m.outer;
      this.inner = m.inner;
    }
    if (m.head) this.cat = m.head;
    if (m.textures && !m.done) for (const [path, t] of m.textures) put(this.textures, path, t);
    if (m.models && !m.done) for (const model of m.models) this.models.push(model);
    if (!m.done) return null;
    const cat = this.cat || {};
    // Fields the reply did not have stay absent, as a whole parse leaves them.
    if (m.textures) cat.textures = this.textures;
    if (m.models) cat.models = this.models;
    if (!this.outer) return { cat };
    this.outer[this.inner] = cat;
    return { cat: this.outer };
  }
}

// ---------------------------------------------------------------------------
// Slices

// The event loop's next turn: after pending input and rendering, without the
// clamping that nested timers get.
export function nextTurn() {
  if (globalThis.scheduler?.yield) return globalThis.scheduler.yield();
  if (typeof MessageChannel === 'function') {
    return new Promise((resolve) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        ch.port1.close();
        resolve();
      };
      ch.port2.postMessage(null);
    });
  }
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// A turn when the page has nothing else to do (or after a second at most).
export function idleTurn() {
  if (typeof requestIdleCallback === 'function') return new Promise((resolve) => requestIdleCallback(() => resolve(), { timeout: 1000 }));
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/**
 * Runs a generator of work to its end, giving the event loop a turn whenever
 * a slice has run for `ms`; the generator yields at points where a pause is
 * safe. Resolves with its return value.
 */
export async function runSliced(steps, { ms = SLICE_MS, pause = nextTurn, now = () => performance.now() } = {}) {
  let start = now();
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
    if (now() - start >= ms) {
      await pause();
      start = now();
    }
  }
}

/** Runs fn over a list, yielding every few items; returns nothing. */
export function* eachSteps(list, fn) {
  for (let i = 0; i < list.length; i++) {
    if (i % STRIDE === STRIDE - 1) yield;
    fn(list[i], i);
  }
}

/**
 * Everything loadCatalog derives from a catalogue, in slices: the catalogue
 * normalised, models by id, subjects, subjects by key, and each subject's
 * search text made ahead (`prepare(subject)`, optional).
 */
export function* intakeSteps(cat, prepare) {
  normalizeCatalog(cat);
  const models = dict();
  yield* eachSteps(cat.models, (m) => {
    models[m.id] = m;
  });
  const subjects = yield* subjectSteps(cat);
  const byKey = dict();
  yield* eachSteps(subjects, (s) => {
    byKey[s.key] = s;
    prepare?.(s);
  });
  return { cat, models, subjects, byKey };
}
