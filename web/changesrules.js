// Rules of the pending-changes panel and the header's counters that need no
// page elements: the panel's rows and heading, the badge count, the save
// button's label and title, the window title. Node tests import this module
// directly.

import { originSrc } from './subjectrules.js';

const count = (map) => (map ? Object.keys(map).length : 0);

export const changesHeading = (n) => `PENDING CHANGES · ${n} FILE${n === 1 ? '' : 'S'}`;

/** Rows of the changes panel: one per edit in edit order, with how many other files follow it. */
export function changeRows(edits, eff) {
  const origin = eff?.origin || {};
  const followers = new Map();
  for (const o of Object.values(origin)) {
    if (!o || o.kind === 'user') continue;
    const src = originSrc(o);
    followers.set(src, (followers.get(src) || 0) + 1);
  }
  return Object.keys(edits || {}).map((path) => ({ path, extra: followers.get(path) || 0 }));
}

/**
 * Warnings for replaced textures whose glow layer (the catalogue's `glow`)
 * is left as it was: in the game it still glows with the old look.
 * [{ path, glow, text }] in edit order.
 */
export function glowWarnings(textures, edits) {
  const out = [];
  for (const path of Object.keys(edits || {})) {
    const glow = textures?.[path]?.glow;
    if (!glow || Object.prototype.hasOwnProperty.call(edits, glow)) continue;
    const name = String(glow).split('/').pop();
    out.push({ path, glow, text: `Its glow layer ${name} is not replaced: in the game the old look still glows over the new one` });
  }
  return out;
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
