// The flows that hand the user's work to the engine: saving the reskinned
// file, exporting models and textures, saving one PNG, and planning a rename
// that is previewed live and applied when saving. Each asks with a dialog,
// shows the loader while the engine works and ends in a result or a toast.
import { h, toast, modal, loader, menu } from './ui.js';
import { api, apiCatalog, readFile } from './api.js';
import { showFileView, takeRefiled } from './shell.js';
import { S, readReply, savedMark } from './state.js';
import { hooks } from './hooks.js';
import { sfx } from './sound.js';
import * as rules from './flowrules.js';

const ERROR_MS = 7000;
const CHECK_DELAY_MS = 250;
const FIRST_CHECK_MS = 50;

const enc = encodeURIComponent;

// The tab travels with every request, fixed when the flow starts, so a reply
// can never be applied to another tab than the one that asked.
const tabQuery = (cat) => 'tab=' + enc(cat?.tab || '');

const postJSON = (path, body) =>
  api(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });

function failed(e, ms = ERROR_MS) {
  loader(false);
  sfx.error();
  toast(e?.message || String(e), 'err', ms);
}

// Sends a request the loading overlay is already covering. Gives the reply,
// or null when it failed (an error toast) or the user cancelled a dialog.
// With `inner`, the reply may hold a catalogue in that field, which is read
// off the main thread as an opening reply is.
async function engineStep(path, body, inner = '') {
  let reply;
  try {
    reply = inner
      ? await apiCatalog(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }, inner)
      : await postJSON(path, body);
  } catch (e) {
    failed(e);
    return null;
  }
  loader(false);
  if (!reply || reply.cancelled) return null;
  sfx.levelup();
  return reply;
}

const effectiveOut = () => ({ ...(hooks.effective()?.out || {}) });

export const packIsZip = () => rules.packIsZipOf(S.cat);

// ---------------------------------------------------------------------------
// Result dialogs

function resultLine(line) {
  if (line.lime) return h('p', { class: 'lime' }, line.lime);
  if (line.text && line.hl) return h('div', null, h('p', null, line.text), h('div', { class: 'hl' }, h('bdi', null, line.hl)));
  if (line.hl !== undefined) return h('div', { class: 'hl' }, h('bdi', null, line.hl));
  return h('p', null, line.text);
}

async function showResult(title, lines, path) {
  const choice = await modal(title, h('div', { class: 'result' }, lines.map(resultLine)), rules.resultButtons(S.native));
  // The file manager opens on its own; nothing waits for it.
  if (choice === 'reveal' && path) api('/api/reveal?p=' + enc(path)).catch(() => {});
}

// ---------------------------------------------------------------------------
// Saving

export async function saveMenu() {
  if (!S.cat) return;
  sfx.click();
  const d = rules.saveDialogOf(S.cat);
  const pack = hooks.packSaveChoice(S.cat, S.renames);
  const body = h('div', null,
    h('p', null, d.text),
    d.path ? h('div', { class: 'hl' }, h('bdi', null, d.path)) : h('p', { class: 'warn' }, d.tip),
    ...(pack?.lines || []).map((l) => h('p', { class: l.warn ? 'warn' : 'dim' }, l.warn || l.text)));
  const mode = await modal(d.title, body, [...d.buttons, ...(pack?.buttons || [])]);
  if (mode === 'pack' || mode === 'pack-as') await hooks.savePack(mode === 'pack-as');
  else if (mode) await save(mode);
}

export async function save(mode) {
  if (!S.cat) return;
  sfx.click();
  const cat = S.cat;
  const renames = { ...S.renames };
  const out = effectiveOut();
  const n = Object.keys(out).length;
  const mark = savedMark(S, out);
  if (rules.asksBeforeSaving(mode, n, Object.keys(renames).length)) {
    const { title, text, confirm } = rules.NO_CHANGES;
    const go = await modal(title, text, [{ label: 'Cancel', cls: 'dark', value: null }, { label: confirm, value: 'copy' }]);
    if (go !== 'copy') return;
  }
  loader(true, ...rules.saveLoaderOf(mode, n));
  const reply = await engineStep('/api/save?' + tabQuery(cat), rules.saveBodyOf(mode, out, renames), 'catalog');
  if (!reply) return;
  if (mode !== 'zip' && reply.catalog && typeof reply.catalog === 'object') {
    // The engine now holds the written file as the tab's file: the tab shows
    // it, also after a reload, and later saves build on it.
    await takeRefiled(cat, reply.catalog, mark);
  } else if (mode !== 'zip') {
    // Later saves, and the "known" test of the save dialog, refer to the new
    // file, and so do the header and the status bar. What was sent is saved:
    // the tab is clean until the next change.
    rules.tieToSaved(cat, reply);
    if (S.cat === cat) {
      S.saved = mark;
      showFileView(cat);
    }
    hooks.refreshTop();
  }
  // The first install stores the mods folder the engine asked for.
  if (reply.modsFolder) S.cfg.modsFolder = reply.modsFolder;
  const { title, lines } = rules.saveResultOf(mode, reply, renames);
  await showResult(title, lines, reply.path);
}

// ---------------------------------------------------------------------------
// Exporting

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

// ---------------------------------------------------------------------------
// One PNG

async function asDataURL(url) {
  if (/^data:/.test(url)) return url;
  const res = await fetch(url);
  if (!res.ok) readReply(false, res.statusText, await res.text());
  return readFile(await res.blob());
}

