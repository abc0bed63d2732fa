// The page frame: tabs of opened files, taking a catalogue into a tab, the
// welcome panel and its recent list, the file shown in the header, and the
// engine's info at start. The panels it shows are reached through hooks.js.
import {
  S, TAB_FIELDS, blankState, copyTabFields, kindTag, tabName, tabNames, tabTitle, fileMeta, dotTitle, fileStatus,
  loadedText, lastComponent, afterClose, dict, refiledFields,
} from './state.js';
import { hooks } from './hooks.js';
import { sfx } from './sound.js';
import { intakeSteps, eachSteps, runSliced, nextTurn, idleTurn } from './catalogrules.js';
import { searchText } from './listrules.js';
import { pendingCount } from './editrules.js';
import { $, h, toast, modal, loader, status, afterPaint } from './ui.js';
import { api } from './api.js';
import { applyVolume } from './settings.js';

export { S, TAB_FIELDS };

// ---------------------------------------------------------------------------
// Tabs

// { state: per-tab fields (refreshed when the tab is left), scroll }
export const tabs = [];
let current = null;

export const currentTab = () => current;
export const stateOf = (tab) => (tab === current ? S : tab.state);

// Edits live only in the page: leaving it (closing the window or the browser
// tab, reloading) with changes in any tab asks first.
window.addEventListener('beforeunload', (e) => {
  if (!tabs.some((t) => pendingCount(stateOf(t)) > 0)) return;
  e.preventDefault();
  e.returnValue = 'unsaved changes'; // older engines ask only when this is set
});

function newTabRecord() {
  return { state: blankState(), scroll: 0 };
}

export function stashTab() {
  if (!current) return;
  copyTabFields(S, current.state);
  current.scroll = $('list').scrollTop;
}

export function showFileView(cat) {
  $('welcome').hidden = true;
  $('main').classList.remove('no-right');
  $('modchip').classList.add('on');
  $('modName').textContent = cat.modName || cat.fileName || '';
  $('modMeta').textContent = fileMeta(cat);
  status(fileStatus(cat));
}

// The sidebar's selection-mode button follows the tab's mode.
export function showSelectMode() {
  $('bSelMode').textContent = S.selectMode ? '✕ Done selecting' : '☐ Select models';
}

// Shows the current tab's file: its views rebuilt from S, the 3D preview afresh.
function showTabFile() {
  showFileView(S.cat);
  hooks.renderCats();
  hooks.renderList();
  hooks.renderSubject();
  hooks.renderChanges();
  showNothing3D();
  hooks.update3D(true);
}

export function activateTab(tab, quiet) {
  // The current tab's live values are in S, not in its record: stash them
  // first, also when the tab activated is the current one.
  if (current) stashTab();
  current = tab;
  copyTabFields(tab.state, S);
  S.v3sig = null;
  S.hoverSrc = null;
  $('search').value = S.q || '';
  showSelectMode();
  if (!S.cat) {
    showWelcome();
  } else {
    showTabFile();
    $('list').scrollTop = tab.scroll || 0;
    const subj = S.sel ? S.byKey[S.sel] : null;
    const stone = $('bStone3d');
    stone.hidden = !subj?.model?.stoneId;
    stone.textContent = S.stone3d ? 'NORMAL VERSION' : 'STONE VERSION';
    const model = typeof subj?.model === 'string' ? S.models?.[subj.model] : subj?.model;
    $('bTint3d').hidden = !(model?.format === 'block' || model?.format === 'item');
    $('bGlow3d').hidden = !(subj?.slots ?? []).some((p) => S.cat?.textures?.[p]?.glow);
  }
  if (!quiet) sfx.tab();
  renderTabs();
  hooks.refreshTop();
}

// The preview must not keep showing another tab's model while this tab has
// nothing selected.
function showNothing3D() {
  if (S.sel && S.byKey[S.sel]) return;
  S.viewer?.clear();
  const empty = $('empty3d');
  empty.textContent = 'Select a skin to preview it in 3D';
  empty.style.display = '';
}

