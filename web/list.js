// The sidebar list: category chips, the virtual list of subjects with
// thumbnails and change markers, selection mode and its bar, and selecting a
// subject (the arrow keys, a jump to a texture's source). The list is rebuilt
// from the tab's state, keeping the rows whose look is unchanged; a selection
// only marks rows anew. The subject view and the 3D preview are reached
// through the hooks registry.
import { $, h, afterPaint } from './ui.js';
import { fileURL } from './api.js';
import { idleTurn } from './catalogrules.js';
import { S, dict, own } from './state.js';
import { hooks } from './hooks.js';
import { sfx } from './sound.js';
import { thumbInto, keepThumbs } from './thumbs.js';
import {
  layoutList, windowOf, scrollToShow, thumbKey, firstFrameRect, chipRows, visibleSubjects as visibleOf, narrowSubjects, subLine,
  subjState as stateOf, STATE_TITLES, isHumanoidSubject,
} from './listrules.js';
import { subjectWithSlot } from './subjectrules.js';
import { listStep } from './inputrules.js';

const textures = () => S.cat?.textures || {};
const effectiveNow = () => hooks.effective() || { out: dict(), origin: dict() };

export const visibleSubjects = () => visibleOf(S.subjects, S.filter, S.q);
export const subjState = (subject, eff) => stateOf(subject, eff);

// ---------------------------------------------------------------------------
// Chips, list, selection

export function renderCats() {
  const box = $('cats');
  box.replaceChildren();
  if (!S.cat) return;
  for (const r of chipRows(S.subjects, S.filter)) {
    box.appendChild(h('button', {
      class: ['cat', r.on && 'on'], type: 'button', 'data-cat': r.key,
      onclick: () => {
        S.filter = r.key;
        sfx.tab();
        renderCats();
        renderList();
      },
    }, r.label, h('span', { class: 'n' }, String(r.count))));
  }
}

// While the list is worked (scrolled, clicked, stepped through) or its
// pictures load, the turning preview skips its frames, so the list answers
// first; it turns on once the list is left alone.
const LIST_HOLD_MS = 250;
const holdPreview = () => S.viewer?.hold?.(LIST_HOLD_MS);

// The list's thumbnail of a subject: its first slot as it will look.
const thumbSrc = (subject, eff) => own(eff?.out, subject.slots[0]) ?? fileURL(subject.slots[0]);

// An animated texture's thumbnail shows its first frame.
const thumbCrop = (subject) => firstFrameRect(textures()?.[subject.slots[0]]);

export function drawThumb(box, subject, eff, rank) {
  const drawn = thumbInto(box, thumbSrc(subject, eff), isHumanoidSubject(subject, textures()), rank, thumbCrop(subject));
  // The preview waits while the rows' pictures come in.
  holdPreview();
  drawn.then(holdPreview, holdPreview);
  return drawn;
}

// What a row's element shows beyond its place, selection and pick: a row
// whose look is unchanged keeps its element (and its drawn thumbnail)
// across renders.
function rowLook(s, eff) {
  const path = s.slots[0];
  return `${stateOf(s, eff)}|${S.selectMode}|${isHumanoidSubject(s, textures())}|${own(eff?.out, path) ?? ''}`;
}

// Selection and pick marks of a shown item, set in place.
function markItem(el, s) {
  const id = s.type === 'model' ? s.model.id : '';
  const picked = !!id && !!own(S.picked, id);
  el.classList.toggle('sel', s.key === S.sel);
  el.classList.toggle('picked', picked);
  const box = el.querySelector(':scope > input.pick');
  if (box) box.checked = picked;
}

