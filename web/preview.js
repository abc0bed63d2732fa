// Choosing what the 3D preview shows for the selected subject, and loading the
// model documents it needs. No page elements of its own: the shell hands in
// its state record, its file-address function and the effective replacements,
// so Node can test the rules with a stand-in viewer.
//
// deps: {
//   S            the page state (reads sel, byKey, models, cat, stone3d, untinted,
//                modelJson, viewer; writes v3sig, v3slots and modelJson),
//   fileURL      entry path -> address of /api/file for the current tab,
//   modelURL     optional: block or item model id -> address of its resolved
//                form (/api/blockmodel) for the current tab,
//   pixels       optional: entry path -> Promise of its decoded raster (item
//                sprites are made from their pixels); by default decoded
//                from fileURL,
//   effective    () -> { out, origin }, out mapping texture path -> data URL,
//   setEmpty     optional (text | null): shows the stage's empty text, or
//                hides it for null; by default `empty` (an element) is used,
//   empty        optional element of the empty text,
//   fetch        optional fetch function (defaults to the global one),
// }

import { geoToQon } from './geo.js';
import { elementsToQuads, generatedToQuads, texturePathOf, DEFAULT_TINT } from './blockmodel.js';
import { decodePixels } from './imgtools.js';

export const UNAVAILABLE = '3D preview unavailable: ';

// The page's maps may be Map objects or plain records.
function getIn(map, key) {
  if (map == null || key == null) return undefined;
  return map instanceof Map ? map.get(key) : Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;
}

function setIn(map, key, value) {
  if (map instanceof Map) map.set(key, value);
  else map[key] = value;
}

/** True for models the page can read face by face. */
export function isMesh(model) {
  return model?.format === 'qon' || model?.format === 'geo' || isBlockModel(model);
}

/** Block and item models: the game's JSON models, resolved by the engine. */
export function isBlockModel(model) {
  return model?.format === 'block' || model?.format === 'item';
}

function lastComponent(path) {
  const s = String(path ?? '');
  return s.slice(s.lastIndexOf('/') + 1);
}

// The part of a texture's height one frame of its animation takes.
function frameScale(S, ref) {
  const t = getIn(S?.cat?.textures, texturePathOf(ref));
  const fh = t?.animation?.frameHeight;
  return fh > 0 && t.h >= fh ? fh / t.h : 1;
}

// A block or item model as the engine resolved it, in quad-model form.
async function blockModelDoc(deps, model, resolved) {
  if (resolved?.kind === 'generated') {
    const layers = Array.isArray(resolved.layers) ? resolved.layers : [];
    const pixelsOf = deps.pixels ?? ((path) => decodePixels(deps.fileURL(path)));
    const images = new Map();
    await Promise.all(layers.map(async (ref) => {
      const path = texturePathOf(ref);
      if (typeof ref !== 'string' || !getIn(deps.S?.cat?.textures, path)) return;
      try {
        images.set(ref, await pixelsOf(path));
      } catch {
        // Drawn as a plain plate.
      }
    }));
    const doc = generatedToQuads(resolved, images, (ref) => frameScale(deps.S, ref));
    // Kept so that a new picture can get a plate of its own (newSpriteDoc).
    Object.defineProperty(doc, 'generatedFrom', { value: resolved, enumerable: false });
    return doc;
  }
  if (resolved?.kind === 'elements') return elementsToQuads(resolved, (ref) => frameScale(deps.S, ref));
  throw new Error(resolved?.kind === 'entity' ? 'this model is drawn by the mod\'s code' : 'this model has no shape');
}

async function fetchModel(deps, model) {
  const get = deps.fetch ?? globalThis.fetch;
  const res = await get(isBlockModel(model) ? deps.modelURL(model.model ?? model.id) : deps.fileURL(model.path));
  if (!res.ok) {
    let text = '';
    try {
      text = (await res.json())?.error ?? '';
    } catch {
      // The body was not JSON: fall back to the status.
    }
    throw new Error(text || res.statusText || `HTTP ${res.status}`);
  }
  const doc = await res.json();
  if (isBlockModel(model)) return blockModelDoc(deps, model, doc);
  if (model.format === 'geo') return geoToQon(doc, lastComponent(model.slots?.[0]?.texture), model.geometry);
  return doc;
}

/**
 * The model's quad-model document, fetched once per model path (and
 * geometry, where the file holds several) for the tab
 * (S.modelJson holds the promise; a failure stays cached until the file is
 * opened again).
 */
