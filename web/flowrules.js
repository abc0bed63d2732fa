// The rules of the save, export and rename flows that need no DOM: which
// dialog and buttons a save offers, the loader and result texts, the export
// menu, the rename field's normalisation and the renames list. Node tests
// import this module directly.

import { own } from './state.js';

const plural = (n, word, many = word + 's') => `${n} ${n === 1 ? word : many}`;

// ---------------------------------------------------------------------------
// Saving

// A zip of models (as opposed to a models folder on disk).
export const packIsZipOf = (cat) => cat?.kind === 'pack' && /\.zip$/i.test(cat?.fileName || '');

// The save dialog for a catalogue: { title, text, path (the known location or
// ''), tip (shown when the location is unknown), buttons: [{ label, cls, value }] }.
// A button's value is the save mode, or null for "Cancel".
export function saveDialogOf(cat) {
  const path = cat?.filePath || '';
  const known = !!path;
  const cancel = { label: 'Cancel', cls: 'dark', value: null };
  if (cat?.kind === 'pack' && !packIsZipOf(cat)) {
    return {
      title: 'SAVE SKINS',
      text: 'The changed skin PNGs (and any changed .bbmodel files) are written as files. Every replaced file is backed up first into a “.pelterra-backup” folder.',
      path,
      tip: known ? '' : 'This folder was dropped in, so choose where to write the changed files (pick the same models folder to update it in place).',
      buttons: [
        cancel,
        known ? { label: 'Write into this folder', value: 'overwrite' } : null,
        known ? { label: 'Write to another folder…', cls: 'stone', value: 'saveas' } : { label: 'Choose folder…', value: 'saveas' },
      ].filter(Boolean),
    };
  }
  const bb = cat?.kind === 'bbmodel';
  const modJar = !cat?.kind;
  let saveAs = 'Save as new jar…';
  if (bb) saveAs = 'Save as new .bbmodel…';
  else if (packIsZipOf(cat)) saveAs = 'Save as new zip…';
  return {
    title: bb ? 'SAVE MODEL' : 'SAVE MOD',
    text: bb
      ? 'How do you want to save the Blockbench model? The new textures are stored inside the .bbmodel. (Close it in Blockbench first, or Blockbench may overwrite it.)'
      : 'How do you want to save the reskinned mod?',
    path,
    tip: known ? '' : 'Tip: the original location is unknown (it was dropped in), so “Save as” is the safe choice.',
    buttons: [
      cancel,
      known ? { label: 'Overwrite original', cls: 'stone', value: 'overwrite' } : null,
      modJar ? { label: 'Install to mods folder', cls: 'gold', value: 'mods' } : null,
      { label: saveAs, value: 'saveas' },
    ].filter(Boolean),
  };
}

export const NO_CHANGES = Object.freeze({
  title: 'NO CHANGES YET',
  text: 'You have not replaced any skins. Save an unchanged copy anyway?',
  confirm: 'Save copy',
});

// Saving with nothing to write asks first; the all-textures zip never asks.
export const asksBeforeSaving = (mode, n, r) => n === 0 && r === 0 && mode !== 'zip';

// [title, line] of the loading overlay while the engine saves.
export function saveLoaderOf(mode, n) {
  if (mode === 'zip') return ['EXPORTING', 'Packing every texture…'];
  return ['BUILDING JAR', `Writing ${plural(n, 'new texture')} into the mod…`];
}

// The save request body. Renames never travel with the all-textures zip.
export function saveBodyOf(mode, out, renames) {
  return { mode, replacements: { ...out }, renames: mode === 'zip' ? {} : { ...renames } };
}

// The result dialog of a save: { title, lines } where each line is
// { text } or { hl: path } or { text, hl } or { lime }.
export function saveResultOf(mode, reply, renames) {
  const zip = mode === 'zip';
  const folder = !!reply?.folder;
  const n = Number(reply?.replaced) || 0;
  const lines = [];
  if (zip) lines.push({ text: 'All textures were exported to:' });
  else if (folder) lines.push({ text: `${plural(n, 'file')} written into:` });
  else lines.push({ text: `${plural(n, 'texture')} replaced. Saved to:` });
  lines.push({ hl: String(reply?.path ?? '') });
  if (reply?.backup) {
    lines.push({
      text: folder ? 'The old files were backed up to: ' : 'The previous file was backed up to: ',
      hl: String(reply.backup),
    });
  }
  const pairs = Object.entries(renames || {});
  if (!zip && pairs.length) {
    lines.push({ lime: 'Renamed: ' + pairs.map(([from, to]) => `/morph ${from} → /morph ${to}`).join(', ') });
  }
  // Older copies of the mod would stop the game's loader; the engine moved them.
  const aside = Array.isArray(reply?.movedAside) ? reply.movedAside : [];
  for (const m of aside) {
    const from = String(m?.from ?? '').split(/[\\/]/).pop();
    lines.push({ text: `Moved the old copy ${from} aside (the game no longer loads it): `, hl: String(m?.to ?? '') });
  }
  if (mode === 'mods') lines.push({ text: 'Restart Minecraft to load the new skins.' });
  return { title: zip ? 'EXPORTED!' : 'SAVED!', lines };
}

