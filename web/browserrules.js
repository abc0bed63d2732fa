// Rules of the catalogue browser and the subject view that need no page
// elements: categories and their counts, filtering, list groups and
// sub-lines, change markers, roles of textures, bone and place names, rename
// matches and the texts the slot panels and the changes panel show. Node
// tests import this module directly.

import { own, copiesIn } from './state.js';

// Category chips in their order, with the list headings of their groups.
export const CATS = Object.freeze([
  { key: 'all', label: 'All', heading: null },
  { key: 'bbmodel', label: '.bbmodel', heading: 'BLOCKBENCH MODELS (.bbmodel)' },
  { key: 'bbs', label: 'BBS', heading: 'BBS MODELS (model.bbs.json)' },
  { key: 'character', label: 'Characters', heading: 'PLAYERS & VILLAGERS' },
  { key: 'creature', label: 'Creatures', heading: 'CREATURES' },
  { key: 'prop', label: 'Props', heading: 'PROPS & ITEMS' },
  { key: 'scene', label: 'Scenes', heading: 'SCENES' },
  { key: 'other', label: 'Loose', heading: 'LOOSE TEXTURES' },
]);

const CAT_TAGS = Object.freeze({
  character: 'Character',
  creature: 'Creature',
  prop: 'Prop / item',
  scene: 'Scene',
  bbs: 'BBS model',
  bbmodel: 'Blockbench model',
});

const count = (map) => (map ? Object.keys(map).length : 0);

/** List heading of a category: its row's heading, else the text in capitals. */
export function catHeading(cat) {
  const row = CATS.find((c) => c.key === cat && c.heading);
  return row ? row.heading : String(cat ?? '').toUpperCase();
}

/** The green tag of a model's category in the subject view. */
export const catTag = (cat) => own(CAT_TAGS, cat) ?? String(cat ?? '');

/** Chips to draw: {key, label, count, on}; empty categories left out, "All" never. */
export function chipRows(subjects, filter) {
  const counts = new Map();
  for (const s of subjects) counts.set(s.cat, (counts.get(s.cat) || 0) + 1);
  const rows = [];
  for (const c of CATS) {
    const n = c.key === 'all' ? subjects.length : counts.get(c.key) || 0;
    if (n === 0 && c.key !== 'all') continue;
    rows.push({ key: c.key, label: c.label, count: n, on: c.key === filter });
  }
  return rows;
}

// Made once per subject: a search runs over every subject at each keystroke.
const searchTexts = new WeakMap();

/** The text a search runs over: name, id and slot paths. */
export function searchText(s) {
  let text = searchTexts.get(s);
  if (text === undefined) {
    text = `${s.name ?? ''} ${s.id ?? ''} ${(s.slots || []).join(' ')}`.toLowerCase();
    searchTexts.set(s, text);
  }
  return text;
}

export function passes(s, filter, q) {
  if (filter && filter !== 'all' && s.cat !== filter) return false;
  const needle = String(q ?? '').trim().toLowerCase();
  return !needle || searchText(s).includes(needle);
}

const needleOf = (q) => String(q ?? '').trim().toLowerCase();

export function visibleSubjects(subjects, filter, q) {
  const needle = needleOf(q);
  const all = !filter || filter === 'all';
  if (all && !needle) return subjects.slice();
  return subjects.filter((s) => (all || s.cat === filter) && (!needle || searchText(s).includes(needle)));
}

/**
 * visibleSubjects(subjects, filter, q), made from an earlier search's result
 * when the new search can only narrow it: `was` is { subjects, filter, q,
 * visible } of that search (or null). A keystroke that adds to the search
 * text then looks only at what the last one kept.
 */
export function narrowSubjects(subjects, filter, q, was) {
  const needle = needleOf(q);
  if (was && was.subjects === subjects && was.filter === filter && Array.isArray(was.visible) && needle.includes(needleOf(was.q))) {
    return visibleSubjects(was.visible, filter, q);
  }
  return visibleSubjects(subjects, filter, q);
}

/** List rows: {heading} before each run of one category, then {subject}. */
export function groupRows(visible) {
  const rows = [];
  let last;
  visible.forEach((s, i) => {
    if (i === 0 || s.cat !== last) rows.push({ heading: catHeading(s.cat) });
    last = s.cat;
    rows.push({ subject: s });
  });
  return rows;
}

export const lastPart = (path) => String(path ?? '').split('/').pop();

