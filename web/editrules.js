// Rules of the user's pending changes that need no DOM: edit records and the
// replacements they give (linked copies, petrified twins), which model paints
// a texture, the undo history, names taken from file names, matching dropped
// files to textures, and the texts the edit flows show. Node tests import this
// module directly.

import { isMesh, dict, own, unsaved, copiesIn } from './state.js';

const has = (obj, key) => obj != null && Object.prototype.hasOwnProperty.call(obj, key);

// ---------------------------------------------------------------------------
// Names from file names

// Words never taken from a file name as a character's name.
export const GENERIC = Object.freeze([
  'skin', 'skins', 'minecraft', 'mc', 'png', 'new', 'final', 'texture', 'copy', 'hd', 'download', 'image', 'img',
  'clipboard', 'untitled', 'default', 'player', 'the', 'newskin', 'dropped', 'edited', 'reskinned', 'layer', 'face',
]);
const GENERIC_SET = new Set(GENERIC);

// "Dragon_Skin_v2_final.png" → "dragon"; null when nothing name-like is left.
export function nameFromFile(fileName) {
  const words = String(fileName ?? '')
    .toLowerCase()
    .replace(/\.[a-z0-9]+$/, '')
    .split(/[^a-z0-9]+/)
    .filter((w) => w && !GENERIC_SET.has(w) && !/^\d+$/.test(w) && !/^v\d+$/.test(w));
  const name = words.join('_').slice(0, 32);
  return name.length < 2 ? null : name;
}

// ---------------------------------------------------------------------------
// Textures, copies, models

export const copiesOf = (cat, path) => copiesIn(cat?.textures, cat?.copyGroups, path);

// The texture and its identical copies, the texture first.
export const groupOf = (cat, path) => [path, ...copiesOf(cat, path)];

const modelsOfTexture = (cat, path) => {
  const m = cat?.textures?.[path]?.models;
  return Array.isArray(m) ? m : [];
};

// Whether the texture or a copy is painted by a model read face by face: such
// models address the texture by fractions, so any resolution of the same
// aspect ratio renders right on them.
export function usesUV(cat, models, path) {
  return groupOf(cat, path).some((p) => modelsOfTexture(cat, p).some((id) => isMesh(models?.[id])));
}

// The one count of a tab's pending changes, shown on the save button, in the
// changes panel, on the tab and in the window title: the files its next save
// writes differently from the tab's file (a linked copy or a petrified twin
// is a file of its own) plus its renames, after a save only those that
// differ from what the save wrote.
export function pendingCount(state) {
  if (!state?.cat) return unsaved(state || {});
  const eff = effectiveOf(state.cat, state.edits, state.stone, (p) => stoneTarget(state.cat, state.models, p));
  return unsaved(state, eff.out);
}

// The model a new picture for `path` concerns, to offer its rename hint to:
// the selected model when one of its slots shows the texture, else the first
// model that does (one outside scenes first); null when none does, so that
// a picture for one model never suggests renaming another.
export function hintModel(cat, models, path, selModel) {
  const shows = (m) => (m?.slots || []).some((s) => s.texture === path);
  if (shows(selModel)) return selModel;
  const users = modelsOfTexture(cat, path).map((id) => models?.[id]).filter(shows);
  return users.find((m) => m.category !== 'scene') || users[0] || null;
}

// Whether a model's rename hint still stands: a texture of the model has an
// edit whose picture's file name gives that name. A hint leaves with the
// picture that brought it (removed, undone, reset).
export function hintStands(model, hint, edits) {
  if (!hint || !model) return false;
  return (model.slots || []).some((s) => {
    const e = own(edits, s.texture);
    return !!e && nameFromFile(e.name) === hint;
  });
}