// After a save (not a textures zip): the tab's catalogue names the file it is
// now tied to; a jar reply also gives the new size.
export function tieToSaved(cat, reply) {
  const path = String(reply?.path ?? '');
  if (!cat || !path) return;
  cat.filePath = path;
  cat.fileName = path.split(/[\\/]/).filter(Boolean).pop() || cat.fileName;
  if (Number.isFinite(reply.bytes)) cat.sizeBytes = reply.bytes;
}

// The result dialog's buttons: "Show in folder" only where the engine can
// hand a path to the file manager.
export function resultButtons(native) {
  return [native ? { label: 'Show in folder', cls: 'dark', value: 'reveal' } : null, { label: 'OK', value: 'ok' }].filter(Boolean);
}

// ---------------------------------------------------------------------------
// Exporting

// The Export button's entries as data: { key, label, sub, disabled }, '-' for
// the separator. `selected` is the selected model subject or null.
export function exportMenuOf({ selected, picked, models }) {
  const items = [];
  if (selected) items.push({ key: 'this', label: 'Export this model', sub: selected.name || selected.id });
  items.push(picked > 0
    ? { key: 'picked', label: `Export selected models (${picked})`, sub: 'the models ticked in the list' }
    : { key: 'picked', label: 'Export selected models (0)', sub: 'tick models with “Select models” first', disabled: true });
  items.push({
    key: 'all', label: `Export all models (${models})`, sub: 'every model in this tab, with your new skins', disabled: models === 0,
  });
  items.push('-', { key: 'zip', label: 'Every texture as one .zip', sub: 'all PNG skins, changed ones included' });
  return items;
}

// One model of a Blockbench file can go out as a .bbmodel file of its own.
export function isSingleExport(ids, cat, models) {
  if (ids.length !== 1) return false;
  return cat?.kind === 'bbmodel' || own(models, ids[0])?.category === 'bbmodel';
}

export const EXPORT_TEXT =
  'Each model is exported with your new skins: .bbmodel files stay .bbmodel, BBS models keep their folder (model.bbs.json + skins + config), mod models export their skin PNGs.';

// The export dialog: { title, names, buttons }.
export function exportDialogOf(ids, cat, models) {
  const single = isSingleExport(ids, cat, models);
  const shown = ids.slice(0, 4).map((id) => own(models, id)?.display || id);
  const more = ids.length - shown.length;
  return {
    title: ids.length === 1 ? 'EXPORT MODEL' : `EXPORT ${ids.length} MODELS`,
    names: shown.join(', ') + (more > 0 ? ` … +${more} more` : ''),
    buttons: [
      { label: 'Cancel', cls: 'dark', value: null },
      single ? { label: 'Save .bbmodel file…', value: 'file' } : null,
      { label: 'Into a folder…', cls: single ? 'stone' : '', value: 'folder' },
      { label: 'As one .zip…', cls: 'stone', value: 'zip' },
    ].filter(Boolean),
  };
}

export const exportLoaderLine = (n) => `Writing ${n} model${n > 1 ? 's' : ''}…`;
export const exportResultLine = (count) => `${count} model${count > 1 ? 's' : ''} exported to:`;

// ---------------------------------------------------------------------------
// Renaming

export const RENAME_TEXT =
  'Rename this character everywhere in the mod: the name the code uses (commands such as /morph), its model, skin and spawn-egg files and its display name. Applied when you save.';
export const RENAME_EXAMPLE = 'wyvern';
export const MSG_NOT_ACCEPTED = "That name can't be used here";

// The name the field stands for: trimmed, lower case, every run of other
// characters than a–z, 0–9 and "_" made one "_", no "_" at either end.
export function normalizeName(text) {
  return String(text ?? '').trim().toLowerCase().replace(/[^a-z0-9_]+/g, '_').replace(/^_+|_+$/g, '');
}

// What the field shows while the user types: the normalised name, except
// that a separator just typed at the end stays as one "_", so a name such as
// big_dragon can be typed key by key. The name checked is normalizeName's.
export function fieldText(text, typing) {
  const name = normalizeName(text);
  const trailing = typing && name && /[^a-z0-9]$/.test(String(text ?? '').toLowerCase());
  return trailing ? name + '_' : name;
}

