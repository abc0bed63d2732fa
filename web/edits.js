// The user's pending changes: applying images to textures (through the image
// pipeline), the edits of the tab with undo and redo, the replacements they
// give, and every way an image comes in: slot drops, the PNG chooser, the
// clipboard, a player's skin by user name and batches dropped on the window.
import { h, toast, modal } from './ui.js';
import { api, readFile, fileURL } from './api.js';
import { askPng } from './shell.js';
import { S, dict, UNEXPECTED_REPLY } from './state.js';
import { hooks } from './hooks.js';
import { sfx } from './sound.js';
import { openBytes, endDrag } from './input.js';
import { isImageFile } from './inputrules.js';
import { loadImg, decodePixels, toPNG, stoneifyPx, paperDoll } from './imgtools.js';
import { findStitchedSkin, matchesSkinLayout } from './skinmap.js';
import { loadModel } from './preview.js';
import * as rules from './editrules.js';
import { offerRenameHint } from './renamerules.js';
import { processImage as runPipeline, partNames as partLabels } from './pipeline.js';

export { readFile };
export const { nameFromFile, GENERIC } = rules;

const currentSubject = () => (S.sel ? S.byKey[S.sel] : null);
const selectedModel = () => {
  const m = currentSubject()?.model;
  return typeof m === 'string' ? S.models[m] : m || null;
};
const { mapKey } = rules;

// ---------------------------------------------------------------------------
// Replacements

export const stoneTargetFor = (path) => rules.stoneTarget(S.cat, S.models, path);

export const effective = () => rules.effectiveOf(S.cat, S.edits, S.stone, stoneTargetFor);

export const usesUV = (path) => rules.usesUV(S.cat, S.models, path);

// ---------------------------------------------------------------------------
// Pipeline steps

// The model whose slot the part-aware modes paint, with its quad-model
// document: { model, slot (index), doc } or null.
export async function modelFor(path) {
  const found = rules.paintingModel(S.cat, S.models, path, selectedModel());
  if (!found) return null;
  const doc = await loadModel({ S, fileURL }, found.model);
  return { model: found.model, slot: found.slot.index, doc };
}

// Decoded texture pixels per opened file and entry URL, kept for the page's
// life as the other caches below are.
const pixelCache = new WeakMap();

// Fresh pixels of the texture exactly as the opened file holds it (callers
// may change them).
async function texPixels(path) {
  const cache = cacheFor(pixelCache, S.cat);
  const url = fileURL(path);
  let p = cache.get(url);
  if (!p) {
    p = decodePixels(url);
    cache.set(url, p);
    // A failed read is not remembered, so it is tried again next time.
    p.catch(() => cache.get(url) === p && cache.delete(url));
  }
  const r = await p;
  return { width: r.width, height: r.height, data: new Uint8ClampedArray(r.data) };
}

// Per opened file (the catalogue object is one per open), so two tabs with a
// texture at the same path never share a result. Kept for the page's life.
const layoutCache = new WeakMap();
const stitchCache = new WeakMap();

function cacheFor(store, cat) {
  let m = store.get(cat);
  if (!m) {
    m = new Map();
    store.set(cat, m);
  }
  return m;
}

const mapSig = (map) => JSON.stringify(Object.entries(map || {}).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));

// Whether the texture already has the vanilla player layout for the mapping,
// so painting a skin part by part would equal replacing it whole.
export function isStandardLayout(path, found, map) {
  const cache = cacheFor(layoutCache, S.cat);
  const key = [path, found.model.id, found.slot, mapSig(map)].join('\n');
  if (!cache.has(key)) {
    const p = texPixels(path).then((px) => matchesSkinLayout(found.doc, found.slot, map, px.data, px.width, px.height));
    // A failed read is not remembered, so it is tried again next time.
    p.catch(() => cache.delete(key));
    cache.set(key, p);
  }
  return cache.get(key);
}

