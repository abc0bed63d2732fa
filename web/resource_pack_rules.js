// Rules of the resource-pack flows that need no DOM: when the save dialog
// offers a pack, what it says, and the texts of the pack's save and apply
// results. Node tests import this module directly.

const plural = (n, word, many = word + 's') => `${n} ${n === 1 ? word : many}`;
const list = (v) => (Array.isArray(v) ? v.map(String) : []);

export const PACK_LINE =
  'Save as resource pack: the mod stays untouched and the game loads your skins over it, so they keep working when the mod updates.';
export const PACK_RENAMES_WARN =
  'A resource pack carries only new display names: renaming names in the code and file names needs a jar save.';
export const APPLY_TEXT =
  'Every texture of the pack at a path this mod has becomes a new skin (one step, undone with one Undo); new English names of models become renames. Pack files this mod does not have are listed afterwards.';
export const ENABLE_LINE = 'Turn it on in Minecraft under Options → Resource Packs.';

// A mod jar, or a zip of models whose textures live under assets/.
export function packOffered(cat) {
  if (!cat) return false;
  if (!cat.kind) return true;
  const zip = cat.kind === 'pack' && /\.zip$/i.test(cat.fileName || '');
  return zip && Object.keys(cat.textures || {}).some((p) => p.startsWith('assets/'));
}

// The save dialog's pack choice: { lines: [{ text } | { warn }], buttons }
// or null where a pack cannot hold the file's changes.
export function packChoiceOf(cat, renames) {
  if (!packOffered(cat)) return null;
  const lines = [{ text: PACK_LINE }];
  if (Object.keys(renames || {}).length) lines.push({ warn: PACK_RENAMES_WARN });
  return {
    lines,
    buttons: [
      { label: 'Save as resource pack', cls: 'gold', value: 'pack' },
      { label: 'Resource pack as…', cls: 'stone', value: 'pack-as' },
    ],
  };
}

export const packLoaderOf = (n) => ['BUILDING PACK', `Writing ${plural(n, 'texture')} into a resource pack…`];

// Lines: { text } | { hl } | { text, hl } | { lime } | { warn } | { items }.
export function packResultOf(reply) {
  const n = Number(reply?.replaced) || 0;
  const keys = Number(reply?.langKeys) || 0;
  const lines = [{ text: `${plural(n, 'texture')} written into the resource pack:` }, { hl: String(reply?.path ?? '') }];
  if (reply?.backup) lines.push({ text: 'The previous pack was backed up to: ', hl: String(reply.backup) });
  if (keys) lines.push({ lime: `${plural(keys, 'translation')} with the new names` });
  const from = Number(reply?.minFormat) || 0;
  const to = Number(reply?.maxFormat) || 0;
  if (from) lines.push({ text: from === to ? `Pack format ${from}` : `Pack formats ${from}–${to}` });
  if (reply?.note) lines.push({ warn: 'Note: ' + reply.note });
  const skipped = list(reply?.skipped);
  if (skipped.length) lines.push({ warn: `Left out (not under assets/): ${skipped.join(', ')}` });
  lines.push({ text: ENABLE_LINE });
  return { title: 'SAVED!', lines };
}

export const applyLoaderLine = (n) => `Applying ${plural(n, 'texture')}…`;

// The result of applying a pack: { title, lines, toast }.
export function applyResultOf(reply, applied) {
  const name = String(reply?.name || 'the pack');
  const unchanged = Number(reply?.unchanged) || 0;
  const renames = Object.entries(reply?.renames || {});
  const unmatched = list(reply?.unmatched);
  const skipped = list(reply?.skipped);
  const lines = [{ text: `${plural(applied, 'texture')} applied from ${name}` }];
  if (unchanged) lines.push({ text: `${plural(unchanged, 'texture')} already the same` });
  if (renames.length) lines.push({ lime: 'Renamed: ' + renames.map(([a, b]) => `/morph ${a} → /morph ${b}`).join(', ') });
  if (unmatched.length) {
    lines.push({ warn: `${plural(unmatched.length, 'pack file')} ${unmatched.length === 1 ? 'matches' : 'match'} nothing in this mod (moved or removed?):` });
    lines.push({ items: unmatched });
  }
  if (skipped.length) {
    lines.push({ text: `${plural(skipped.length, 'file')} left alone (not textures):` });
    lines.push({ items: skipped });
  }
  return { title: 'PACK APPLIED', lines };
}
