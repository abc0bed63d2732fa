// The resource-pack flows: saving the tab's changes as a pack beside the
// game's mods folder (or where the user says), and applying a pack to the
// tab, its textures as edits in one step of history and its new English
// names as renames.
import { S } from './state.js';
import { h, toast, modal, loader } from './ui.js';
import { api } from './api.js';
import { hooks } from './hooks.js';
import { sfx } from './sound.js';
import { takeRenames } from './renamerules.js';
import * as rules from './resource_pack_rules.js';

const ERROR_MS = 7000;
const enc = encodeURIComponent;
const tabQuery = (cat) => 'tab=' + enc(cat?.tab || '');

function failed(e) {
  loader(false);
  sfx.error();
  toast(e?.message || String(e), 'err', ERROR_MS);
}

function line(l) {
  if (l.lime) return h('p', { class: 'lime' }, l.lime);
  if (l.warn) return h('p', { class: 'warn' }, l.warn);
  if (l.items) return h('ul', { class: 'packfiles' }, l.items.map((i) => h('li', null, h('bdi', null, i))));
  if (l.text && l.hl) return h('div', null, h('p', null, l.text), h('div', { class: 'hl' }, h('bdi', null, l.hl)));
  if (l.hl !== undefined) return h('div', { class: 'hl' }, h('bdi', null, l.hl));
  return h('p', null, l.text);
}

async function showResult(title, lines, path) {
  const buttons = [S.native && path ? { label: 'Show in folder', cls: 'dark', value: 'reveal' } : null, { label: 'OK', value: 'ok' }]
    .filter(Boolean);
  const choice = await modal(title, h('div', { class: 'result' }, lines.map(line)), buttons);
  if (choice === 'reveal') api('/api/reveal?p=' + enc(path)).catch(() => {});
}

export const packSaveChoice = (cat, renames) => rules.packChoiceOf(cat, renames);

export async function savePack(ask) {
  if (!S.cat) return;
  sfx.click();
  const cat = S.cat;
  const out = { ...(hooks.effective()?.out || {}) };
  const renames = { ...S.renames };
  loader(true, ...rules.packLoaderOf(Object.keys(out).length));
  let reply;
  try {
    reply = await api('/api/save?' + tabQuery(cat) + (ask ? '&pick=1' : ''), {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ mode: 'pack', replacements: out, renames }),
    });
  } catch (e) {
    failed(e);
    return;
  }
  loader(false);
  if (!reply || reply.cancelled) return;
  sfx.levelup();
  // The tab still stands for the mod: a pack is written beside it, not over it.
  const { title, lines } = rules.packResultOf(reply);
  await showResult(title, lines, reply.path);
}

// A pack zip chosen in the page (no native dialogs); null when cancelled.
function pickZip() {
  return new Promise((done) => {
    const input = h('input', { type: 'file', accept: '.zip', hidden: true });
    input.addEventListener('change', () => done(input.files?.[0] || null));
    input.addEventListener('cancel', () => done(null));
    document.body.appendChild(input);
    input.click();
    setTimeout(() => input.remove(), 0);
  });
}

export async function applyPack() {
  if (!S.cat) return;
  sfx.click();
  const cat = S.cat;
  let reply;
  try {
    if (S.native) {
      const how = await modal('APPLY RESOURCE PACK', h('p', null, rules.APPLY_TEXT), [
        { label: 'Cancel', cls: 'dark', value: null },
        { label: 'Pack folder…', cls: 'stone', value: 'folder' },
        { label: 'Pack .zip…', value: 'zip' },
      ]);
      if (!how) return;
      loader(true, 'APPLYING PACK', 'Choose a resource pack…');
      reply = await api('/api/applypack?' + tabQuery(cat) + (how === 'folder' ? '&folder=1' : ''));
    } else {
      const file = await pickZip();
      if (!file) return;
      loader(true, 'APPLYING PACK', `Reading ${file.name}…`);
      reply = await api('/api/applypack?' + tabQuery(cat) + '&name=' + enc(file.name),
        { method: 'POST', body: await file.arrayBuffer() });
    }
  } catch (e) {
    failed(e);
    return;
  }
  if (!reply || reply.cancelled || S.cat !== cat) {
    loader(false);
    return;
  }
  const items = Object.entries(reply.textures || {}).map(([path, data]) => ({ path, data, name: path.split('/').pop() }));
  loader(true, 'APPLYING PACK', rules.applyLoaderLine(items.length));
  const applied = items.length ? await hooks.setEditsAsOne(items) : 0;
  takeRenames(S.renames, Object.entries(reply.renames || {}));
  loader(false);
  sfx.levelup();
  hooks.afterChange();
  const { title, lines } = rules.applyResultOf(reply, applied);
  await showResult(title, lines, '');
}