export function loadModel(deps, model) {
  const cache = deps.S.modelJson;
  // One geometry file may hold several models.
  const key = isBlockModel(model) ? `model:${model.id}` : model.geometry ? `${model.path}#${model.geometry}` : model.path;
  let p = getIn(cache, key);
  if (!p) {
    p = fetchModel(deps, model);
    // Whoever asked handles the failure; the cached copy must not warn.
    p.catch(() => {});
    setIn(cache, key, p);
  }
  return p;
}

/**
 * A generated item's plate for the new side: its sides follow the opaque
 * pixels of the picture shown there, not the old one's. Null when no layer's
 * picture differs or the item is not a generated one.
 */
export async function newSpriteDoc(deps, doc, slots, oldUrls, newUrls) {
  const resolved = doc?.generatedFrom;
  if (!resolved || !newUrls.some((u, i) => u && u !== oldUrls[i])) return null;
  const pixelsOf = deps.newPixels ?? decodePixels;
  const images = new Map();
  await Promise.all((resolved.layers ?? []).map(async (ref) => {
    const i = slots.indexOf(texturePathOf(ref));
    const url = i >= 0 ? newUrls[i] || oldUrls[i] : null;
    if (typeof ref !== 'string' || !url) return;
    try {
      images.set(ref, await pixelsOf(url));
    } catch {
      // Drawn as a plain plate.
    }
  }));
  return generatedToQuads(resolved, images, (ref) => frameScale(deps.S, ref));
}

/** The signature of a scene key with its new URLs: lengths and tails only. */
export function previewSig(key, newUrls) {
  return `${key}|${newUrls.map((u) => (u ? `${u.length}${u.slice(-40)}` : '-')).join(',')}`;
}

function subjectModel(S, subject) {
  const m = subject.model;
  return typeof m === 'string' ? getIn(S.models, m) : m ?? null;
}

function textureInfo(S, path) {
  return path == null ? undefined : getIn(S.cat?.textures, path);
}

/**
 * What to show for a subject: { scene, slots } where slots holds one texture
 * path (or null) per texture slot of the scene.
 */
export async function previewFor(deps, subject) {
  const { S } = deps;
  let model = subject.type === 'model' ? subjectModel(S, subject) : null;
  if (model && S.stone3d && model.stoneId) model = getIn(S.models, model.stoneId) ?? model;

  if (isMesh(model)) {
    const doc = await loadModel(deps, model);
    const tex = Array.isArray(doc?.tex) ? doc.tex : [];
    if (doc?.block) {
      // Block models name their textures by path; tints can be turned off.
      const slots = tex.map((p) => (textureInfo(S, p) ? p : null));
      const tint = S.untinted ? null : DEFAULT_TINT;
      // Their faces show one frame of an animated texture: the viewer plays the rest.
      const animated = slots.map((p) => (textureInfo(S, p)?.animation ? textureInfo(S, p) : null));
      return { scene: { type: 'qon', key: `${model.id}|${tint ?? 'untinted'}`, doc, tint, animated }, slots };
    }
    const slots = tex.map((_, i) => {
      const slot = (model.slots ?? []).find((s) => s.index === i);
      return slot && textureInfo(S, slot.texture) ? slot.texture : null;
    });
    return { scene: { type: 'qon', key: model.id, doc }, slots };
  }

  const path = subject.slots?.[0] ?? (typeof subject.tex === 'string' ? subject.tex : subject.tex?.path);
  const t = textureInfo(S, path) ?? (typeof subject.tex === 'object' ? subject.tex : null) ?? {};
  const on = shownOn(S, path, t);
  if (on) {
    const plan = await previewFor(deps, { type: 'model', model: on, slots: [] });
    // The texture takes the place of the model's first texture of its size.
    const at = plan.slots.findIndex((p) => {
      const o = textureInfo(S, p);
      return o && o.w === t.w && o.h === t.h;
    });
    if (at >= 0) {
      const slots = plan.slots.slice();
      slots[at] = path;
      const scene = { ...plan.scene, key: `${plan.scene.key}|on:${path}` };
      if (Array.isArray(scene.animated)) {
        scene.animated = scene.animated.slice();
        scene.animated[at] = t.animation ? t : null;
      }
      return { scene, slots };
    }
  }
  const width = t.w ?? 0;
  const height = t.h ?? 0;
  const playerShaped = t.kind === 'skin' || (width === 64 && (height === 64 || height === 32));
  const scene = playerShaped
    ? { type: 'player', key: `pl:${path}`, width, height, slim: String(path).includes('slim') }
    : { type: 'flat', key: `fl:${path}`, width, height };
  return { scene, slots: [path ?? null] };
}

