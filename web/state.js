// The page's one state record and the rules around it that need no DOM: the
// per-tab fields, the subjects built from a catalogue, tab labels, the
// request addresses and the texts the shell shows. Node tests import this
// module directly.

// A map keyed by texts from files (paths, ids): no inherited keys, so an id
// such as "constructor" cannot hit Object.prototype.
export const dict = () => Object.create(null);

// The value a map (from a file, or a dict) holds under its own key, else
// undefined: inherited names such as "constructor" or "__proto__" are never
// read, and a missing map or key reads as nothing.
export const own = (map, key) =>
  map != null && typeof map === 'object' && key != null && Object.hasOwn(map, key) ? map[key] : undefined;

// The identical copies of the texture at `path`, itself left out: listed
// with it ("copies"), or for a large group listed once in the catalogue's
// `groups` ("copyGroups") under the key the texture names ("copyGroup").
export function copiesIn(textures, groups, path) {
  const t = own(textures, path);
  const list = Array.isArray(t?.copies) ? t.copies : own(groups, t?.copyGroup);
  return Array.isArray(list) ? list.filter((p) => p !== path) : [];
}

// Fields that belong to one tab, in this order, with their blank values.
export const TAB_FIELDS = Object.freeze([
  'renames', 'renameHints', 'cat', 'subjects', 'byKey', 'models', 'sel', 'filter', 'q', 'edits', 'stone', 'hist',
  'fut', 'mapCache', 'slotUI', 'imgs', 'modelJson', 'figure', 'partsView', 'stone3d', 'picked', 'selectMode',
  'saved', 'shownOn',
]);

export function blankState() {
  return {
    renames: dict(),
    renameHints: dict(),
    cat: null,
    subjects: [],
    byKey: dict(),
    models: dict(),
    sel: null,
    filter: 'all',
    q: '',
    edits: dict(),
    stone: dict(),
    hist: [],
    fut: [],
    mapCache: dict(),
    slotUI: dict(),
    imgs: dict(),
    modelJson: dict(),
    figure: dict(),
    partsView: dict(),
    stone3d: false,
    picked: dict(),
    selectMode: false,
    saved: null,
    shownOn: dict(),
  };
}

export const DEFAULT_CFG = Object.freeze({ volume: 0.6, muted: false, autoStone: true, applyLinked: true });

// The state record: page-wide fields plus the current tab's fields.
export const S = {
  cfg: { ...DEFAULT_CFG },
  native: false,
  viewer: null,
  spin: true,
  hoverSrc: null,
  v3sig: null,
  // The texture path each slot of the 3D scene on show draws (or null).
  v3slots: null,
  ...blankState(),
};

// Copies the per-tab fields from one record into another (shallow: the maps
// and lists move by reference).
export function copyTabFields(from, to) {
  for (const f of TAB_FIELDS) to[f] = from[f];
  return to;
}

// ---------------------------------------------------------------------------
// Requests

// Routes that never address a tab's file.
export const NO_TAB = /^\/api\/(open|openpath|openfolder|openbundle|info|config|ping|mcskin|pickpng|savepng|reveal|openurl|pickmods)\b/;

// The address of an API request: token first, then the current tab unless the
// route is tab-free or the caller named a tab already.
export function apiURL(path, token, tab) {
  let url = path + (path.includes('?') ? '&' : '?') + 't=' + encodeURIComponent(token);
  if (tab && !NO_TAB.test(path) && !/[?&]tab=/.test(path)) url += '&tab=' + encodeURIComponent(tab);
  return url;
}

// An entry's address. A tab the engine refiled after a save serves other
// bytes under the same names: its revision is part of the address, so that
// nothing the browser kept of the file before is shown for it.
export function fileURLFor(path, token, tab, revision = 0) {
  const url = '/api/file?p=' + encodeURIComponent(path) + '&t=' + encodeURIComponent(token) + '&tab=' +
    encodeURIComponent(tab || '');
  return revision > 0 ? url + '&r=' + encodeURIComponent(revision) : url;
}

/** The address of a block or item model of the tab, resolved by the engine. */
export function blockModelURLFor(id, token, tab, revision = 0) {
  const url = '/api/blockmodel?id=' + encodeURIComponent(id) + '&t=' + encodeURIComponent(token) + '&tab=' +
    encodeURIComponent(tab || '');
  return revision > 0 ? url + '&r=' + encodeURIComponent(revision) : url;
}

export const UNEXPECTED_REPLY = 'Unexpected reply from Pelterra engine';

// Turns a reply's status and body text into the result or a thrown Error.
export function readReply(ok, statusText, body) {
  let value;
  try {
    value = JSON.parse(body);
  } catch {
    throw new Error(UNEXPECTED_REPLY);
  }
  const failed = value !== null && typeof value === 'object' && 'error' in value;
  if (!ok || failed) throw new Error(failed && value.error ? String(value.error) : statusText || UNEXPECTED_REPLY);
  return value;
}

// ---------------------------------------------------------------------------
// Catalogues and subjects

