// The save flow: the save dialog, the request that saves the reskinned file,
// its result dialog, and saving one PNG. The loader covers the engine's work
// and the flow ends in a result or a toast. The export flow shares its
// engine step and result dialog.
import { S, readReply, savedMark } from './state.js';
import { h, toast, modal, loader } from './ui.js';
import { api, apiCatalog, readFile } from './api.js';
import { showFileView, takeRefiled } from './shell.js';
import { hooks } from './hooks.js';
import { sfx } from './sound.js';
import * as rules from './saverules.js';

const ERROR_MS = 7000;

const enc = encodeURIComponent;

// The tab travels with every request, fixed when the flow starts, so a reply
// can never be applied to another tab than the one that asked.
export const tabQuery = (cat) => 'tab=' + enc(cat?.tab || '');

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
export async function engineStep(path, body, inner = '') {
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

export const effectiveOut = () => ({ ...(hooks.effective()?.out || {}) });

export const packIsZip = () => rules.packIsZipOf(S.cat);

// ---------------------------------------------------------------------------
// Result dialogs

function resultLine(line) {
  if (line.lime) return h('p', { class: 'lime' }, line.lime);
  if (line.text && line.hl) return h('div', null, h('p', null, line.text), h('div', { class: 'hl' }, h('bdi', null, line.hl)));
  if (line.hl !== undefined) return h('div', { class: 'hl' }, h('bdi', null, line.hl));
  return h('p', null, line.text);
}

export async function showResult(title, lines, path) {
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