function listItem(s, eff, top) {
  const isModel = s.type === 'model';
  const id = isModel ? s.model.id : '';
  const picked = isModel && !!own(S.picked, id);
  const st = stateOf(s, eff);
  const thumb = h('div', { class: 'thumb checker' });
  let pick = null;
  if (S.selectMode) {
    pick = isModel
      ? h('input', {
        type: 'checkbox', class: 'pick', title: 'Pick for export', checked: picked,
        onclick: (e) => { e.stopPropagation(); togglePick(id); },
      })
      : h('span', { class: 'pick gap' });
  }
  const item = h('div', {
    class: ['item', s.key === S.sel && 'sel', picked && 'picked'], title: s.id, 'data-key': s.key,
    style: `top:${top}px`,
    onclick: () => {
      if (S.selectMode && isModel) togglePick(id);
      else select(s.key);
    },
    ondblclick: () => select(s.key),
    onmouseenter: () => sfx.hover(),
  },
  pick,
  thumb,
  h('div', { class: 'meta' }, h('b', { class: 'nm' }, s.name), h('small', { class: 'sub' }, subLine(s, textures(), S.cat?.copyGroups))),
  st ? h('i', { class: ['st', st], title: STATE_TITLES[st] }) : null);
  // Rows nearest the middle of the view get their pictures first.
  drawThumb(thumb, s, eff, () => Math.abs(parseFloat(item.style.top) - list.middle));
  looks.set(item, { subject: s, look: rowLook(s, eff) });
  return item;
}

const looks = new WeakMap(); // item element -> { subject, look }

// The list is virtual: the rows of every visible subject are laid out once
// per catalogue, filter or search, and only the rows in view (and a screen
// above and below) exist as elements, placed at their offsets; scrolling
// makes and drops rows at the edges.
const list = {
  layout: null, // layoutList of the visible subjects
  of: null, // what the layout was made from
  eff: null, // effective replacements of the last render
  middle: 0, // offset of the middle of the view
  shown: new Map(), // row index -> element
  first: 0,
  last: 0,
  wired: false,
  drawn: null, // the subjects the list was last drawn for
  bare: false, // only the rows in view are made, until the page is idle
};

function listLayout(subjects = S.subjects, filter = S.filter, q = S.q) {
  const of = { subjects, n: subjects.length, filter, q };
  const was = list.of;
  if (!list.layout || !was || was.subjects !== of.subjects || was.n !== of.n || was.filter !== of.filter || was.q !== of.q) {
    of.visible = narrowSubjects(subjects, filter, q, was && was.n === of.n ? was : null);
    list.layout = layoutList(of.visible);
    list.of = of;
  }
  return list.layout;
}

// The cached layout, when it is the shown catalogue's: one made ahead
// (prepareList) may be that of a catalogue not shown yet.
const shownLayout = () => (S.cat && list.layout && list.of.subjects === S.subjects ? list.layout : null);

// The layout of a catalogue's list as a new tab first shows it (every
// subject, no search), made while the catalogue is taken in rather than in
// the turn that draws the page.
export function prepareList(subjects) {
  listLayout(subjects, 'all', '');
}

// The element of row i: a kept one from `pool` (key -> element) when its
// look is unchanged, placed and marked anew, else a new one.
function rowElement(i, pool) {
  const { rows, tops } = list.layout;
  const row = rows[i];
  if (row.heading !== undefined) return h('div', { class: ['hd', i === 0 && 'first'], style: `top:${tops[i]}px` }, row.heading);
  const s = row.subject;
  const kept = pool?.get(s.key);
  const was = kept && looks.get(kept);
  if (was && was.subject === s && was.look === rowLook(s, list.eff)) {
    pool.delete(s.key);
    kept.style.top = tops[i] + 'px';
    markItem(kept, s);
    return kept;
  }
  return listItem(s, list.eff, tops[i]);
}

// Makes the rows that the current scroll position shows and drops the others,
// keeping the elements of rows that stay in view.
function fillWindow() {
  const box = $('list');
  const layout = shownLayout();
  if (!layout) return;
  const view = box.clientHeight || window.innerHeight;
  const { first, last } = windowOf(layout.tops, box.scrollTop, view, list.bare ? 0 : undefined);
  list.middle = box.scrollTop + view / 2;
  if (first === list.first && last === list.last && list.shown.size === last - first) return;
  for (const [i, el] of list.shown) {
    if (i < first || i >= last) {
      el.remove();
      list.shown.delete(i);
    }
  }
  const keptFirst = Math.max(first, list.first), keptLast = Math.min(last, list.last);
  const kept = keptFirst < keptLast;
  const before = kept ? list.shown.get(keptFirst) : null;
  for (let i = first; i < (kept ? keptFirst : last); i++) {
    const el = rowElement(i);
    list.shown.set(i, el);
    box.insertBefore(el, before);
  }
  if (kept) {
    for (let i = keptLast; i < last; i++) {
      const el = rowElement(i);
      list.shown.set(i, el);
      box.appendChild(el);
    }
  }
  list.first = first;
  list.last = last;
  keepNearThumbs(false);
}

