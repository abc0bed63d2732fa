// The rules of the export flow that need no DOM: the Export button's menu,
// the export dialog and its texts. Node tests import this module directly.

import { own } from './state.js';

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