// A standard skin stitched into a larger texture, or null (also on failure).
export function stitchedBlock(path) {
  const t = S.cat?.textures?.[path];
  if (!t || (t.w === 64 && (t.h === 64 || t.h === 32))) return Promise.resolve(null);
  const cache = cacheFor(stitchCache, S.cat);
  if (!cache.has(path)) {
    cache.set(path, texPixels(path).then((px) => findStitchedSkin(px.data, px.width, px.height)).catch(() => null));
  }
  return cache.get(path);
}

export const partNames = partLabels;

// ---------------------------------------------------------------------------
// Processing and applying

// opts: { fit, mode, map, sel, how }; a bare text is the fit.
const normOpts = (opts) => (typeof opts === 'string' ? { fit: opts } : { ...(opts || {}) });

export async function processImage(path, dataURL, opts) {
  const t = S.cat?.textures?.[path];
  if (!t) throw new Error('unknown texture ' + path);
  const o = normOpts(opts);
  const image = await decodePixels(dataURL);
  const found = await modelFor(path);
  const model = found ? { id: found.model.id, slot: found.slot, doc: found.doc } : null;
  const savedMap = found ? S.mapCache[mapKey(found.model.id, found.slot)] || null : null;
  return runPipeline(
    { tex: { ...t, path }, image, raw: dataURL, opts: o, model, savedMap, uv: usesUV(path) },
    {
      texPixels: () => texPixels(path),
      stitched: () => stitchedBlock(path),
      standard: (map) => isStandardLayout(path, found, map),
      encode: (r) => toPNG(r),
    },
  );
}

// Applies an image to a texture. Resolves true when an edit was stored.
export async function setEdit(path, dataURL, name, opts, quiet) {
  const cat = S.cat;
  const o = normOpts(opts);
  let res;
  try {
    res = await processImage(path, dataURL, o);
  } catch (e) {
    sfx.error();
    toast(e?.message || String(e), 'err');
    return false;
  }
  // The user moved to another tab while the image was being processed.
  if (S.cat !== cat) return false;
  pushHist();
  const prev = S.edits[path];
  const copies = rules.copiesOf(S.cat, path);
  const flags = rules.editFlags(prev, S.cfg, copies);
  const edit = {
    data: res.data, raw: dataURL, name: name || 'image.png', w: res.w, h: res.h, notes: res.notes, warns: res.warns,
    canFit: res.canFit, fit: res.fit, mode: res.mode, map: res.map, sel: res.sel, how: res.how, bones: res.bones,
    modelId: res.modelId, slot: res.slot, stitch: res.stitch, excluded: flags.excluded, stone: flags.stone,
  };
  S.edits[path] = edit;
  const target = stoneTargetFor(path);
  if (target) S.stone[path] = toPNG(stoneifyPx(res.image));

  const hint = rules.nameFromFile(edit.name);
  const model = rules.hintModel(S.cat, S.models, path, selectedModel());
  if (model) offerRenameHint(S, model.id, hint);

  if (!quiet) {
    sfx.pop();
    setTimeout(() => sfx.orb(), 120);
    const linked = rules.followingCopies(S.cat, path, edit).length;
    toast(rules.appliedToast(S.cat.textures[path].name, edit.mode, linked, !!target && edit.stone));
  }
  afterChange();
  return true;
}

// Runs an edit again on the image it came with, with some options changed.
export function reapply(path, changes) {
  const e = S.edits[path];
  if (!e) return Promise.resolve(false);
  const c = normOpts(changes);
  if (c.map && e.modelId != null) S.mapCache[mapKey(e.modelId, e.slot)] = c.map;
  const opts = { fit: e.fit, mode: e.mode, map: e.map, sel: e.sel, how: e.how, ...c };
  return setEdit(path, e.raw, e.name, opts, true);
}

// ---------------------------------------------------------------------------
// History and removal

// Redraws everything that shows the edits (the browser's afterChange).
const afterChange = () => hooks.afterChange();

