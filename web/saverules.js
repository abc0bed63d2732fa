// The rules of the save flow that need no DOM: which dialog and buttons a
// save offers, when it asks first, the loader texts, the request body and
// the result texts. Node tests import this module directly.

const plural = (n, word, many = word + 's') => `${n} ${n === 1 ? word : many}`;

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