/**
 * The model a texture no model paints is shown on: the one chosen for it
 * (S.shownOn[path]; "" for none), else the first the catalogue offers
 * (previewOn); null when there is none or it is not a model of the tab.
 */
export function shownOn(S, path, t) {
  const chosen = getIn(S.shownOn, path);
  const id = chosen !== undefined ? chosen : Array.isArray(t?.previewOn) ? t.previewOn[0] : undefined;
  if (!id) return null;
  const model = getIn(S.models, id);
  return isMesh(model) ? model : null;
}

/**
 * The models a texture can be shown on: those whose textures have its size,
 * the catalogue's offers (previewOn) first. [{ id, display }].
 */
export function modelsToShowOn(S, t) {
  const out = [];
  const seen = new Set();
  const add = (m) => {
    if (!m || seen.has(m.id) || !isMesh(m)) return;
    seen.add(m.id);
    out.push({ id: m.id, display: m.display || m.id });
  };
  for (const id of Array.isArray(t?.previewOn) ? t.previewOn : []) add(getIn(S.models, id));
  const models = S.models instanceof Map ? [...S.models.values()] : Object.values(S.models ?? {});
  for (const m of models) {
    if ((m.slots ?? []).some((s) => {
      const o = textureInfo(S, s.texture);
      return o && o.w === t?.w && o.h === t?.h;
    })) add(m);
  }
  return out;
}

function setEmpty(deps, text) {
  if (deps.setEmpty) {
    deps.setEmpty(text);
    return;
  }
  const el = deps.empty;
  if (!el) return;
  if (text == null) {
    el.style.display = 'none';
  } else {
    el.textContent = text;
    el.style.display = '';
  }
}

/**
 * Shows the selected subject in the 3D preview. Without refit, when the same
 * scene is already on show, only the new side's textures are swapped and the
 * camera stays where the user left it.
 */
export async function update3D(deps, refit) {
  const { S } = deps;
  const viewer = S.viewer;
  const sel = S.sel;
  const subject = sel == null ? undefined : getIn(S.byKey, sel);
  if (!subject || !viewer) return;
  setEmpty(deps, null);
  const cat = S.cat;

  let plan;
  try {
    plan = await previewFor(deps, subject);
  } catch (err) {
    if (S.sel === sel && S.cat === cat) setEmpty(deps, UNAVAILABLE + (err?.message ?? String(err)));
    return;
  }
  // A newer selection (or another tab) took over while the model loaded.
  if (S.sel !== sel || S.cat !== cat) return;

  const eff = deps.effective?.() ?? {};
  const out = eff.out ?? {};
  const oldUrls = plan.slots.map((p) => (p ? deps.fileURL(p) : null));
  const newUrls = plan.slots.map((p) => (p ? getIn(out, p) ?? null : null));
  // Glow layers over their base, unless turned off.
  const glowOf = (p) => {
    const g = p && !S.glowOff ? textureInfo(S, p)?.glow : null;
    return g && textureInfo(S, g) ? { old: deps.fileURL(g), new: getIn(out, g) ?? deps.fileURL(g) } : null;
  };
  const glow = plan.slots.map(glowOf);
  if (glow.some(Boolean)) plan.scene = { ...plan.scene, glow };
  let key = plan.scene.key + (glow.some(Boolean) ? '|glow:' + glow.map((g) => (g ? `${g.new.length}${g.new.slice(-24)}` : '-')).join(',') : '');
  // An item sprite's plate is made from its picture: a new picture is a new scene.
  const newDoc = await newSpriteDoc(deps, plan.scene.doc, plan.slots, oldUrls, newUrls);
  if (S.sel !== sel || S.cat !== cat) return;
  if (newDoc) {
    plan.scene = { ...plan.scene, newDoc };
    key += '|sprite:' + previewSig('', newUrls);
  }
  const sig = previewSig(key, newUrls);

  if (!refit && typeof S.v3sig === 'string' && S.v3sig.startsWith(`${key}|`)) {
    newUrls.forEach((u, i) => viewer.setNewTexture(i, u, oldUrls[i]));
  } else {
    viewer.show(plan.scene, oldUrls, newUrls);
  }
  S.v3sig = sig;
  S.v3slots = plan.slots.slice();
}

/** The preview operations bound to one set of dependencies. */
export function bindPreview(deps) {
  return {
    isMesh,
    loadModel: (model) => loadModel(deps, model),
    update3D: (refit) => update3D(deps, refit),
  };
}
