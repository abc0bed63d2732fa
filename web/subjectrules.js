// Rules of the subject view that need no page elements: category tags,
// roles of textures, bone and place names, rename matches, the origin of new
// data and the texts the slot panels show. Node tests import this module
// directly.

import { own } from './state.js';
import { lastPart, isHumanoidSubject } from './listrules.js';

const CAT_TAGS = Object.freeze({
  character: 'Character',
  creature: 'Creature',
  prop: 'Prop / item',
  scene: 'Scene',
  bbs: 'BBS model',
  bbmodel: 'Blockbench model',
  block: 'Block',
  item: 'Item',
});

/**
 * The size line of a model's tags: bones and faces, or for a block its
 * variants and their turns ("3 variants · turned 90°, 180°"), for an item its
 * faces.
 */
export function sizeTag(m) {
  if (m?.format === 'block' || m?.format === 'item') {
    const variants = Array.isArray(m.variants) ? m.variants : [];
    const turns = [...new Set(variants.flatMap((v) => [v.x ? `x ${v.x}°` : null, v.y ? `y ${v.y}°` : null]).filter(Boolean))];
    const parts = [];
    if (variants.length > 1) parts.push(`${variants.length} variants`);
    if (turns.length) parts.push('turned ' + turns.join(', '));
    parts.push(`${m.quadCount ?? 0} faces`);
    return parts.join(' · ');
  }
  return `${m?.boneCount ?? 0} bones · ${m?.quadCount ?? 0} faces`;
}

/** The green tag of a model's category in the subject view. */
export const catTag = (cat) => own(CAT_TAGS, cat) ?? String(cat ?? '');

/** Where an origin record says the new data came from. */
export const originSrc = (o) => o?.src ?? o?.from ?? o?.source ?? null;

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