// The candidates of a /api/names reply, or the model's id alone.
export function candidatesOf(reply, modelId) {
  const list = Array.isArray(reply?.candidates) ? reply.candidates.filter((c) => c && c.name) : [];
  return list.length ? list : [{ name: String(modelId ?? ''), code: 0, files: 0 }];
}

export const candidateLabel = (c) => c.name + (c.code > 0 ? ` — used ${c.code}× in the code` : '');

// The preview of an accepted name: { head, counts, samples }.
export function previewOf(report, from, to) {
  const code = Number(report?.code) || 0;
  const files = Number(report?.files) || 0;
  const text = Number(report?.text) || 0;
  const parts = [];
  if (code) parts.push(`${code} name${code === 1 ? '' : 's'} in the code`);
  if (files) parts.push(`${plural(files, 'file')} renamed`);
  if (text) parts.push(`${text} other use${text === 1 ? '' : 's'} (models, lang, spawn egg)`);
  return {
    head: `/morph ${from}  →  /morph ${to}`,
    counts: parts.length ? parts.join(' · ') : 'Nothing in this file uses that name.',
    samples: (Array.isArray(report?.samples) ? report.samples : []).join('   '),
  };
}

// The renames after renaming `from` to `to`: any rename to the same new name,
// and any earlier rename of the same old name, gives way. Order is kept.
export function withRename(renames, from, to) {
  const out = Object.create(null);
  for (const [a, b] of Object.entries(renames || {})) if (b !== to && a !== from) out[a] = b;
  out[from] = to;
  return out;
}

// ---------------------------------------------------------------------------
// The renames of a tab, changed only through these operations. `tab` holds the
// tab's own maps ({ renames, renameHints }); they are changed in place, so a
// flow that fixed its tab when it started never writes into another one.

// Takes [from, to] pairs into a renames map, each as withRename does. The
// map is refilled in place, so whoever holds it sees the change, and the
// order of the renames stays the order they were made in.
export function takeRenames(renames, pairs) {
  let next = Object.assign(Object.create(null), renames);
  for (const [from, to] of pairs) next = withRename(next, from, to);
  for (const k of Object.keys(renames)) delete renames[k];
  Object.assign(renames, next);
}

// Renames `from` to `to` for a model; its rename hint has been answered.
export function renameModel(tab, modelId, from, to) {
  takeRenames(tab.renames, [[from, to]]);
  delete tab.renameHints[modelId];
}

// Takes back the rename of `from`.
export function undoRename(tab, from) {
  delete tab.renames[from];
}

// Offers renaming a model to a name taken from a file, unless that is its
// name already or another rename has taken it. Gives whether it was offered.
export function offerRenameHint(tab, modelId, hint) {
  if (!hint || modelId == null || hint === modelId || Object.values(tab.renames).includes(hint)) return false;
  tab.renameHints[modelId] = hint;
  return true;
}

// The user said no to a model's rename hint.
export function declineRenameHint(tab, modelId) {
  delete tab.renameHints[modelId];
}

// ---------------------------------------------------------------------------
// The live check of a new name. Checks run while the user types and their
// answers can come back in any order: only the newest question may show its
// answer or make a name acceptable, and nothing asked before the dialog
// closed counts after it. The state is a plain value; each step gives a new one.
//
// { asked: number of the newest question, pending: its { from, to } or null,
//   accepted: the { from, to } the engine last accepted or null }

export const CHECKS_START = Object.freeze({ asked: 0, pending: null, accepted: null });

// A new question (`pair` null when there is nothing to check): whatever was
// accepted before no longer holds. Its ticket is the new state's `asked`.
export const askCheck = (state, pair) => ({ asked: state.asked + 1, pending: pair || null, accepted: null });

// Whether the answer to `ticket` is still the one to show.
export const isNewestCheck = (state, ticket) => ticket === state.asked;

// The engine accepted the question behind `ticket`; a stale ticket changes nothing.
export const acceptCheck = (state, ticket) =>
  isNewestCheck(state, ticket) && state.pending ? { ...state, pending: null, accepted: state.pending } : state;

// The dialog closed: answers still on their way no longer count.
export const closeChecks = (state) => ({ ...state, asked: state.asked + 1, pending: null });

// Whether renaming `from` to `to` is what the engine accepted last.
export const isAccepted = (state, from, to) => !!state.accepted && state.accepted.from === from && state.accepted.to === to;

export const renamedToast = (from, to) => `Renamed ${from} → ${to} (applied when you save)`;
