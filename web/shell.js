// The page shell: element builder, API client, tabs of opened files, the
// feedback elements (toasts, dialogs, loading overlay, status line, menus),
// taking a catalogue into a tab, settings and the recent list.
import {
  S, TAB_FIELDS, blankState, copyTabFields, apiURL, fileURLFor, readReply, kindTag,
  kindLabel, tabName, tabNames, tabTitle, fileMeta, dotTitle, fileStatus, loadedText, volumeText, lastComponent,
  afterClose, dict, refiledFields, muteTitle,
} from './state.js';
import { hooks } from './hooks.js';
import { sfx, setVolume } from './sound.js';
import { CatalogAssembler, catalogMessages, intakeSteps, eachSteps, runSliced, nextTurn, idleTurn, PIECE } from './catalogrules.js';
import { searchText } from './browserrules.js';
import { pendingCount } from './editrules.js';

export { S, TAB_FIELDS };

export const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// Element builder

// h(tag, attributes, ...children). Text always goes into text nodes; only the
// explicit `html` attribute sets markup, and it is for the page's own fixed
// strings, never for data from files or users.
export function h(tag, attrs, ...children) {
  const el = document.createElement(tag);
  if (attrs) {
    for (const [k, v] of Object.entries(attrs)) {
      if (v === null || v === undefined || v === false) continue;
      if (k === 'class') el.className = Array.isArray(v) ? v.filter(Boolean).join(' ') : v;
      else if (k === 'style') el.style.cssText = v;
      else if (k === 'html') el.innerHTML = v;
      else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
      else el.setAttribute(k, v === true ? '' : v);
    }
  }
  append(el, children);
  return el;
}

function append(el, children) {
  for (const c of children) {
    if (Array.isArray(c)) append(el, c);
    else if (c === null || c === undefined || c === false) continue;
    else el.appendChild(c instanceof Node ? c : document.createTextNode(String(c)));
  }
}

// ---------------------------------------------------------------------------
// API client

export const params = new URLSearchParams(location.search);

const TOKEN_KEY = 'pelterra-token';

