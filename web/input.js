// Every way something comes into the studio: the opening flows, the Open
// menu and welcome panel, whole-window drag and drop, paste, the keyboard and
// the pointer.
import { S } from './state.js';
import { $, toast, loader, menu, modalOpen } from './ui.js';
import { apiCatalog, readFile } from './api.js';
import { loadCatalog, newTab, closeTab, activateTab, tabs, currentTab, setOpenPath } from './shell.js';
import { hooks } from './hooks.js';
import { sfx, unlock } from './sound.js';
import {
  pickedFileRoute, bundleEntries, dropRoute, isImageDrag, isBackupFolder, pathLine, keyAction, cycle,
  MSG_NO_MODELS, MSG_DRAG_FOLDER, folderHint,
} from './inputrules.js';

function failed(e, ms) {
  sfx.error();
  toast(e.message, 'err', ms);
}

function refuse(message) {
  sfx.error();
  toast(message, 'err');
}

// ---------------------------------------------------------------------------
// Opening

// Takes the catalogue `ask` gives into a tab, under the loading overlay; a
// reply of { cancelled } (the user closed a dialog) opens nothing, and a
// failure is an error toast shown for `ms`.
async function openWith(title, line, ms, ask) {
  loader(true, title, line);
  try {
    const cat = await ask();
    if (cat && cat.cancelled) return;
    await loadCatalog(cat);
  } catch (e) {
    failed(e, ms);
  } finally {
    loader(false);
  }
}

export async function openBytes(file) {
  const route = pickedFileRoute(file.name);
  if (route.action === 'bundle') return openBundle([{ path: file.name, file }], route.name);
  if (route.action === 'refuse') return refuse(route.message);
  return openWith('LOADING', `Reading ${file.name}…`, 6000, async () =>
    apiCatalog('/api/open?name=' + encodeURIComponent(file.name), {
      method: 'POST', headers: { 'Content-Type': 'application/octet-stream' }, body: await file.arrayBuffer(),
    }));
}

export async function openPath(path) {
  return openWith('LOADING MOD', pathLine(path), 6000, () =>
    apiCatalog('/api/openpath' + (path ? '?path=' + encodeURIComponent(path) : '')));
}
setOpenPath(openPath);

// list: [{ path (relative, "/"-separated), file }]
export async function openBundle(list, name) {
  const kept = bundleEntries(list);
  if (!kept) return refuse(MSG_NO_MODELS);
  return openWith('LOADING MODELS', `Reading ${kept.length} files…`, 7000, async () => {
    const files = {};
    for (const e of kept) {
      const url = await readFile(e.file);
      files[e.path] = url.slice(url.indexOf(',') + 1);
    }
    return apiCatalog('/api/openbundle', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: name || 'models', files }),
    });
  });
}

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));
const batchOf = (reader) => new Promise((resolve, reject) => reader.readEntries(resolve, reject));

// Walks dropped file-system entries depth first into [{ path, file }]; every
// path starts with the dropped folder's own name. The engine's backup folders
// are never read.
export async function entriesToFiles(entries) {
  const out = [];
  async function walk(entry, prefix) {
    if (entry.isFile) {
      out.push({ path: prefix + entry.name, file: await fileOf(entry) });
      return;
    }
    if (!entry.isDirectory || isBackupFolder(entry.name)) return;
    const reader = entry.createReader();
    for (;;) {
      const batch = await batchOf(reader);
      if (!batch.length) break;
      for (const child of batch) await walk(child, prefix + entry.name + '/');
    }
  }
  for (const e of entries) await walk(e, '');
  return out;
}

export async function openFolder() {
  sfx.click();
  if (!S.native) {
    toast(MSG_DRAG_FOLDER, 'warn');
    return;
  }
  return openWith('LOADING MODELS', 'Choose a folder…', 7000, () => apiCatalog('/api/openfolder'));
}

export function pickJar() {
  // The request goes out first: the page's first sound makes its audio
  // context, which may take a moment.
  if (S.native) openPath('');
  else $('fileJar').click();
  sfx.click();
}

export function openMenu(anchor) {
  menu(anchor, [
    { label: 'Open file…', sub: '.jar · .zip · .bbmodel · model.bbs.json — opens in a new tab', action: pickJar },
    { label: 'Open models folder…', sub: folderHint(/Windows/.test(navigator.userAgent)), action: openFolder },
    ...(S.cat ? [{ label: 'Apply resource pack…', sub: 'its textures and names become edits of this tab', action: () => hooks.applyPack() }] : []),
    '-',
    { label: 'New empty tab', sub: 'Ctrl+T', action: newTab },
  ]);
}

// ---------------------------------------------------------------------------
// Whole-window drag and drop

let dragDepth = 0;

const carriesFiles = (dt) => !!dt && [...(dt.types || [])].includes('Files');

// An example texture file name for the overlay: the selected subject's first
// texture, else the first texture of the file.
function exampleName() {
  const subj = S.sel ? S.byKey[S.sel] : null;
  const path = subj?.slots?.[0] || Object.keys(S.cat?.textures || {})[0];
  return path ? path.split('/').pop() : '';
}

function showDropText(image) {
  const box = $('dropallTxt');
  if (image && S.cat) {
    const ex = exampleName();
    box.replaceChildren('DROP SKIN IMAGES',
      Object.assign(document.createElement('small'), {
        textContent: 'matched to textures by file name' + (ex ? ` (${ex})` : ''),
      }));
  } else {
    box.replaceChildren('DROP .JAR TO OPEN');
  }
}