// Thumbnails of rows further than this many screens from the view are let
// go; the list checks again once it has scrolled a screen or been rebuilt.
const KEEP_SCREENS = 4;
let keptAt = null;

function keepNearThumbs(rebuilt) {
  const box = $('list');
  const layout = shownLayout();
  if (!layout) return;
  const view = box.clientHeight || window.innerHeight;
  if (!rebuilt && keptAt !== null && Math.abs(box.scrollTop - keptAt) < view) return;
  keptAt = box.scrollTop;
  const { rows, tops } = layout;
  const { first, last } = windowOf(tops, box.scrollTop, view, view * KEEP_SCREENS);
  const keys = new Set();
  for (let i = first; i < last; i++) {
    const s = rows[i].subject;
    if (s) keys.add(thumbKey(thumbSrc(s, list.eff), isHumanoidSubject(s, textures()), thumbCrop(s)));
  }
  keepThumbs(keys);
}

function wireList() {
  if (list.wired) return;
  list.wired = true;
  const box = $('list');
  box.addEventListener('scroll', () => {
    holdPreview();
    fillWindow();
  }, { passive: true });
  box.addEventListener('pointerdown', holdPreview, { passive: true });
  // A pointer moving over the list is about to pick a row: a preview frame
  // under way when the click comes would hold its answer up.
  box.addEventListener('pointermove', holdPreview, { passive: true });
  if (typeof ResizeObserver === 'function') new ResizeObserver(() => fillWindow()).observe(box);
}

export function renderList() {
  const box = $('list');
  wireList();
  const scroll = box.scrollTop;
  // Items shown now whose look stays are kept rather than made again.
  const pool = new Map();
  for (const el of list.shown.values()) if (el.dataset.key) pool.set(el.dataset.key, el);
  list.shown.clear();
  list.first = list.last = 0;
  if (!S.cat) {
    box.replaceChildren();
    list.layout = null;
    list.of = null;
    list.drawn = null;
    box.style.removeProperty('--list-h');
    renderSelbar();
    return;
  }
  list.eff = effectiveNow();
  // A new catalogue's first rows are drawn with the page that shows them
  // all at once: only the rows in view are made then, and those beyond its
  // edges once the page is idle.
  if (list.drawn !== S.subjects && !list.bare) {
    list.bare = true;
    idleTurn().then(() => {
      list.bare = false;
      fillWindow();
    });
  }
  list.drawn = S.subjects;
  const layout = listLayout();
  box.style.setProperty('--list-h', layout.height + 'px');
  const view = box.clientHeight || window.innerHeight;
  const { first, last } = windowOf(layout.tops, scroll, view, list.bare ? 0 : undefined);
  const els = [];
  for (let i = first; i < last; i++) {
    const el = rowElement(i, pool);
    list.shown.set(i, el);
    els.push(el);
  }
  if (!layout.rows.length) els.push(h('div', { class: 'dim nomatch' }, 'Nothing matches.'));
  box.replaceChildren(...els);
  list.first = first;
  list.last = last;
  box.scrollTop = scroll;
  fillWindow();
  keepNearThumbs(true);
  renderSelbar();
}

// Selection and picks changed, nothing else: the shown rows are marked anew.
function markList() {
  for (const el of list.shown.values()) {
    const was = looks.get(el);
    if (was) markItem(el, was.subject);
  }
}