// While a batch is applied as one step, its edits record no history of their own.
let oneStep = false;

export function pushHist() {
  if (!oneStep) rules.pushHist(S);
}

// Applies several images quietly as one step of history (a resource pack, a
// recolour of several textures): items are { path, data, name, opts }. Resolves to the number of edits stored;
// with none, no step is left behind.
export async function setEditsAsOne(items) {
  const st = S;
  const before = st.hist.length;
  rules.pushHist(st);
  let stored = 0;
  oneStep = true;
  try {
    for (const it of items) if (await setEdit(it.path, it.data, it.name, it.opts || {}, true)) stored++;
  } finally {
    oneStep = false;
  }
  if (!stored && st.hist.length > before) st.hist.pop();
  return stored;
}

function step(back) {
  if (!rules.stepHist(S, back)) return;
  sfx.undo();
  afterChange();
  toast(back ? 'Undone' : 'Redone');
}

export const undo = () => step(true);
export const redo = () => step(false);

export function removeEdit(path) {
  if (!S.edits[path]) return;
  pushHist();
  delete S.edits[path];
  delete S.stone[path];
  sfx.undo();
  afterChange();
}

export function resetAll() {
  if (!Object.keys(S.edits).length) return;
  pushHist();
  S.edits = dict();
  S.stone = dict();
  sfx.undo();
  afterChange();
  toast(rules.MSG_CLEARED);
}

// Copy chips and the petrified-twin switch of a slot.
export function toggleCopy(path, copy) {
  const e = S.edits[path];
  if (!e) return;
  pushHist();
  e.excluded = e.excluded.includes(copy) ? e.excluded.filter((c) => c !== copy) : [...e.excluded, copy];
  sfx.click();
  afterChange();
}

export function setAllCopies(path, included) {
  const e = S.edits[path];
  if (!e) return;
  pushHist();
  e.excluded = included ? [] : rules.copiesOf(S.cat, path);
  sfx.click();
  afterChange();
}

export function toggleStone(path) {
  const e = S.edits[path];
  if (!e) return;
  pushHist();
  e.stone = !e.stone;
  if (e.stone) sfx.stone();
  else sfx.click();
  afterChange();
}

// ---------------------------------------------------------------------------
// Getting an image

function failed(e) {
  sfx.error();
  toast(e?.message || String(e), 'err');
}