// The model whose slot the part-aware modes paint, and that slot:
// { model, slot } (the slot record) or null. `selModel` is the selected
// subject's model.
export function paintingModel(cat, models, path, selModel) {
  const group = groupOf(cat, path);
  const inGroup = new Set(group);
  let model = null;
  if (isMesh(selModel) && (selModel.slots || []).some((s) => s.texture === path)) model = selModel;
  if (!model) {
    const candidates = [];
    for (const p of group) {
      for (const id of modelsOfTexture(cat, p)) {
        const m = models?.[id];
        if (isMesh(m) && !candidates.includes(m)) candidates.push(m);
      }
    }
    model = candidates.find((m) => m.category !== 'scene') || candidates[0] || null;
  }
  if (!model) return null;
  const slot = (model.slots || []).find((s) => inGroup.has(s.texture));
  return slot ? { model, slot } : null;
}

// The petrified twin's texture that follows this one: { path, twin, base } or
// null. The texture and then each copy is looked at, through the models that
// use it in their order; the first model with a known twin whose matching
// slot holds a catalogued texture decides.
export function stoneTarget(cat, models, path) {
  const textures = cat?.textures || {};
  for (const p of groupOf(cat, path)) {
    for (const id of modelsOfTexture(cat, p)) {
      const base = models?.[id];
      if (!base?.stoneId) continue;
      const twin = models?.[base.stoneId];
      if (!twin) continue;
      const slot = (base.slots || []).find((s) => s.texture === p);
      if (!slot) continue;
      const twinSlot = (twin.slots || []).find((s) => s.index === slot.index);
      if (twinSlot && has(textures, twinSlot.texture)) return { path: twinSlot.texture, twin, base };
    }
  }
  return null;
}

// ---------------------------------------------------------------------------
// Effective replacements

// What a save or export writes: out (texture path → data URL) and origin
// (texture path → { kind: "user" | "linked" | "stone", src }). Copies and
// twins come first in the order the edits were made, a later edit winning;
// then every edited texture gets its own image, whatever else would reach it.
export function effectiveOf(cat, edits, stone, targetFor) {
  const out = dict();
  const origin = dict();
  const give = (p, data, kind, src) => {
    out[p] = data;
    origin[p] = { kind, src };
  };
  for (const [p, e] of Object.entries(edits || {})) {
    const excluded = new Set(e.excluded || []);
    for (const c of copiesOf(cat, p)) if (!excluded.has(c)) give(c, e.data, 'linked', p);
    const target = targetFor(p);
    if (target && e.stone && has(stone, p)) {
      for (const q of groupOf(cat, target.path)) give(q, stone[p], 'stone', p);
    }
  }
  for (const [p, e] of Object.entries(edits || {})) give(p, e.data, 'user', p);
  return { out, origin };
}

// Copies that follow an edit.
export const followingCopies = (cat, path, edit) => {
  const excluded = new Set(edit?.excluded || []);
  return copiesOf(cat, path).filter((c) => !excluded.has(c));
};

// Exclusions and petrify flag of a new edit: a texture edited before keeps its
// own; a new one follows the settings.
export function editFlags(prev, cfg, copies) {
  if (prev) return { excluded: [...(prev.excluded || [])], stone: !!prev.stone };
  return { excluded: cfg?.applyLinked ? [] : [...copies], stone: !!cfg?.autoStone };
}

// ---------------------------------------------------------------------------
// History

export const HIST_LIMIT = 80;

export const snapshot = (st) => JSON.stringify({ edits: st.edits, stone: st.stone });

function toDict(obj) {
  const d = dict();
  if (obj && typeof obj === 'object') for (const [k, v] of Object.entries(obj)) d[k] = v;
  return d;
}

export function restore(st, snap) {
  const v = JSON.parse(snap);
  st.edits = toDict(v.edits);
  st.stone = toDict(v.stone);
}

// Records the state before a change; a new change empties the redo stack.
export function pushHist(st) {
  st.hist.push(snapshot(st));
  while (st.hist.length > HIST_LIMIT) st.hist.shift();
  st.fut = [];
}

// One step back or forward; false when there was nothing to step to.
export function stepHist(st, back) {
  const from = back ? st.hist : st.fut;
  const to = back ? st.fut : st.hist;
  if (!from.length) return false;
  to.push(snapshot(st));
  while (to.length > HIST_LIMIT) to.shift();
  restore(st, from.pop());
  return true;
}

// ---------------------------------------------------------------------------
// Batches of dropped files