/** The small line under a list item's name; `groups` is the catalogue's copyGroups. */
export function subLine(s, textures, groups) {
  if (s.type !== 'model') {
    const t = s.tex || own(textures, s.slots?.[0]) || {};
    return `${t.w ?? 0}×${t.h ?? 0} · ${t.folder ?? ''}`;
  }
  const m = s.model || {};
  const n = s.slots.length;
  let out = m.folder ? lastPart(m.folder) + ' · ' : '';
  out += `${n} texture${n > 1 ? 's' : ''}`;
  const copies = new Set();
  for (const p of s.slots) for (const c of copiesIn(textures, groups, p)) copies.add(c);
  if (copies.size) out += ` · ${copies.size} linked`;
  if (m.stoneOf) out += ' · stone';
  return out;
}

/** Where an origin record says the new data came from. */
export const originSrc = (o) => o?.src ?? o?.from ?? o?.source ?? null;

/** A list item's marker: "mod" (an edit of its own), "link" (new data through a copy or twin) or null. */
export function subjState(s, eff) {
  const origin = eff?.origin || {};
  let link = false;
  for (const p of s.slots || []) {
    const o = own(origin, p);
    if (!o) continue;
    if (o.kind === 'user') return 'mod';
    link = true;
  }
  return link ? 'link' : null;
}

export const STATE_TITLES = Object.freeze({ mod: 'You changed this', link: 'Updated through a linked copy' });

// ---------------------------------------------------------------------------
// Roles, bones and places

// A word "head" at the start or after a blank, "›" or "_", with no letter,
// digit or "_" after it.
const HEAD_WORD = /(?:^|[\s›_])head(?![a-z0-9_])/;

export function isBodyBone(name) {
  const n = String(name ?? '').toLowerCase();
  return n.endsWith('head') || HEAD_WORD.test(n) || n.includes('chest') || n.includes('body') || n.includes('torso');
}

/** What a texture is to its model. */
export function roleOf(slot, model) {
  if (!model || !slot) return 'Texture';
  const bones = slot.bones || [];
  const body = bones.some(isBodyBone);
  if (model.category === 'scene') {
    const limb = bones.some((b) => /arm|leg/i.test(String(b)));
    return body && limb ? 'Actor skin' : 'Scene texture';
  }
  if (model.humanoid) return body ? 'Main skin' : 'Attached part';
  return 'Model texture';
}

/** A bone name for people: a short lower-case prefix and underscores go. */
export const prettyBone = (name) => String(name ?? '').replace(/^[a-z]{1,4}_/, '').replace(/_/g, ' ');

export const isHiddenBone = (name) => /^(mcfx_|fx_)/.test(String(name ?? ''));

export const BONE_CAP = 40;

/** The bone chips of a slot: at most 40 visible names and how many more there are. */
export function boneChips(bones, cap = BONE_CAP) {
  const shown = (bones || []).filter((b) => !isHiddenBone(b));
  return { names: shown.slice(0, cap).map(prettyBone), more: Math.max(0, shown.length - cap) };
}

export function usesHeading(role, model) {
  if (role === 'Attached part') return 'STITCHED ONTO THESE ATTACHED MODEL PARTS';
  if (model?.humanoid && role !== 'Scene texture') return 'WRAPPED AROUND THESE BODY PARTS';
  return 'PAINTED ON THESE MODEL PARTS';
}

export const copiesHeading = (n) => `SAME SKIN IS ALSO USED IN ${n} OTHER PLACE${n > 1 ? 'S' : ''} — THEY UPDATE TOGETHER`;

/** Models that paint a texture: the ids its record lists, known to the tab. */
export function modelsUsing(path, textures, models) {
  const ids = own(textures, path)?.models || [];
  return ids.map((id) => own(models, id)).filter(Boolean);
}

/** Where a texture is used, in words. */
export function describePlace(path, textures, models) {
  const users = modelsUsing(path, textures, models);
  if (users.length) return users.map((m) => m.display || m.id).join(', ');
  const t = own(textures, path) || {};
  if (t.codeRefs?.length) return 'Code: ' + t.codeRefs.join(', ');
  if (t.jsonRefs?.length) return 'Item/block model';
  return 'Not referenced';
}

/** The first rename, in the order made, that names this model. */
export function renameOf(model, renames) {
  if (!model) return null;
  const id = String(model.id ?? '');
  const parts = id.split('_');
  const files = (model.slots || []).map((s) => lastPart(s.texture));
  for (const [from, to] of Object.entries(renames || {})) {
    if (!from) continue;
    if (id === from || parts.includes(from) || files.some((f) => f.startsWith(from))) return { from, to };
  }
  return null;
}

// ---------------------------------------------------------------------------
// Subjects, slots and their views

export const isMesh = (model) => model?.format === 'qon' || model?.format === 'geo';

/** Humanoid for thumbnails and figures: a humanoid model, or a loose texture of kind "skin". */
export function isHumanoidSubject(s, textures) {
  if (s.type === 'model') return !!s.model?.humanoid;
  return (s.tex || own(textures, s.slots?.[0]))?.kind === 'skin';
}