// Hides the overlay and forgets the drag: also for drop zones that take a
// drop before the window does.
export function endDrag() {
  dragDepth = 0;
  $('dropall').classList.remove('on');
  $('bigDrop').classList.remove('hot');
}

function onDragEnter(e) {
  if (!carriesFiles(e.dataTransfer)) return;
  e.preventDefault();
  dragDepth++;
  const types = [...(e.dataTransfer.items || [])].map((i) => i.type);
  const image = isImageDrag(types);
  const welcome = $('welcome');
  const overWelcome = !welcome.hidden && welcome.contains(e.target);
  showDropText(image);
  $('dropall').classList.toggle('on', !(overWelcome && !image));
  $('bigDrop').classList.toggle('hot', overWelcome);
}

function onDragLeave() {
  dragDepth--;
  if (dragDepth <= 0) endDrag();
}

function onDragOver(e) {
  e.preventDefault();
  if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
}

// A dropped file without a file-system entry behaves as one.
const plainEntry = (file) => ({ isFile: true, isDirectory: false, name: file.name, file: (ok) => ok(file) });

async function onDrop(e) {
  e.preventDefault();
  endDrag();
  const dt = e.dataTransfer;
  if (!dt) return;
  // Entries must be taken while the event is being dispatched.
  const dropped = [];
  const items = [...(dt.items || [])].filter((i) => i.kind === 'file');
  if (items.length) {
    for (const item of items) {
      const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
      const file = item.getAsFile();
      if (!entry && !file) continue;
      dropped.push({ entry: entry || plainEntry(file), file, dir: !!entry?.isDirectory, type: file?.type || '' });
    }
  } else {
    for (const file of dt.files || []) dropped.push({ entry: plainEntry(file), file, dir: false, type: file.type });
  }
  const described = dropped.map((d) => ({ name: d.entry.name, dir: d.dir, type: d.type, d }));
  const route = dropRoute(described, !!S.cat);
  switch (route.action) {
    case 'bundle':
      try {
        return openBundle(await entriesToFiles(dropped.map((d) => d.entry)), route.name);
      } catch (err) {
        return failed(err, 7000);
      }
    case 'bytes':
      return openBytes(route.file.d.file);
    case 'images':
      return hooks.batchApply(route.files.map((f) => f.d.file));
    case 'refuse':
      return refuse(route.message);
    default:
      return undefined;
  }
}

// ---------------------------------------------------------------------------
// Paste, keyboard and pointer

const isTyping = (el) =>
  !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable);

async function onPaste(e) {
  if (isTyping(e.target) || !S.cat) return;
  const item = [...(e.clipboardData?.items || [])].find((i) => i.kind === 'file' && /^image\//.test(i.type));
  if (!item) return;
  e.preventDefault();
  const subj = S.sel ? S.byKey[S.sel] : null;
  if (!subj) return;
  const file = item.getAsFile();
  if (!file) return;
  const target = S.hoverSrc || subj.slots[0];
  try {
    hooks.setEdit(target, await readFile(file), 'clipboard.png');
  } catch (err) {
    failed(err, 6000);
  }
}

const KEY_ACTIONS = {
  open: () => pickJar(),
  save: () => hooks.saveMenu(),
  newTab: () => newTab(),
  closeTab: () => closeTab(),
  tabNext: () => switchTab(false),
  tabPrev: () => switchTab(true),
  undo: () => hooks.undo(),
  redo: () => hooks.redo(),
  search: () => { $('search').focus(); $('search').select(); },
  listNext: () => hooks.stepList(false),
  listPrev: () => hooks.stepList(true),
};

function switchTab(back) {
  const i = cycle(tabs.indexOf(currentTab()), tabs.length, back);
  if (i !== null) activateTab(tabs[i]);
}

function onKeyDown(e) {
  if (isTyping(e.target)) return;
  const action = keyAction(e.key, { ctrl: e.ctrlKey, meta: e.metaKey, shift: e.shiftKey, alt: e.altKey });
  if (!action) return;
  if ((action === 'listNext' || action === 'listPrev') && (!S.cat || modalOpen())) return;
  e.preventDefault();
  KEY_ACTIONS[action]();
}

// Buttons, category chips and clickable chips greet the pointer once.
const HOVER_TARGETS = 'button:not(:disabled), .cat, .chip.click';
let lastHover = null;

function onPointerOver(e) {
  const el = e.target instanceof Element ? e.target.closest(HOVER_TARGETS) : null;
  if (!el || el === lastHover) return;
  lastHover = el;
  sfx.hover();
}

// ---------------------------------------------------------------------------
// Wiring

export function wireInput() {
  window.addEventListener('dragenter', onDragEnter);
  window.addEventListener('dragleave', onDragLeave);
  window.addEventListener('dragover', onDragOver);
  window.addEventListener('drop', onDrop);
  window.addEventListener('paste', onPaste);
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('pointerdown', () => unlock(), { once: true });
  window.addEventListener('pointerover', onPointerOver);

  $('bigDrop').addEventListener('click', () => pickJar());
  $('bOpen2').addEventListener('click', (e) => { e.stopPropagation(); pickJar(); });
  $('bOpenDir').addEventListener('click', (e) => { e.stopPropagation(); openFolder(); });
  $('fileJar').addEventListener('change', (e) => {
    const file = e.target.files?.[0];
    // Cleared so that choosing the same file again fires once more.
    e.target.value = '';
    if (file) openBytes(file);
  });
}