// The window hands the page its token in the address. A browser started
// through the system gets a single-use launch code instead (its command line
// is readable by every user of the machine), traded here for the token once;
// the token is then kept in this tab's session storage, so a reload, whose
// address no longer has the spent code, keeps working.
async function startToken() {
  const given = params.get('t');
  if (given) return given;
  const code = params.get('launch');
  if (code) {
    const kept = new URLSearchParams(location.search);
    kept.delete('launch');
    const rest = kept.toString();
    history.replaceState(history.state, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
    try {
      const res = await fetch('/api/launch?code=' + encodeURIComponent(code), { method: 'POST' });
      if (res.ok) {
        const { token } = await res.json();
        sessionStorage.setItem(TOKEN_KEY, token);
        return token;
      }
    } catch {
      // Falls back to a token this tab already had.
    }
  }
  return sessionStorage.getItem(TOKEN_KEY) || '';
}

export const token = await startToken();

// The engine's identifier of the current tab's file, or empty.
export const currentTabId = () => (S.cat && S.cat.tab) || '';

export async function api(path, options = {}) {
  const url = apiURL(path, token, currentTabId());
  const headers = { 'X-Token': token, ...(options.headers || {}) };
  const res = await fetch(url, { ...options, headers });
  return readReply(res.ok, res.statusText, await res.text());
}

export const fileURL = (path) => fileURLFor(path, token, currentTabId(), S.cat?.revision);

// Opening replies are parsed by a worker, which hands the catalogue back in
// pieces: a big mod's catalogue parsed at once would hold up the page.
let catWorker = null;
// Set once the worker has shown that it runs: from then on it makes the
// requests itself. Until then the page fetches and copies the bytes over,
// keeping them to read here should the worker fail to start.
let catWorkerRuns = false;
const catWaiting = new Map(); // request number -> { assembler, resolve, reject, inner, and the reply's ok, statusText, bytes when fetched here }
let catRequests = 0;

// What the page does without a worker: the same messages, made here.
function readHere(job) {
  for (const m of catalogMessages(job.ok, job.statusText, new TextDecoder().decode(job.bytes), PIECE, job.inner)) {
    const r = job.assembler.take(m);
    if (r) return r;
  }
  return { error: 'Unexpected reply from Pelterra engine' };
}

function settle(job, r) {
  if (r.error !== undefined) job.reject(new Error(r.error));
  else job.resolve(r.cat);
}

function catalogWorker() {
  if (catWorker !== null) return catWorker;
  try {
    catWorker = new Worker('catalogworker.js', { type: 'module' });
  } catch {
    catWorker = false;
    return false;
  }
  catWorker.onmessage = ({ data }) => {
    catWorkerRuns = true;
    const job = catWaiting.get(data.id);
    if (!job) return;
    if (data.failed !== undefined) {
      // The worker's request got no reply: fails as the page's own would.
      catWaiting.delete(data.id);
      job.reject(new TypeError(data.failed));
      return;
    }
    if (data.m.timing !== undefined) {
      // When the reply came, for anyone measuring the page.
      performance.mark('catalogue-reply', { detail: data.m.timing });
      return;
    }
    const r = job.assembler.take(data.m);
    if (!r) return;
    catWaiting.delete(data.id);
    settle(job, r);
  };
  // A worker that cannot start: every reply waiting for it is read here.
  catWorker.onerror = (e) => {
    e.preventDefault?.();
    catWorker.terminate();
    catWorker = false;
    for (const [id, job] of catWaiting) {
      catWaiting.delete(id);
      job.assembler = new CatalogAssembler();
      // A request the worker made is gone with it: its reply is unknown.
      settle(job, job.bytes ? readHere(job) : { error: 'Unexpected reply from Pelterra engine' });
    }
  };
  return catWorker;
}

/**
 * The catalogue (or other JSON reply) of an opening request, read off the
 * main thread. With `inner`, the reply holds its catalogue (if any) in that
 * field, as the engine's info reply does in "catalog".
 */
export async function apiCatalog(path, options = {}, inner = '') {
  const url = apiURL(path, token, currentTabId());
  const headers = { 'X-Token': token, ...(options.headers || {}) };
  const worker = catalogWorker();
  if (worker && catWorkerRuns) {
    // A running worker makes the request itself: the reply's bytes never
    // pass through the page. A body of bytes is handed over, not copied.
    const id = ++catRequests;
    const init = { method: options.method || 'GET', headers };
    if (options.body !== undefined) init.body = options.body;
    const moved = options.body instanceof ArrayBuffer ? [options.body] : [];
    return new Promise((resolve, reject) => {
      catWaiting.set(id, { assembler: new CatalogAssembler(), resolve, reject, inner });
      worker.postMessage({ id, url: new URL(url, location.href).href, init, inner }, moved);
    });
  }
  const res = await fetch(url, { ...options, headers });
  // The bytes go to the worker as they are: decoding them is work too.
  const bytes = await res.arrayBuffer();
  const job = { assembler: new CatalogAssembler(), ok: res.ok, statusText: res.statusText, bytes, inner };
  if (!worker) return settleNow(job);
  const id = ++catRequests;
  return new Promise((resolve, reject) => {
    Object.assign(job, { resolve, reject });
    catWaiting.set(id, job);
    worker.postMessage({ id, ok: job.ok, statusText: job.statusText, body: job.bytes, inner });
  });
}

function settleNow(job) {
  return new Promise((resolve, reject) => settle(Object.assign(job, { resolve, reject }), readHere(job)));
}

// A file or blob as a data URL.
export function readFile(file) {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(r.error || new Error('Could not read ' + (file.name || 'the file')));
    r.readAsDataURL(file);
  });
}

// ---------------------------------------------------------------------------
// Feedback

export function toast(message, kind = 'ok', ms = 3400) {
  const el = h('div', { class: ['toast', kind], role: kind === 'err' ? 'alert' : 'status' }, h('i'), h('span', null, message));
  $('toasts').appendChild(el);
  setTimeout(() => {
    el.classList.add('out');
    setTimeout(() => el.remove(), 320);
  }, ms);
  return el;
}

const openModals = [];
export const modalOpen = () => openModals.length > 0;

// Shows a dialog and resolves with the chosen button's value (its label when
// it has none), or null for Escape and a press on the backdrop.
export function modal(title, body, buttons = [{ label: 'OK' }]) {
  return new Promise((resolve) => {
    let done = false;
    const entry = {};
    const finish = (value) => {
      if (done) return;
      done = true;
      bg.remove();
      openModals.splice(openModals.indexOf(entry), 1);
      resolve(value);
    };
    entry.cancel = () => finish(null);
    const btns = buttons.map((b) =>
      h('button', {
        class: ['btn', b.cls], type: 'button',
        onclick: () => { sfx.click(); finish(b.value !== undefined ? b.value : b.label); },
      }, b.label));
    const bg = h('div', { class: 'modalbg' },
      h('div', { class: 'modal', role: 'dialog', 'aria-modal': 'true' },
        h('h2', null, title),
        h('div', { class: 'mbody' }, typeof body === 'string' ? h('p', null, body) : body),
        h('div', { class: 'mbtns' }, btns)));
    bg.addEventListener('mousedown', (e) => {
      if (e.target !== bg) return;
      sfx.click();
      finish(null);
    });
    openModals.push(entry);
    document.body.appendChild(bg);
    bg.querySelector('input, select, textarea')?.focus();
  });
}