export function showWelcome() {
  $('welcome').hidden = false;
  $('main').classList.add('no-right');
  $('modchip').classList.remove('on');
  $('modName').textContent = '';
  $('modMeta').textContent = '';
  for (const id of ['subject', 'list', 'cats', 'changes']) $(id).replaceChildren();
  $('selbar').hidden = true;
  $('bStone3d').hidden = true;
  $('bTint3d').hidden = true;
  $('bGlow3d').hidden = true;
  status('Ready — drop a mod .jar, a .zip of models, a .bbmodel or a BBS folder.');
  api('/api/info').then((info) => renderRecent(info?.config?.recent), () => {});
}

export function newTab() {
  const tab = newTabRecord();
  tabs.push(tab);
  activateTab(tab);
  return tab;
}

export async function closeTab(tab = current) {
  if (!tab) return;
  const st = stateOf(tab);
  if (pendingCount(st) > 0) {
    const name = st.cat?.fileName || tabName(st.cat);
    const choice = await modal('CLOSE TAB?', `“${name}” has unsaved skin changes. Close it anyway?`, [
      { label: 'Cancel', cls: 'dark' },
      { label: 'Close without saving', cls: 'red' },
      { label: 'Save…', value: 'save' },
    ]);
    if (choice === 'save') {
      // Saved from its own tab; a cancelled or failed save keeps it open.
      if (tab !== current) activateTab(tab);
      await hooks.saveMenu();
      if (!tabs.includes(tab) || pendingCount(stateOf(tab)) > 0) return;
    } else if (choice !== 'Close without saving') {
      return;
    }
  }
  sfx.click();
  const id = st.cat?.tab;
  if (id) api('/api/closetab?tab=' + encodeURIComponent(id)).catch(() => {});
  const i = tabs.indexOf(tab);
  if (i < 0) return;
  tabs.splice(i, 1);
  if (tab === current) {
    current = null;
    if (!tabs.length) tabs.push(newTabRecord());
    activateTab(tabs[afterClose(i)], true);
  } else {
    renderTabs();
  }
}

export function renderTabs() {
  const bar = $('tabbar');
  bar.replaceChildren();
  // Tabs past the bar's edge: the wheel scrolls the bar sideways.
  bar.onwheel ??= (e) => {
    if (bar.scrollWidth <= bar.clientWidth || Math.abs(e.deltaX) > Math.abs(e.deltaY)) return;
    e.preventDefault();
    bar.scrollLeft += e.deltaY;
  };
  const names = tabNames(tabs.map((t) => stateOf(t).cat));
  for (const [i, tab] of tabs.entries()) {
    const st = stateOf(tab);
    const n = pendingCount(st);
    const el = h('div', {
      class: ['tab', tab === current && 'on', !st.cat && 'empty'], title: tabTitle(st.cat), role: 'tab',
      'aria-selected': String(tab === current),
      onclick: () => { if (tab !== current) activateTab(tab); },
      // A middle click closes, as in browsers; mousedown would start auto-scroll.
      onmousedown: (e) => { if (e.button === 1) e.preventDefault(); },
      onauxclick: (e) => { if (e.button === 1) { e.preventDefault(); closeTab(tab); } },
    },
    h('span', { class: 'kind' }, kindTag(st.cat)),
    h('span', { class: 'nm' }, names[i]),
    n > 0 ? h('span', { class: 'dot', title: dotTitle(n) }) : null,
    h('button', {
      class: 'x', type: 'button', title: 'Close tab (Ctrl+W)',
      onclick: (e) => { e.stopPropagation(); closeTab(tab); },
    }, '×'));
    bar.appendChild(el);
  }
  bar.appendChild(h('button', {
    class: 'btn small dark tabadd', type: 'button',
    title: 'New tab (Ctrl+T) — open another mod, zip or model next to this one',
    onclick: () => { sfx.click(); newTab(); },
  }, '+'));
  bar.querySelector('.tab.on')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
}


// ---------------------------------------------------------------------------
// Catalogue intake