// The row of a subject scrolled into view as little as needed.
export function showInList(key) {
  const layout = S.cat ? listLayout() : null;
  const i = layout?.index.get(key);
  if (i === undefined) return;
  const box = $('list');
  const view = box.clientHeight || window.innerHeight;
  const top = scrollToShow(layout.tops[i], layout.tops[i + 1], box.scrollTop, view);
  if (top !== box.scrollTop) {
    box.scrollTop = top;
    fillWindow();
  }
}

// The arrow keys: the next or previous item of the list (the first with none
// selected), clicked and scrolled into view.
export function stepList(back) {
  if (!S.cat) return;
  holdPreview();
  const layout = listLayout();
  const i = S.sel != null && layout.rank.has(S.sel) ? layout.rank.get(S.sel) : -1;
  const next = listStep(i, layout.items.length, back);
  if (next === null) return;
  const key = layout.rows[layout.items[next]].subject.key;
  showInList(key);
  list.shown.get(layout.index.get(key))?.click();
  showInList(S.sel != null && layout.index.has(S.sel) ? S.sel : key);
}

export function togglePick(id) {
  if (!id) return;
  if (own(S.picked, id)) delete S.picked[id];
  else S.picked[id] = true;
  sfx.click();
  renderList();
}

export function renderSelbar() {
  const bar = $('selbar');
  $('bSelMode').textContent = S.selectMode ? '✕ Done selecting' : '☐ Select models';
  $('bSelMode').classList.toggle('on', !!S.selectMode);
  bar.replaceChildren();
  bar.hidden = !S.cat || !S.selectMode;
  if (bar.hidden) return;
  const ids = Object.keys(S.picked);
  bar.append(
    h('span', { class: 'selcount' }, `${ids.length} selected`),
    h('span', { class: 'grow' }),
    h('button', {
      class: 'btn small dark', type: 'button',
      onclick: () => {
        for (const s of visibleSubjects()) if (s.type === 'model') S.picked[s.model.id] = true;
        sfx.click();
        renderList();
      },
    }, 'All'),
    h('button', {
      class: 'btn small dark', type: 'button',
      onclick: () => {
        S.picked = dict();
        sfx.click();
        renderList();
      },
    }, 'None'),
    h('button', {
      class: 'btn small gold', type: 'button', disabled: ids.length === 0,
      onclick: () => hooks.exportModels(Object.keys(S.picked)),
    }, 'Export…'));
}

// Whether a subject is a block or item model, whose tinted faces the tint
// button turns plain.
const isBlockSubject = (subject) => {
  const m = typeof subject?.model === 'string' ? own(S.models, subject.model) : subject?.model;
  return m?.format === 'block' || m?.format === 'item';
};

export function select(key, silent) {
  if (key !== S.sel && !silent) sfx.click();
  S.sel = key;
  S.stone3d = false;
  const subject = key == null ? null : own(S.byKey, key);
  const stone = $('bStone3d');
  stone.textContent = 'STONE VERSION';
  stone.hidden = !subject?.model?.stoneId;
  $('bTint3d').hidden = !isBlockSubject(subject);
  $('bGlow3d').hidden = !(subject?.slots ?? []).some((p) => own(textures(), p)?.glow);
  markList();
  hooks.renderSubject();
  // The click is answered first; the 3D preview follows once it is painted.
  preview3DSoon(true);
  // At the next frame, whose layout it then shares, rather than a layout of
  // its own now.
  requestAnimationFrame(() => {
    $('center').scrollTop = 0;
  });
}

// One 3D update for any number of asks before it (the arrow keys held
// down); it shows whatever is selected then. It waits for the frame after
// the next, so that the frame answering the click is on screen before the
// preview's work (and its drawing in software) competes with it.
let soon3D = null;
function preview3DSoon(refit) {
  if (soon3D) {
    soon3D.refit ||= refit;
    return;
  }
  const ask = (soon3D = { refit });
  afterPaint().then(() => afterPaint()).then(() => {
    if (soon3D !== ask) return;
    soon3D = null;
    hooks.update3D(ask.refit);
  });
}

export function jumpToSource(path) {
  const s = subjectWithSlot(S.subjects, path);
  if (s) select(s.key);
}

