// The export flow: the Export button's menu and the dialog that exports
// models (with the new skins) through the engine; the all-textures zip is a
// save.
import { S } from './state.js';
import { h, modal, loader, menu } from './ui.js';
import { sfx } from './sound.js';
import { save, engineStep, showResult, effectiveOut, tabQuery } from './save.js';
import * as rules from './exportrules.js';

export function exportMenu(anchor) {
  if (!S.cat) return;
  const subject = S.sel ? S.byKey[S.sel] : null;
  const selected = subject?.type === 'model' ? subject : null;
  const picked = Object.keys(S.picked || {});
  const all = S.subjects.filter((s) => s.type === 'model').map((s) => s.model.id);
  const actions = {
    this: () => exportModels([selected.model.id]),
    picked: () => exportModels(picked),
    all: () => exportModels(all),
    zip: () => save('zip'),
  };
  const items = rules.exportMenuOf({ selected, picked: picked.length, models: all.length });
  return menu(anchor, items.map((it) => (it === '-' ? it : { ...it, action: actions[it.key] })));
}

export async function exportModels(ids) {
  const list = [...(ids || [])];
  if (!list.length || !S.cat) return;
  sfx.click();
  const cat = S.cat;
  const d = rules.exportDialogOf(list, cat, S.models);
  const body = h('div', null, h('p', { class: 'names' }, d.names), h('p', null, rules.EXPORT_TEXT));
  const as = await modal(d.title, body, d.buttons);
  if (!as) return;
  loader(true, 'EXPORTING', rules.exportLoaderLine(list.length));
  const reply = await engineStep('/api/export?' + tabQuery(cat), { models: list, as, replacements: effectiveOut() });
  if (!reply) return;
  await showResult('EXPORTED!', [{ text: rules.exportResultLine(Number(reply.count) || 0) }, { hl: String(reply.path ?? '') }], reply.path);
}