// Escape closes the top dialog, before any other key handling.
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && openModals.length) {
    e.preventDefault();
    e.stopImmediatePropagation();
    openModals[openModals.length - 1].cancel();
  }
}, true);

export function loader(on, title = 'LOADING', line = '') {
  if (on) {
    $('loadT').textContent = title;
    $('loadS').textContent = line;
  }
  $('loader').classList.toggle('on', !!on);
  // The preview under the overlay waits: the work behind it wants the time.
  S.viewer?.pause?.(!!on);
}

export function status(text) {
  $('stLeft').textContent = text;
}

let openMenuEl = null;
let closeMenuListener = null;

export function closeMenu() {
  if (openMenuEl) openMenuEl.remove();
  openMenuEl = null;
  if (closeMenuListener) document.removeEventListener('mousedown', closeMenuListener, true);
  closeMenuListener = null;
}

// A pop-over list under a button. Items: "-" for a separator, null (skipped)
// or { label, sub, disabled, action }.
export function menu(anchor, items) {
  closeMenu();
  sfx.click();
  const el = h('div', { class: 'menu', role: 'menu' });
  for (const it of items) {
    if (!it) continue;
    if (it === '-') {
      el.appendChild(h('hr'));
      continue;
    }
    el.appendChild(h('button', {
      class: 'mi', type: 'button', role: 'menuitem', disabled: !!it.disabled,
      onclick: () => { closeMenu(); sfx.click(); it.action?.(); },
    }, it.label, it.sub ? h('small', null, it.sub) : null));
  }
  document.body.appendChild(el);
  openMenuEl = el;
  const a = anchor.getBoundingClientRect();
  const w = el.offsetWidth;
  const left = Math.max(8, Math.min(a.right - w, window.innerWidth - 8 - w));
  el.style.left = left + 'px';
  el.style.top = a.bottom + 6 + 'px';
  // Attached only after the opening click has passed, so it does not close at once.
  const listener = (e) => {
    if (!el.contains(e.target)) closeMenu();
  };
  setTimeout(() => {
    if (openMenuEl !== el) return;
    closeMenuListener = listener;
    document.addEventListener('mousedown', listener, true);
  }, 0);
  return el;
}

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

export { kindLabel };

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

/** Resolves once the page has painted what was done before (or soon, in a page that does not paint). */
export function afterPaint(wait = 250) {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      resolve();
    };
    requestAnimationFrame(() => setTimeout(go, 0));
    setTimeout(go, wait);
  });
}

// ---------------------------------------------------------------------------
// Text laid out ahead

// The first time text in a new font size, or a symbol no page font has (the
// "▸" of a details row, say), is laid out, the browser looks the font up
// (for a symbol, a fallback font too): tens of milliseconds in the first
// view of a subject, on top of its own layout. Each font face and size the
// style sheet names is laid out once, with those symbols, while the page
// waits for a file: one face at a time, each when the page is idle.
const WARM_TEXT = 'Aa09 ▸→➜✎◆⚠✕×·—…“”☐⚙♪›✓';

export async function warmText(idle = idleTurn) {
  const families = new Set(), sizes = new Set();
  for (const sheet of document.styleSheets) {
    let rules;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const r of rules) {
      const st = r.style;
      if (!st) continue;
      if (st.fontFamily && !/^(inherit|initial|unset|revert)$/.test(st.fontFamily)) families.add(st.fontFamily);
      if (/^[\d.]+px$/.test(st.fontSize)) sizes.add(st.fontSize);
    }
  }
  for (const family of families) {
    await idle();
    const box = h('div', { 'aria-hidden': 'true', style: 'position:fixed;left:-10000px;top:0;visibility:hidden;pointer-events:none;contain:layout paint' });
    for (const size of sizes) {
      for (const weight of ['normal', 'bold']) {
        box.appendChild(h('div', { style: `font-family:${family};font-size:${size};font-weight:${weight};white-space:nowrap` }, WARM_TEXT));
      }
    }
    document.body.appendChild(box);
    void box.offsetWidth; // laid out now, in this idle turn
    box.remove();
  }
}

// ---------------------------------------------------------------------------
// Settings and recent files