export const slotOf = (model, path) => (model?.slots || []).find((s) => s.texture === path) || null;

/** Whether a slot can show its parts (and gets the mapper). */
export const canShowParts = (model, path) => isMesh(model) && !!slotOf(model, path);

export const isWide = (w, h) => h > 0 && w / h >= 1.6;

export function isHumanoidSkin(s, t, role, textures) {
  return isHumanoidSubject(s, textures) && !!t && t.w > 0 && t.w === t.h &&
    (role === 'Main skin' || role === 'Actor skin' || role === 'Texture');
}

/** The old card's view: "figure", "parts" or "texture". */
export function cardView(fig, humanoidSkin, parts) {
  if (fig === true && humanoidSkin) return 'figure';
  if (fig === 'parts' && parts) return 'parts';
  return 'texture';
}

export const sizeText = (t) => `${t?.w ?? 0}×${t?.h ?? 0} · ${((t?.bytes ?? 0) / 1024).toFixed(1)} KB`;

export const slotHeading = (i, role) => `#${i + 1}  ${String(role).toUpperCase()}`;

/** The arrow between the cards: lit or not, and its caption. */
export function arrowOf(origin, hasNew) {
  if (!hasNew) return { lit: false, caption: 'DROP →' };
  return { lit: true, caption: origin?.kind === 'user' || !origin ? 'REPLACED' : 'SYNCED' };
}

export function newCardLabel(origin) {
  if (origin?.kind === 'linked') return 'SYNCED COPY';
  if (origin?.kind === 'stone') return 'AUTO PETRIFIED';
  return 'NEW SKIN';
}

export const statusWord = (edit, hasNew) => (edit ? 'ready' : hasNew ? 'linked' : 'empty');

/** File name the new card's "Save" button offers. */
export function newSaveName(edit, t) {
  const base = (edit?.name || t?.name || 'texture').replace(/\.png$/i, '');
  return base + '_new.png';
}

/** Whether a copy chip is ticked. */
export function copyTicked(copy, edit, out, applyLinked) {
  if (edit) return !(edit.excluded || []).includes(copy);
  if (own(out, copy) !== undefined) return true;
  return !!applyLinked;
}

export function detailsSummary(parts, copies) {
  const bits = [];
  if (parts > 0) bits.push(`${parts} part${parts > 1 ? 's' : ''}`);
  if (copies > 0) bits.push(`${copies} linked cop${copies > 1 ? 'ies' : 'y'}`);
  return bits.join(' · ');
}

export const stoneUpdates = (name, n) => `updates ${name} (${n} texture${n > 1 ? 's' : ''})`;

export const syncedNote = (place) =>
  `This texture is being updated automatically from “${place}”. Dropping a skin here overrides it just for this texture.`;

export const renamedNote = (from, to) => `Renamed: ${from} → ${to} — after saving, commands use /morph ${to}`;

export const hintNote = (hint, id) =>
  `New skin “${hint}” — rename this character to ${hint} too? Then /morph ${id} becomes /morph ${hint}.`;

/** The first subject whose slots contain a texture path. */
export const subjectWithSlot = (subjects, path) => subjects.find((s) => (s.slots || []).includes(path)) || null;

// ---------------------------------------------------------------------------
// Pending changes and the header

export const changesHeading = (n) => `PENDING CHANGES · ${n} FILE${n === 1 ? '' : 'S'}`;

/** Rows of the changes panel: one per edit in edit order, with how many other files follow it. */
export function changeRows(edits, eff) {
  const origin = eff?.origin || {};
  const followers = new Map();
  for (const [path, o] of Object.entries(origin)) {
    if (!o || o.kind === 'user') continue;
    const src = originSrc(o);
    followers.set(src, (followers.get(src) || 0) + 1);
  }
  return Object.keys(edits || {}).map((path) => ({ path, extra: followers.get(path) || 0 }));
}

export const badgeCount = (eff, renames) => count(eff?.out) + count(renames);

export function saveLabel(cat) {
  if (cat?.kind === 'bbmodel') return 'Save .bbmodel';
  if (cat?.kind === 'pack') return /\.zip$/i.test(cat.fileName || '') ? 'Save ZIP' : 'Save skins';
  return 'Save JAR';
}

export const saveTitle = (cat) =>
  cat?.kind === 'bbmodel' ? 'Save the Blockbench model with the new textures (Ctrl+S)' : 'Save the reskinned mod (Ctrl+S)';

export function windowTitle(cat, n) {
  if (!cat) return 'Pelterra';
  return `Pelterra — ${cat.fileName}` + (n > 0 ? ` (${n} changed)` : '');
}

/** The first subject to select after loading: the first character, else the first. */
export const firstSubject = (subjects) => subjects.find((s) => s.cat === 'character') || subjects[0] || null;