export async function savePng(url, name) {
  sfx.click();
  try {
    const data = await asDataURL(String(url || ''));
    if (!S.native) {
      const a = h('a', { href: data, download: name || 'texture.png', hidden: true });
      document.body.appendChild(a);
      a.click();
      a.remove();
      return;
    }
    const reply = await postJSON('/api/savepng', { name, data });
    if (!reply || reply.cancelled) return;
    sfx.orb();
    toast('Saved ' + reply.path);
  } catch (e) {
    sfx.error();
    toast(e?.message || String(e), 'err');
  }
}

// ---------------------------------------------------------------------------
// Renaming

// The names a model can be renamed from, as the engine lists them; the
// model's id alone when it cannot say.
async function nameCandidates(model, cat) {
  let reply = null;
  try {
    reply = await api('/api/names?model=' + enc(model.id) + '&' + tabQuery(cat));
  } catch {
    // The model's id alone is still a name to rename.
  }
  return rules.candidatesOf(reply, model.id);
}

// The dialog's elements: the current name (a list when there are several),
// the new name's field and the live preview under it.
function renameView(candidates, suggested) {
  let select = null;
  let current;
  if (candidates.length > 1) {
    select = h('select', { class: 'rnlist', 'aria-label': 'Current name' },
      candidates.map((c) => h('option', { value: c.name }, rules.candidateLabel(c))));
    current = h('div', { class: 'rnrow' }, h('span', null, 'Current name:'), select);
  } else {
    current = h('p', { class: 'rnrow' }, 'Current name: ', h('b', { class: 'rncur' }, candidates[0].name));
  }
  const input = h('input', {
    type: 'text', class: 'rnname', maxlength: '32', spellcheck: 'false', autocomplete: 'off',
    placeholder: 'new name, e.g. ' + rules.RENAME_EXAMPLE, 'aria-label': 'New name',
  });
  input.value = suggested || '';
  const preview = h('div', { class: 'rnprev', 'aria-live': 'polite' });
  const body = h('div', { class: 'rename' }, h('p', null, rules.RENAME_TEXT), current, input, preview);
  return { body, select, input, preview, currentName: () => (select ? select.value : candidates[0].name) };
}

function showPreview(view, p) {
  view.preview.replaceChildren(
    h('div', { class: 'lime rnhead' }, p.head),
    h('div', null, p.counts),
    p.samples ? h('div', { class: 'dim rnsamples' }, p.samples) : null);
}

// Checks the typed name with the engine as the user types, a moment after the
// last key. Gives { check(typing), close() → the checks' final state }.
function liveCheck(view, cat) {
  const { input, preview } = view;
  let checks = rules.CHECKS_START;
  let timer = null;
  const check = (typing) => {
    const shown = rules.fieldText(input.value, typing);
    if (shown !== input.value) input.value = shown;
    clearTimeout(timer);
    const from = view.currentName();
    const to = rules.normalizeName(input.value);
    const pair = to && to !== from ? { from, to } : null;
    checks = rules.askCheck(checks, pair);
    const ticket = checks.asked;
    if (!pair) {
      preview.replaceChildren();
      return;
    }
    preview.replaceChildren(h('span', { class: 'dim' }, 'Checking…'));
    timer = setTimeout(async () => {
      try {
        const report = await api('/api/renamepreview?old=' + enc(from) + '&new=' + enc(to) + '&' + tabQuery(cat));
        if (!rules.isNewestCheck(checks, ticket)) return;
        checks = rules.acceptCheck(checks, ticket);
        showPreview(view, rules.previewOf(report, from, to));
      } catch (e) {
        if (!rules.isNewestCheck(checks, ticket)) return;
        preview.replaceChildren(h('div', { class: 'err' }, e?.message || String(e)));
      }
    }, CHECK_DELAY_MS);
  };
  const close = () => {
    clearTimeout(timer);
    checks = rules.closeChecks(checks);
    return checks;
  };
  return { check, close };
}

export async function renameFlow(model, suggested) {
  if (!model || !S.cat) return;
  sfx.click();
  const cat = S.cat;
  // The tab's own maps, in case another tab is shown when the dialog closes.
  const tab = { renames: S.renames, renameHints: S.renameHints };
  const view = renameView(await nameCandidates(model, cat), suggested);
  const { input } = view;
  const live = liveCheck(view, cat);

  input.addEventListener('input', (e) => live.check(e.inputType === 'insertText' && e.data?.length === 1));
  input.addEventListener('blur', () => {
    const full = rules.normalizeName(input.value);
    if (full !== input.value) input.value = full;
  });
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    input.closest('.modal')?.querySelector('.mbtns button:last-child')?.click();
  });
  view.select?.addEventListener('change', () => live.check(false));

  const opened = setTimeout(() => live.check(false), FIRST_CHECK_MS);
  const closed = modal('RENAME CHARACTER', view.body, [
    { label: 'Cancel', cls: 'dark', value: null },
    { label: 'Rename', value: 'rename' },
  ]);
  // The dialog is on screen now; the name field, not the list, takes the focus.
  input.focus();
  const choice = await closed;
  clearTimeout(opened);
  const checks = live.close();
  if (choice !== 'rename') return;

  const from = view.currentName();
  const to = rules.normalizeName(input.value.trim());
  if (!to || to === from) return;
  if (!rules.isAccepted(checks, from, to)) {
    sfx.error();
    toast(rules.MSG_NOT_ACCEPTED, 'err');
    return;
  }
  rules.renameModel(tab, model.id, from, to);
  sfx.levelup();
  toast(rules.renamedToast(from, to));
  if (S.cat === cat) hooks.afterChange();
}