export function applyVolume() {
  setVolume(S.cfg.volume, S.cfg.muted);
  $('volTxt').textContent = volumeText(S.cfg);
  // The button mutes and unmutes (the settings hold the volume): its title
  // says which it does now.
  const vol = $('volBtn');
  vol.title = muteTitle(S.cfg);
  vol.setAttribute('aria-pressed', String(!!S.cfg.muted));
}

// Saves go out one after another, each with the settings as they are when
// it is sent: two requests in flight could reach the engine in either order.
let cfgSaves = 0;
let cfgQueue = Promise.resolve();

export function saveCfg() {
  applyVolume();
  const mine = ++cfgSaves;
  const run = cfgQueue.then(async () => {
    if (mine !== cfgSaves) return; // a later save sends the newer settings
    try {
      const body = JSON.stringify(S.cfg);
      const sent = JSON.parse(body);
      const stored = await api('/api/config', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
      });
      // The engine's word counts only for settings nobody changed while the
      // reply was on its way (a slider moved meanwhile must stay moved).
      if (mine === cfgSaves && stored && typeof stored === 'object') {
        for (const [k, v] of Object.entries(stored)) {
          if (JSON.stringify(S.cfg[k]) === JSON.stringify(sent[k])) S.cfg[k] = v;
        }
      }
    } catch {
      // The page's own settings stay in force.
    }
  });
  cfgQueue = run;
  return run;
}

function switchRow(label, explain, key) {
  const sw = h('button', { class: ['switch', S.cfg[key] && 'on'], type: 'button', role: 'switch', 'aria-checked': String(!!S.cfg[key]), 'data-key': key });
  sw.addEventListener('click', () => {
    S.cfg[key] = !S.cfg[key];
    sw.classList.toggle('on', S.cfg[key]);
    sw.setAttribute('aria-checked', String(S.cfg[key]));
    sfx.click();
    saveCfg();
  });
  return setRow(label, explain, sw);
}

function setRow(label, explain, control) {
  return h('div', { class: 'setrow' }, h('div', { class: 'sl' }, h('b', null, label), h('small', null, explain)), control);
}

const NO_MODS_FOLDER = 'not chosen yet (asked on first install)';

export function settings() {
  sfx.click();
  const slider = h('input', { type: 'range', min: '0', max: '100', step: '1', value: String(Math.round(S.cfg.volume * 100)), 'aria-label': 'Sound volume' });
  slider.addEventListener('input', () => {
    S.cfg.volume = Number(slider.value) / 100;
    S.cfg.muted = false;
    muteSwitch.classList.remove('on');
    applyVolume();
  });
  slider.addEventListener('change', () => {
    saveCfg();
    sfx.orb();
  });
  const muteRow = switchRow('Mute all sounds', 'Silence Pelterra completely', 'muted');
  const muteSwitch = muteRow.querySelector('.switch');
  const folderText = h('small', null, S.cfg.modsFolder || NO_MODS_FOLDER);
  // The engine may have stored a folder the page was not told of (one asked
  // for by a resource pack's save, say): the panel shows what is stored.
  const shown = S.cfg.modsFolder;
  api('/api/config').then((stored) => {
    if (typeof stored?.modsFolder !== 'string' || !stored.modsFolder || S.cfg.modsFolder !== shown) return;
    S.cfg.modsFolder = stored.modsFolder;
    folderText.textContent = stored.modsFolder;
  }, () => {});
  const choose = S.native ? h('button', {
    class: 'btn small dark', type: 'button',
    onclick: async () => {
      sfx.click();
      try {
        const r = await api('/api/pickmods');
        if (r && r.cancelled) return;
        S.cfg.modsFolder = r.modsFolder;
        folderText.textContent = r.modsFolder || NO_MODS_FOLDER;
        sfx.orb();
      } catch (e) {
        toast(e.message, 'err');
      }
    },
  }, 'Choose…') : null;
  const body = h('div', null,
    setRow('Sound volume', 'Clicks, pops and level-up chimes', slider),
    muteRow,
    switchRow('Auto-create petrified versions', 'When a character has a stone twin, make its stone skin from your new skin', 'autoStone'),
    switchRow('Update linked copies', 'Also replace identical copies of a skin used in scenes', 'applyLinked'),
    h('div', { class: 'setrow' }, h('div', { class: 'sl' }, h('b', null, 'Mods folder'), folderText), choose));
  return modal('SETTINGS', body, [{ label: 'Done' }]);
}

export function toggleMute() {
  S.cfg.muted = !S.cfg.muted;
  saveCfg();
  if (!S.cfg.muted) sfx.orb();
}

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