export function normalizeCatalog(cat) {
  if (!Array.isArray(cat.models)) cat.models = [];
  if (!cat.textures || typeof cat.textures !== 'object') cat.textures = {};
  return cat;
}

// Models the page reads face by face.
export const isMesh = (model) => model?.format === 'qon' || model?.format === 'geo';

// Items between two pauses of work that runs in slices.
export const STRIDE = 64;

/**
 * The subjects of a catalogue, as work that pauses (yields) every few items:
 * one per model with a texture slot it paints, then one per texture no model
 * subject shows. Returns the list.
 */
export function* subjectSteps(cat) {
  const subjects = [];
  const textures = cat?.textures || {};
  const has = (p) => Object.prototype.hasOwnProperty.call(textures, p);
  const shown = new Set();
  let n = 0;
  for (const m of cat?.models || []) {
    if (++n % STRIDE === 0) yield;
    const kept = (m.slots || []).filter((s) => has(s.texture) && (!isMesh(m) || (s.quads || 0) > 0));
    if (!kept.length) continue;
    for (const s of kept) shown.add(s.texture);
    subjects.push({
      key: 'm:' + m.id, type: 'model', model: m, slots: kept.map((s) => s.texture),
      name: m.display, cat: m.category, id: m.id,
    });
  }
  // A texture no model paints but one the catalogue names to show it on (a
  // variant: another colour, a sleeping or a baby look) is listed under that
  // model; the others are listed loose.
  const variants = new Map(); // model id -> its variant subjects
  const listed = new Set(subjects.map((s) => s.id));
  const loose = [];
  for (const [path, t] of Object.entries(textures)) {
    if (++n % STRIDE === 0) yield;
    // Every texture stays reachable: one that no model subject shows (a
    // variant texture no face of its model paints, say) is listed loose.
    if (shown.has(path)) continue;
    const on = Array.isArray(t.previewOn) ? t.previewOn.find((id) => listed.has(id)) : undefined;
    const subject = {
      key: 't:' + path, type: 'tex', tex: t, slots: [path],
      name: String(t.name || '').replace(/\.png$/, ''), cat: 'other', id: t.name,
    };
    if (on === undefined) {
      loose.push(subject);
    } else {
      subject.variantOf = on;
      if (!variants.has(on)) variants.set(on, []);
      variants.get(on).push(subject);
    }
  }
  if (variants.size === 0) return subjects.concat(loose);
  const out = [];
  for (const s of subjects) {
    out.push(s);
    for (const v of variants.get(s.id) ?? []) out.push({ ...v, cat: s.cat });
  }
  return out.concat(loose);
}

/** Runs work that yields at its pauses to its end, at once; its return value. */
export function runNow(steps) {
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
  }
}

export const buildSubjects = (cat) => runNow(subjectSteps(cat));

// ---------------------------------------------------------------------------
// Tab labels and texts

const isZipName = (name) => /\.zip$/i.test(name || '');

export function kindTag(cat) {
  if (!cat) return 'NEW';
  if (cat.kind === 'bbmodel') return 'BB';
  if (cat.kind === 'pack') return isZipName(cat.fileName) ? 'ZIP' : 'DIR';
  return 'JAR';
}

export function kindLabel(cat) {
  if (!cat) return '';
  if (cat.kind === 'bbmodel') return 'Blockbench model';
  if (cat.kind === 'pack') return isZipName(cat.fileName) ? 'Zip of models' : 'Models folder';
  return cat.version ? 'v' + cat.version : 'Mod jar';
}

export const tabName = (cat) => cat?.modName || cat?.fileName || 'New tab';

// The tab bar's labels: each tab's name, led by as many of its parent folders
// ("bbs/models") as it takes to tell apart tabs that would read alike.
export function tabNames(cats) {
  const names = cats.map(tabName);
  const folders = cats.map((cat) => {
    const parts = String(cat?.filePath || '').split(/[/\\]/).filter(Boolean);
    return parts.slice(0, -1); // the path's last part is the file or folder itself
  });
  return names.map((name, i) => {
    const alike = names.map((n, j) => (j !== i && cats[j] && n === name ? j : -1)).filter((j) => j >= 0);
    if (!cats[i] || !alike.length) return name;
    const mine = folders[i];
    const label = (f, k) => [...f.slice(Math.max(0, f.length - k)), name].join('/');
    for (let k = 1; k <= mine.length; k++) {
      if (alike.every((j) => label(folders[j], k) !== label(mine, k))) return label(mine, k);
    }
    return label(mine, mine.length);
  });
}
export const tabTitle = (cat) => cat?.filePath || cat?.fileName || 'Empty tab';
export const fileMeta = (cat) => [kindLabel(cat), cat?.fileName].filter(Boolean).join(' · ');

const count = (m) => (m ? Object.keys(m).length : 0);

// What of an edit reaches the saved file: its picture and its copy and
// petrified-twin choices (the data itself is long; its length and end tell
// two pictures apart).
function editMark(e) {
  if (!e) return null;
  const data = String(e.data ?? '');
  return [data.length, data.slice(-64), (e.excluded || []).join('\n'), !!e.stone].join('|');
}