// The new-skin zone of a slot takes dropped files and dragged images; the
// drag never reaches the window's own drop handling.
export function wireDrop(el, path) {
  const over = (e) => {
    e.preventDefault();
    e.stopPropagation();
    if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
    el.classList.add('hot');
    endDrag();
  };
  el.addEventListener('dragenter', over);
  el.addEventListener('dragover', over);
  el.addEventListener('dragleave', (e) => {
    e.stopPropagation();
    if (!el.contains(e.relatedTarget)) el.classList.remove('hot');
  });
  el.addEventListener('drop', async (e) => {
    e.preventDefault();
    e.stopPropagation();
    el.classList.remove('hot');
    endDrag();
    const dt = e.dataTransfer;
    const file = dt?.files?.[0];
    if (file) {
      if (rules.opensAsFile(file.name)) return openBytes(file);
      if (!isImageFile(file)) {
        sfx.error();
        toast(rules.MSG_DROP_PNG, 'err');
        return undefined;
      }
      try {
        return await setEdit(path, await readFile(file), file.name);
      } catch (err) {
        return failed(err);
      }
    }
    const link = (dt?.getData('text/uri-list') || '').split(/\r?\n/).find((l) => /^data:image\//i.test(l.trim()));
    if (link) return setEdit(path, link.trim(), 'dropped.png');
    return undefined;
  });
}

// The PNG chooser: the engine's dialog, or the page's own hidden picker
// without native dialogs (or with an engine that has no chooser route).
export async function browsePng(path) {
  sfx.click();
  if (!S.native) return askPng(path);
  let r;
  try {
    r = await api('/api/pickpng');
  } catch (e) {
    if (e?.message === UNEXPECTED_REPLY) return askPng(path);
    return failed(e);
  }
  if (!r || r.cancelled) return undefined;
  return setEdit(path, r.data, r.name);
}

export async function pasteInto(path) {
  sfx.click();
  let items;
  try {
    items = await navigator.clipboard.read();
  } catch {
    toast(rules.MSG_CLIP_BLOCKED, 'warn');
    return;
  }
  for (const item of items || []) {
    const type = (item.types || []).find((t) => t.startsWith('image/'));
    if (!type) continue;
    try {
      await setEdit(path, await readFile(await item.getType(type)), 'clipboard.png');
    } catch (e) {
      failed(e);
    }
    return;
  }
  toast(rules.MSG_NO_CLIP_IMAGE, 'warn');
}

// The dialog that fetches the skin a player wears now.
export async function fromUsername(path) {
  sfx.click();
  let found = null;
  let asked = 0;
  const input = h('input', {
    type: 'text', maxlength: '16', spellcheck: 'false', autocomplete: 'off', placeholder: 'e.g. Notch',
    class: 'mcname', 'aria-label': 'Minecraft username',
  });
  const preview = h('div', { class: 'mcprev' });
  const find = async () => {
    const name = input.value.trim();
    if (!name) return;
    const mine = ++asked;
    preview.replaceChildren(h('span', { class: 'dim' }, `Looking up ${name}…`));
    try {
      const r = await api('/api/mcskin?user=' + encodeURIComponent(name));
      const img = await loadImg(r.data);
      if (mine !== asked) return;
      found = r;
      const doll = paperDoll(img, 3, !!r.slim);
      doll.classList.add('px');
      preview.replaceChildren(doll, h('div', null,
        h('div', { class: 'mcwho' }, r.name),
        h('small', null, rules.skinInfo(img.naturalWidth || img.width, img.naturalHeight || img.height, !!r.slim))));
      sfx.orb();
    } catch (e) {
      if (mine !== asked) return;
      found = null;
      preview.replaceChildren(h('span', { class: 'mcerr' }, e?.message || String(e)));
      sfx.error();
    }
  };
  input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      find();
    }
  });
  const body = h('div', { class: 'mcskin' },
    h('p', null, 'Download the skin a Minecraft Java player is wearing right now (needs internet).'),
    h('div', { class: 'mcrow' }, input, h('button', { class: 'btn small', type: 'button', onclick: () => { sfx.click(); find(); } }, 'Find')),
    preview);
  const choice = await modal('SKIN FROM USERNAME', body, [
    { label: 'Cancel', cls: 'dark', value: null },
    { label: 'Use this skin', value: 'use' },
  ]);
  if (choice !== 'use') return false;
  if (!found) {
    toast(rules.MSG_LOOK_UP_FIRST, 'warn');
    return false;
  }
  return setEdit(path, found.data, found.name + '.png');
}

// PNG files dropped on the window while a file is open, matched to textures
// by file name and applied one after another.
export async function batchApply(files) {
  const list = [...(files || [])];
  if (!list.length || !S.cat) return;
  const subj = currentSubject();
  const fallback = S.hoverSrc || subj?.slots?.[0] || null;
  const plan = rules.batchTargets(S.cat, list.map((f) => f.name), fallback);
  const misses = [];
  let hit = 0;
  for (let i = 0; i < list.length; i++) {
    const { name, target } = plan[i];
    if (!target) {
      misses.push(name);
      continue;
    }
    hit++;
    try {
      await setEdit(target, await readFile(list[i]), name, {}, true);
    } catch (e) {
      failed(e);
    }
  }
  if (hit > 0) {
    sfx.pop();
    setTimeout(() => sfx.orb(), 120);
  }
  const t = rules.batchToast(hit, list.length, misses);
  toast(t.text, t.kind, t.ms);
}