// The texture a file stands for by its path: the path from an "assets" part
// on, when the catalogue has that texture.
function byAssetsPath(textures, name) {
  const path = String(name).replace(/\\/g, '/');
  for (let at = path.indexOf('assets/'); at >= 0; at = path.indexOf('assets/', at + 1)) {
    if (at > 0 && path[at - 1] !== '/') continue;
    if (has(textures, path.slice(at))) return path.slice(at);
  }
  return null;
}

// The texture each dropped file goes to: [{ name, target }] with target null
// for a miss. `name` is the file's name or a path. The command line matches
// PNGs by the same rule (its cases: tests/png_match_cases.json): the path
// from "assets/" on, else the file name, else the model the stem names.
// `fallback` is the slot a single unmatched file goes to (the slot under the
// pointer, else the selected subject's first slot).
export function batchTargets(cat, names, fallback) {
  const textures = cat?.textures || {};
  const byName = new Map();
  for (const [p, t] of Object.entries(textures)) byName.set(String(t?.name ?? p.split('/').pop()).toLowerCase(), p);
  const firstSlot = (m) => (m?.slots || []).find((s) => has(textures, s.texture))?.texture ?? null;
  const models = cat?.models || [];
  return names.map((name) => {
    const lower = String(name).replace(/\\/g, '/').split('/').pop().toLowerCase();
    const stem = lower.replace(/\.png$/, '');
    let target = byAssetsPath(textures, name) ?? byName.get(lower) ?? null;
    if (!target) {
      const byId = models.find((m) => m.id === stem);
      target = firstSlot(byId);
      if (!target) target = firstSlot(models.find((m) => String(m.display ?? '').toLowerCase() === stem));
    }
    if (!target && names.length === 1) target = fallback || null;
    return { name, target };
  });
}

export function batchToast(hit, n, misses) {
  if (n <= 1 && !misses.length) return { text: 'New skin applied', kind: 'ok', ms: 3400 };
  let text = `Matched ${hit} of ${n} images by file name`;
  if (misses.length) text += ' — no match for: ' + misses.slice(0, 4).join(', ');
  return { text, kind: misses.length ? 'warn' : 'ok', ms: 6000 };
}

// ---------------------------------------------------------------------------
// Texts

export const MSG_DROP_PNG = 'Please drop a PNG image';
export const MSG_NO_CLIP_IMAGE = 'No image on the clipboard — copy a skin image first (or press Ctrl+V)';
export const MSG_CLIP_BLOCKED = 'Press Ctrl+V to paste an image from the clipboard';
export const MSG_LOOK_UP_FIRST = 'Look up a player first';
export const MSG_CLEARED = 'All changes cleared — use Undo to bring them back';

export function appliedToast(texName, mode, linked, stone) {
  let text = `New skin applied to ${texName}`;
  if (mode === 'skin') text += ' (body parts only)';
  else if (mode === 'parts') text += ' (chosen parts only)';
  if (linked > 0) text += ` + ${linked} linked ${linked > 1 ? 'copies' : 'copy'}`;
  if (stone) text += ' + petrified version';
  return text;
}

export const skinInfo = (w, h, slim) => `${w}×${h} · ${slim ? 'slim (Alex) arms' : 'classic (Steve) arms'}`;

// Files that open instead of being applied when dropped on a slot.
export const opensAsFile = (name) => /\.(jar|zip|bbmodel)$/i.test(String(name ?? ''));

// ---------------------------------------------------------------------------
// Mapping choices

// Key of a model's slot in the tab's remembered mappings.
export const mapKey = (modelId, slot) => modelId + '#' + slot;

// The mapping a slot shows and paints with: the edit's own (when it was made
// on this model and slot), else the one remembered for them ("saved"), else a
// fresh guess ({ map, how } from `guess()`).
export function currentMap(edit, modelId, slot, saved, guess) {
  if (edit?.map && (edit.modelId == null || (edit.modelId === modelId && edit.slot === slot))) {
    return { map: edit.map, how: edit.how || 'saved' };
  }
  if (saved) return { map: saved, how: 'saved' };
  return guess();
}