export async function loadCatalog(cat) {
  // The work that grows with the catalogue runs in slices before anything
  // on the page changes.
  const made = await runSliced(intakeSteps(cat));
  // The list's layout in a turn of its own, and the list in the next.
  await nextTurn();
  hooks.prepareList(made.subjects);
  await nextTurn();
  if (cat.filePath) {
    const twin = tabs.find((t) => {
      const c = stateOf(t).cat;
      return c && c.filePath === cat.filePath && c.tab !== cat.tab;
    });
    if (twin) {
      if (cat.tab) api('/api/closetab?tab=' + encodeURIComponent(cat.tab)).catch(() => {});
      activateTab(twin);
      toast('That file is already open in this tab', 'warn');
      return;
    }
  }
  const reuse = current && !S.cat && !current.state.cat;
  if (!reuse) {
    if (current && S.cat) stashTab();
    const tab = newTabRecord();
    tabs.push(tab);
    current = tab;
    copyTabFields(tab.state, S);
    S.v3sig = null;
    S.hoverSrc = null;
    $('search').value = '';
  }
  Object.assign(S, {
    picked: dict(), selectMode: false, cat, edits: dict(), stone: dict(), hist: [], fut: [], imgs: dict(), saved: null,
    modelJson: dict(), mapCache: dict(), partsView: dict(), sel: null,
  });
  S.models = made.models;
  showSelectMode();
  S.subjects = made.subjects;
  S.byKey = made.byKey;

  showFileView(cat);
  if (cat.warning) setTimeout(() => toast(cat.warning, 'warn', 8000), 600);
  setTimeout(() => sfx.orb(), 180);
  toast(loadedText(cat));
  status(fileStatus(cat));

  hooks.renderCats();
  hooks.renderList();
  showNothing3D();
  // The list answers from its first frame on.
  loader(false);
  // The rest follows in turns of its own, the first subject's view once the
  // list is painted, unless the user has moved on meanwhile.
  const tab = current;
  await nextTurn();
  sfx.open();
  // Search texts are made ahead while the page is idle (a search makes any
  // still missing itself).
  runSliced(eachSteps(made.subjects, searchText), { pause: idleTurn });
  if (current !== tab || S.cat !== cat) return;
  hooks.refreshTop();
  renderTabs();
  hooks.renderChanges();
  await afterPaint();
  if (current !== tab || S.cat !== cat || S.sel != null) return;
  const first = S.subjects.find((s) => s.cat === 'character') || S.subjects[0];
  if (first) hooks.select(first.key, true);
}

/**
 * After a save the engine refiled with the file as written: the tab that
 * showed `old` shows `cat` (same engine tab) from now on, and the work the
 * save carried (`sent`, its savedMark) is part of that file. Gives whether
 * the tab was still open.
 */
export async function takeRefiled(old, cat, sent) {
  const made = await runSliced(intakeSteps(cat));
  const tab = tabs.find((t) => stateOf(t).cat === old);
  if (!tab) return false;
  const fields = refiledFields(stateOf(tab), cat, made, sent);
  if (tab !== current) {
    Object.assign(tab.state, fields);
    renderTabs();
    return true;
  }
  Object.assign(S, fields);
  S.v3sig = null;
  hooks.prepareList(made.subjects);
  showTabFile();
  hooks.refreshTop();
  return true;
}

// ---------------------------------------------------------------------------
// The PNG picker and the welcome panel's recent list

// The hidden PNG picker answers the slot that asked for it.
let pngTarget = null;
export function askPng(path) {
  pngTarget = path;
  $('filePng').click();
}
export const pngAsker = () => pngTarget;

// Set by the input module: opens a path on disk.
let openPathHook = () => {};
export function setOpenPath(fn) {
  openPathHook = fn;
}

export function renderRecent(list) {
  const box = $('recent');
  box.replaceChildren();
  const paths = (Array.isArray(list) ? list : []).slice(0, 5);
  if (!paths.length) return;
  box.appendChild(h('h3', null, 'RECENT MODS'));
  for (const p of paths) {
    box.appendChild(h('div', {
      class: 'rrow', title: p, role: 'button',
      onclick: () => { sfx.click(); openPathHook(p); },
    }, h('b', null, lastComponent(p)), h('span', { class: 'rp' }, h('bdi', null, p))));
  }
}

// ---------------------------------------------------------------------------
// Info from the engine at start

// Takes the engine's info reply: settings, native dialogs, recent list.
export function takeInfo(info) {
  if (info.config && typeof info.config === 'object') Object.assign(S.cfg, info.config);
  S.native = !!info.native;
  applyVolume();
  renderRecent(S.cfg.recent);
  if (info.version) $('ver').textContent = 'v' + info.version;
}

// The tab list is created here so that other modules can count on one tab.
export function firstTab() {
  if (!tabs.length) {
    const tab = newTabRecord();
    tabs.push(tab);
    current = tab;
    copyTabFields(tab.state, S);
  }
  renderTabs();
}