// What of a written picture tells two apart, as editMark does.
const dataMark = (data) => (data == null ? null : [String(data).length, String(data).slice(-64)].join('|'));

// The tab's work as a save has just written it; `unsaved` counts what
// differs from it. `out`, the effective replacements sent, lets it count
// written files as well.
export function savedMark(state, out = null) {
  const edits = dict();
  for (const [path, e] of Object.entries(state.edits || {})) edits[path] = editMark(e);
  const mark = { edits, renames: { ...(state.renames || {}) } };
  if (out) {
    mark.out = dict();
    for (const [path, data] of Object.entries(out)) mark.out[path] = dataMark(data);
  }
  return mark;
}

// Edits plus renames not yet in a saved file. Given the tab's effective
// replacements (`out`), files instead of edits: a linked copy or petrified
// twin an edit writes counts as a file of its own.
export function unsaved(state, out = null) {
  const mark = state.saved;
  if (!mark) return count(out ?? state.edits) + count(state.renames);
  let n = 0;
  if (out && mark.out) {
    for (const path of new Set([...Object.keys(out), ...Object.keys(mark.out)])) {
      if (dataMark(own(out, path)) !== (own(mark.out, path) ?? null)) n++;
    }
  } else {
    const edits = state.edits || {};
    for (const path of new Set([...Object.keys(edits), ...Object.keys(mark.edits)])) {
      if (editMark(edits[path]) !== (mark.edits[path] ?? null)) n++;
    }
  }
  const renames = state.renames || {};
  for (const from of new Set([...Object.keys(renames), ...Object.keys(mark.renames)])) {
    if (renames[from] !== mark.renames[from]) n++;
  }
  return n;
}

/**
 * The tab's fields once the engine has refiled it with the file a save
 * wrote (`cat`, taken in as `made`: its subjects, key map and models). The
 * work the save carried (`sent`, the savedMark made when it was sent) is in
 * that file now, so it is no longer an edit or a rename; anything changed
 * since it was sent stays, where the file still has its texture. The undo
 * steps go: they lead back to a file that is not the tab's any more.
 */
export function refiledFields(state, cat, made, sent) {
  const textures = cat?.textures || {};
  const edits = dict(), stone = dict();
  for (const [path, e] of Object.entries(state.edits || {})) {
    if (editMark(e) === (own(sent?.edits, path) ?? null) || !Object.hasOwn(textures, path)) continue;
    edits[path] = e;
    if (Object.hasOwn(state.stone || {}, path)) stone[path] = state.stone[path];
  }
  const renames = dict();
  for (const [from, to] of Object.entries(state.renames || {})) {
    if (own(sent?.renames, from) !== to) renames[from] = to;
  }
  // The selection follows its subject, also under the name it was renamed to.
  const keep = (key) => (key != null && Object.hasOwn(made.byKey, key) ? key : null);
  let sel = keep(state.sel);
  if (sel === null && typeof state.sel === 'string' && state.sel.startsWith('m:')) {
    sel = keep('m:' + own(sent?.renames, state.sel.slice(2)));
  }
  const picked = dict();
  const ids = new Set((cat?.models || []).map((m) => m.id));
  for (const id of Object.keys(state.picked || {})) if (ids.has(id)) picked[id] = state.picked[id];
  const renameHints = dict();
  for (const [id, hint] of Object.entries(state.renameHints || {})) if (ids.has(id)) renameHints[id] = hint;
  return {
    cat, subjects: made.subjects, byKey: made.byKey, models: made.models, edits, stone, renames, renameHints, sel,
    picked, hist: [], fut: [], saved: null, imgs: dict(), modelJson: dict(), mapCache: dict(),
  };
}

export const dotTitle = (n) => `${n} unsaved change${n > 1 ? 's' : ''}`;

export function fileStatus(cat) {
  const mb = ((cat.sizeBytes || 0) / 1048576).toFixed(1);
  return `${cat.fileName} — ${cat.entries || 0} files, ${mb} MB`;
}

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function loadedText(cat) {
  // Counted in place: a big mod has thousands of textures.
  let skins = 0, all = 0;
  for (const path in cat.textures || {}) {
    all++;
    if (cat.textures[path]?.kind === 'skin') skins++;
  }
  return `Loaded ${cat.modName || cat.fileName}: ${plural(skins, 'skin')}, ${plural(all, 'texture')}, ` +
    plural((cat.models || []).length, 'model');
}

// The title of the footer's sound button, which mutes and unmutes.
export const muteTitle = (cfg) => (cfg.muted ? 'Unmute sounds' : 'Mute sounds');

export const volumeText = (cfg) => (cfg.muted ? 'muted' : Math.round((Number(cfg.volume) || 0) * 100) + '%');

// Last component of a native or entry path.
export const lastComponent = (path) => String(path || '').split(/[/\\]/).pop();

// The tab to show after closing the one at position i.
export const afterClose = (i) => Math.max(0, i - 1);
