// The pending-changes panel and the header's counters: a row per edit with
// its before and after, the count, the save button, undo and redo, the
// window title. Rebuilt whole from the tab's state.
import { S, dict, own } from './state.js';
import { $, h } from './ui.js';
import { fileURL } from './api.js';
import { hooks } from './hooks.js';
import { renderTabs } from './shell.js';
import { fillView } from './pictures.js';
import { lastPart, firstFrameRect } from './listrules.js';
import { describePlace as placeOf } from './subjectrules.js';
import { changesHeading, changeRows, glowWarnings, saveLabel, saveTitle, windowTitle } from './changesrules.js';
import { pendingCount } from './editrules.js';

const textures = () => S.cat?.textures || {};
const effectiveNow = () => hooks.effective() || { out: dict(), origin: dict() };
const describePlace = (path) => placeOf(path, textures(), S.models);

// ---------------------------------------------------------------------------
// Pending changes and the header

export function renderChanges() {
  const box = $('changes');
  box.replaceChildren();
  if (!S.cat) return;
  const eff = effectiveNow();
  const hasEdits = Object.keys(S.edits).length > 0;
  box.appendChild(h('div', { class: 'chhead' },
    h('h2', { class: 'sechead' }, changesHeading(pendingCount(S))),
    hasEdits ? h('button', { class: 'btn small red', type: 'button', onclick: () => hooks.resetAll() }, 'Clear') : null));
  if (!hasEdits) {
    box.appendChild(h('div', { class: 'dim chnone' }, 'No changes yet. Drop a PNG onto a NEW SKIN slot.'));
    return;
  }
  for (const { path, extra } of changeRows(S.edits, eff)) {
    const t = own(textures(), path) || { name: lastPart(path) };
    const before = h('div', { class: 'th26 checker' });
    const after = h('div', { class: 'th26 checker' });
    fillView(before, fileURL(path), false, firstFrameRect(t));
    fillView(after, own(eff.out, path) ?? S.edits[path].data, false, firstFrameRect(t));
    box.appendChild(h('div', { class: 'chrow', 'data-path': path },
      before, h('span', { class: 'charrow' }, '→'), after,
      h('div', { class: 'chtx', role: 'button', onclick: () => hooks.jumpToSource(path) },
        h('b', null, describePlace(path)), h('small', null, t.name + (extra > 0 ? ` +${extra}` : ''))),
      h('button', { class: 'btn small icon red', type: 'button', title: 'Remove this change', onclick: () => hooks.removeEdit(path) }, '✕')));
    for (const w of glowWarnings(textures(), S.edits).filter((x) => x.path === path)) {
      box.appendChild(h('div', { class: 'warn chglow', role: 'button', onclick: () => hooks.jumpToSource(w.glow) }, '⚠ ' + w.text));
    }
  }
}

export function refreshTop() {
  // Nothing is pending once a save holds all of it.
  const n = S.cat ? pendingCount(S) : 0;
  $('chgCount').textContent = String(n);
  $('bSave').disabled = !S.cat;
  $('bExport').disabled = !S.cat;
  $('saveTxt').textContent = saveLabel(S.cat);
  $('bSave').title = saveTitle(S.cat);
  $('bUndo').disabled = !(S.hist && S.hist.length);
  $('bRedo').disabled = !(S.fut && S.fut.length);
  document.title = windowTitle(S.cat, n);
  renderTabs();
}
