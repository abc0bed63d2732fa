// The catalogue browser and the subject view: category chips, the list of
// subjects with thumbnails and change markers, selection mode, the centre's
// slot panels, the pending-changes panel and the header's counters. Every
// view is rebuilt from the tab's state (the list keeps the rows whose look is
// unchanged, and a selection only marks rows anew); edits and the flows that
// change them live in other modules and are reached through the hooks
// registry.
import { S, $, h, fileURL, renderTabs, saveCfg, afterPaint } from './shell.js';
import { idleTurn } from './catalogrules.js';
import { dict, own, copiesIn } from './state.js';
import { hooks, defaults } from './hooks.js';
import { sfx } from './sound.js';
import { imgOf, paperDoll } from './imgtools.js';
import { thumbInto, keepThumbs } from './thumbs.js';
import { layoutList, windowOf, scrollToShow, thumbKey } from './listrules.js';
import { listStep } from './inputrules.js';
import { icon } from './icons.js';
import {
  chipRows, visibleSubjects as visibleOf, narrowSubjects, groupRows, subLine, subjState as stateOf, STATE_TITLES, roleOf as role,
  prettyBone, boneChips, usesHeading, copiesHeading, describePlace as placeOf, modelsUsing as usersOf, renameOf as renameFor,
  isHumanoidSubject, isHumanoidSkin, canShowParts, cardView, isWide, sizeText, slotHeading, arrowOf, newCardLabel,
  statusWord, newSaveName, copyTicked, detailsSummary, stoneUpdates, syncedNote, renamedNote, hintNote,
  subjectWithSlot, changesHeading, changeRows, saveLabel, saveTitle, windowTitle, catTag, lastPart,
  originSrc, slotOf,
} from './browserrules.js';
import { undoRename, declineRenameHint } from './flowrules.js';
import { hintStands, pendingCount } from './editrules.js';

const textures = () => S.cat?.textures || {};
const copiesOf = (path) => copiesIn(textures(), S.cat?.copyGroups, path);
const effectiveNow = () => hooks.effective() || { out: dict(), origin: dict() };

// ---------------------------------------------------------------------------
// Names and places

export const modelsUsing = (path) => usersOf(path, textures(), S.models);
export const describePlace = (path) => placeOf(path, textures(), S.models);
export const roleOf = (slot, model) => role(slot, model);
export { prettyBone };
export const renameOf = (model) => renameFor(model, S.renames);
// The model's rename hint while the picture that brought it is still applied.
const hintOf = (model) => {
  const hint = own(S.renameHints, model.id);
  return hintStands(model, hint, S.edits) ? hint : null;
};
export const visibleSubjects = () => visibleOf(S.subjects, S.filter, S.q);
export const subjState = (subject, eff) => stateOf(subject, eff);

// ---------------------------------------------------------------------------
// Sidebar: chips, list, selection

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

export function drawThumb(box, subject, eff, rank) {
  const drawn = thumbInto(box, thumbSrc(subject, eff), isHumanoidSubject(subject, textures()), rank);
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
    if (s) keys.add(thumbKey(thumbSrc(s, list.eff), isHumanoidSubject(s, textures())));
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

export function select(key, silent) {
  if (key !== S.sel && !silent) sfx.click();
  S.sel = key;
  S.stone3d = false;
  const subject = key == null ? null : own(S.byKey, key);
  const stone = $('bStone3d');
  stone.textContent = 'STONE VERSION';
  stone.hidden = !subject?.model?.stoneId;
  markList();
  renderSubject();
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

// ---------------------------------------------------------------------------
// Pictures

// Several pictures may be under way into one box at once (hovering the
// mapper's rows redraws the old card each time); only the last one asked for
// may land. Returns a test of whether this draw is still the last.
const drawTurns = new WeakMap();
export function claimView(box) {
  const turn = (drawTurns.get(box) || 0) + 1;
  drawTurns.set(box, turn);
  return () => drawTurns.get(box) === turn;
}

// Puts an image into a card's box, as a front paper doll when `figure`.
export async function fillView(box, url, figure) {
  const latest = claimView(box);
  try {
    const img = await imgOf(url, S.imgs);
    if (!latest()) return;
    const el = figure ? paperDoll(img, 8) : img.cloneNode();
    el.classList.add('px', 'pic');
    for (const old of box.querySelectorAll(':scope > img, :scope > canvas')) old.remove();
    box.appendChild(el);
  } catch {
    // The box stays empty.
  }
}

// ---------------------------------------------------------------------------
// Subject view

const tag = (cls, text, attrs = {}) => h('span', { class: ['tag', cls], ...attrs }, text);

function header(s) {
  const m = s.type === 'model' ? s.model : null;
  const canRename = m && S.cat.kind !== 'bbmodel';
  return h('div', { class: 'shead' },
    h('h1', { class: 'stitle' }, s.name),
    h('span', { class: 'sfolder' }, m ? m.folder || m.id : ''),
    h('span', { class: 'grow' }),
    canRename ? h('button', {
      class: 'btn small', type: 'button', title: 'Rename this character (its command name, files and display name)',
      onclick: () => hooks.renameFlow(m, hintOf(m) || undefined),
    }, '✎ Rename') : null,
    m ? h('button', {
      class: 'btn small stone', type: 'button', title: 'Export just this model (with your new skins)',
      onclick: () => hooks.exportModels([m.id]),
    }, icon('export'), 'Export model') : null);
}

function tags(s) {
  const out = [];
  const m = s.type === 'model' ? s.model : null;
  const jump = (id) => (own(S.byKey, 'm:' + id) ? { onclick: () => select('m:' + id), role: 'button' } : {});
  if (m) {
    out.push(tag('green', catTag(m.category)), tag('', lastPart(m.path)), tag('', `${m.boneCount ?? 0} bones · ${m.quadCount ?? 0} faces`));
    const twin = m.stoneId ? own(S.models, m.stoneId) : null;
    if (twin) out.push(tag('cyan click', '◆ Has petrified version: ' + (twin.display || twin.id), jump(twin.id)));
    const base = m.stoneOf ? own(S.models, m.stoneOf) : null;
    if (base) out.push(tag('cyan click', '◆ Petrified version of ' + (base.display || base.id), jump(base.id)));
  } else {
    out.push(tag('', s.slots[0]));
  }
  const k = s.slots.filter((p) => own(S.edits, p)).length;
  if (k > 0) out.push(tag('gold', `${k} changed`));
  return h('div', { class: 'tags' }, out);
}

function renameNote(s) {
  const m = s.type === 'model' ? s.model : null;
  if (!m || S.cat.kind === 'bbmodel') return null;
  const rn = renameOf(m);
  if (rn) {
    return h('div', { class: 'note rnote' },
      h('span', { class: 'grow' }, renamedNote(rn.from, rn.to)),
      h('button', { class: 'btn small dark', type: 'button', onclick: () => hooks.renameFlow(m, rn.to) }, 'Change'),
      h('button', {
        class: 'btn small red', type: 'button',
        onclick: () => {
          undoRename(S, rn.from);
          sfx.undo();
          afterChange();
        },
      }, 'Undo rename'));
  }
  const hint = hintOf(m);
  if (!hint) return null;
  return h('div', { class: 'warn rnote' },
    h('span', { class: 'grow' }, hintNote(hint, m.id)),
    h('button', { class: 'btn small gold', type: 'button', onclick: () => hooks.renameFlow(m, hint) }, `Rename to ${hint}…`),
    h('button', {
      class: 'btn small dark', type: 'button',
      onclick: () => {
        declineRenameHint(S, m.id);
        sfx.click();
        renderSubject();
      },
    }, 'No thanks'));
}

export function renderSubject() {
  const box = $('subject');
  box.replaceChildren();
  S.slotUI = dict();
  if (!S.cat || S.sel == null) return;
  const s = own(S.byKey, S.sel);
  if (!s) return;
  const eff = effectiveNow();
  box.append(header(s), tags(s));
  const note = renameNote(s);
  if (note) box.appendChild(note);
  s.slots.forEach((p, i) => box.appendChild(renderSlot(s, p, i, eff)));
}

function oldCard(p, t, view, hSkin, parts, wide, model) {
  const viewBox = h('div', { class: ['view', 'checker', wide && 'wide', view === 'figure' && 'figure'] });
  const plain = () => fillView(viewBox, fileURL(p), view === 'figure');
  // Without an overlay painter wired in, the parts view shows the texture.
  const overlay = hooks.drawParts !== defaults.drawParts;
  const redraw = (bone) => {
    if (overlay && (bone != null || view === 'parts')) hooks.drawParts(viewBox, p, model, bone ?? null);
    else plain();
  };
  S.slotUI[p] = { view: viewBox, redraw };
  redraw();
  const choice = (label, value, on) => h('button', {
    class: ['vbtn', on && 'on'], type: 'button',
    onclick: () => {
      S.figure[p] = value;
      sfx.tab();
      renderSubject();
    },
  }, label);
  const sw = hSkin || parts
    ? h('div', { class: 'vsw' },
      choice('Texture', false, view === 'texture'),
      hSkin ? choice('Figure', true, view === 'figure') : null,
      parts ? choice('Parts', 'parts', view === 'parts') : null)
    : null;
  return h('div', { class: 'card old' },
    h('div', { class: 'clabel' }, h('span', null, 'OLD SKIN'), sw),
    viewBox,
    h('div', { class: 'cfoot' },
      h('div', { class: 'cinfo' }, h('b', null, t.name), h('small', null, sizeText(t))),
      h('button', { class: 'btn small dark', type: 'button', onclick: () => hooks.savePng(fileURL(p), t.name) }, 'Save PNG')));
}

function arrow(origin, hasNew) {
  const a = arrowOf(origin, hasNew);
  const kind = !a.lit ? null : a.caption === 'REPLACED' ? 'user' : 'sync';
  return h('div', { class: ['arrow', a.lit && 'lit', kind] },
    h('div', { class: 'shaft' }, h('i'), h('i'), h('i'), h('b')),
    h('span', { class: 'cap' }, a.caption));
}

function newCard(s, p, t, ctx) {
  const { edit, newData, origin, hSkin, wide, figure, hlSlot } = ctx;
  const hasNew = newData != null;
  const zone = h('div', {
    class: ['view', 'drop', 'checker', wide && 'wide', figure && 'figure', hasNew && 'filled'],
    title: 'Drop a PNG here, or click to browse',
    onclick: () => hooks.browsePng(p),
    onmouseenter: () => {
      S.hoverSrc = p;
      S.viewer?.highlight(s.slots.length > 1 ? hlSlot : null);
    },
    onmouseleave: () => {
      S.hoverSrc = null;
      S.viewer?.highlight(null);
    },
  });
  if (hasNew) fillView(zone, newData, figure);
  else zone.appendChild(h('div', { class: 'hint' }, h('b', null, 'DROP NEW SKIN'), h('small', null, `PNG · ${t.w}×${t.h} recommended`)));
  hooks.wireDrop(zone, p);

  const src = hasNew && origin && origin.kind !== 'user' ? originSrc(origin) : null;
  const from = src != null ? 'from ' + describePlace(src) : edit ? edit.name : '—';
  const word = statusWord(edit, hasNew);
  const btn = (label, cls, fn, title) => h('button', { class: ['btn', 'small', cls], type: 'button', title, onclick: fn }, label);
  return h('div', { class: 'card new' },
    h('div', { class: 'clabel' }, h('span', null, newCardLabel(origin)), edit ? h('span', { class: 'csize' }, `${edit.w}×${edit.h}`) : null),
    zone,
    h('div', { class: 'cfoot' },
      h('div', { class: 'cinfo' }, h('b', null, from), h('small', { class: ['word', word] }, word))),
    h('div', { class: 'cbtns' },
      btn('Browse', 'dark', () => hooks.browsePng(p)),
      btn('Paste', 'dark', () => hooks.pasteInto(p)),
      t.kind === 'skin' || hSkin ? btn('Username', 'dark', () => hooks.fromUsername(p)) : null,
      hasNew ? btn('Save', 'dark', () => hooks.savePng(newData, newSaveName(edit, t))) : null,
      edit ? btn('Reset', 'red', () => hooks.removeEdit(p)) : null));
}

function chip(cls, ...children) {
  return h('span', { class: ['chip', cls] }, children);
}

function uses(s, p, t, ctx) {
  const { slot, model, role: r, edit, eff } = ctx;
  const out = [];
  const bones = slot?.bones || [];
  if (bones.length) {
    const { names, more } = boneChips(bones);
    out.push(h('h4', null, usesHeading(r, model)),
      h('div', { class: 'chips bones' }, names.map((n) => chip('bone', n)), more ? chip('more', `+${more} more`) : null));
  }
  const copies = copiesOf(p);
  if (copies.length) {
    const excluded = new Set(edit?.excluded || []);
    const someOut = copies.some((c) => excluded.has(c));
    const all = edit
      ? h('button', {
        class: 'btn small dark', type: 'button', onclick: () => hooks.setAllCopies(p, someOut),
      }, someOut ? 'Select all' : 'Select none')
      : null;
    const copyChip = (c) => {
      const on = copyTicked(c, edit, eff.out, S.cfg.applyLinked);
      return h('span', {
        class: ['chip', 'copy', on && 'on', edit && 'click'], 'data-path': c,
        title: edit ? 'Click to include / exclude this copy' : 'Drop a new skin first — then you can choose which copies get it',
        onclick: edit ? () => hooks.toggleCopy(p, c) : null,
      }, h('i', { class: 'box' }), describePlace(c), h('small', null, lastPart(c)));
    };
    out.push(h('div', { class: 'uhead' }, h('h4', null, copiesHeading(copies.length)), all),
      h('div', { class: 'chips' },
        h('span', { class: 'chip copy self on' }, h('i', { class: 'box' }), describePlace(p), h('small', null, t.name)),
        copies.map(copyChip)));
  }
  const refs = [
    ...(t.codeRefs || []).map((c) => chip('ref', h('em', null, 'code'), c + '.class')),
    ...(t.jsonRefs || []).map((j) => chip('ref', h('em', null, 'json'), j.split('/').slice(-2).join('/'))),
  ];
  if (refs.length) out.push(h('h4', null, 'ALSO REFERENCED BY'), h('div', { class: 'chips' }, refs));
  return out;
}

function notes(p, t, edit, newData, origin) {
  const out = [];
  if (newData != null && origin && origin.kind !== 'user') {
    const src = originSrc(origin);
    out.push(h('div', { class: 'note' },
      h('span', { class: 'grow' }, syncedNote(describePlace(src))),
      h('button', { class: 'btn small dark', type: 'button', onclick: () => jumpToSource(src) }, 'Go to source')));
  }
  if (!edit) return out;
  const fits = edit.canFit || [];
  (edit.notes || []).forEach((n, i) => {
    out.push(h('div', { class: 'note' }, h('span', { class: 'grow' }, n),
      i === 0 && fits.includes('scale')
        ? h('button', { class: 'btn small', type: 'button', onclick: () => hooks.reapply(p, { fit: 'scale' }) }, `Scale to ${t.w}×${t.h}`)
        : null));
  });
  (edit.warns || []).forEach((w, i) => {
    out.push(h('div', { class: 'warn' }, h('span', { class: 'grow' }, '⚠ ' + w),
      i === 0 && fits.includes('pad')
        ? h('button', { class: 'btn small gold', type: 'button', onclick: () => hooks.reapply(p, { fit: 'pad' }) }, 'Pad / crop instead')
        : null,
      i === 0 && fits.includes('stretch')
        ? h('button', { class: 'btn small gold', type: 'button', onclick: () => hooks.reapply(p, { fit: 'stretch' }) }, 'Stretch instead')
        : null));
  });
  return out;
}

function stoneBar(p, edit) {
  const st = hooks.stoneTargetFor(p);
  if (!st) return null;
  const target = st.path ?? st.texture;
  const twin = typeof st.twin === 'string' ? own(S.models, st.twin) : st.twin;
  const on = edit ? !!edit.stone : !!S.cfg.autoStone;
  const sw = h('button', {
    class: ['switch', on && 'on'], type: 'button', role: 'switch', 'aria-checked': String(on),
    'aria-label': 'Auto-create petrified (stone) version',
    onclick: () => {
      if (!edit) {
        S.cfg.autoStone = !S.cfg.autoStone;
        saveCfg();
        sfx.click();
        renderSubject();
        return;
      }
      hooks.toggleStone(p);
    },
  });
  const cur = h('div', { class: 'sthumb checker', title: 'current petrified skin' });
  if (target) fillView(cur, fileURL(target), false);
  const made = own(S.stone, p);
  let next = null;
  if (edit?.stone && made) {
    next = h('div', { class: 'sthumb checker', title: 'new petrified skin' });
    fillView(next, made, false);
  }
  const n = 1 + copiesOf(target).length;
  return h('div', { class: 'stonebar' },
    sw,
    h('span', { class: 'stlabel' }, 'Auto-create petrified (stone) version'),
    cur,
    next ? h('span', { class: 'starrow' }, '➜') : null,
    next,
    h('span', { class: 'muted' }, stoneUpdates(twin?.display || twin?.id || '', n)));
}

export function renderSlot(s, p, i, eff) {
  const t = own(textures(), p) || { path: p, name: lastPart(p), w: 0, h: 0, bytes: 0 };
  const model = s.type === 'model' ? s.model : null;
  const slot = slotOf(model, p);
  const edit = own(S.edits, p) || null;
  const newData = own(eff.out, p) ?? null;
  const origin = own(eff.origin, p) || null;
  const hasNew = newData != null;
  const r = role(slot, model);
  const hSkin = isHumanoidSkin(s, t, r, textures());
  const parts = canShowParts(model, p);
  const view = cardView(own(S.figure, p), hSkin, parts);
  const figure = view === 'figure';
  const wide = isWide(t.w, t.h) && !figure;

  const head = h('div', { class: 'slothead' },
    h('h3', null, slotHeading(i, r)),
    slot?.bones?.length ? h('span', { class: 'faces' }, `${slot.quads ?? 0} faces`) : null);
  const swap = h('div', { class: 'swap' },
    oldCard(p, t, view, hSkin, parts, wide, model),
    arrow(origin, hasNew),
    newCard(s, p, t, { edit, newData, origin, hSkin, wide, figure, hlSlot: slot?.index ?? i }));

  const mapper = parts && edit ? hooks.renderMapper(s, p, i, eff) : null;

  const summary = detailsSummary(slot?.bones?.length || 0, copiesOf(p).length);
  const details = h('details', { class: 'det', open: !!own(S.partsView, p) },
    h('summary', null, h('span', { class: 'tri' }, '▸'), ' Details', summary ? h('span', { class: 'dsum' }, summary) : null),
    h('div', { class: 'uses' }, uses(s, p, t, { slot, model, role: r, edit, eff })));
  details.addEventListener('toggle', () => {
    if (details.open) S.partsView[p] = true;
    else delete S.partsView[p];
  });

  return h('section', { class: ['slot', hasNew && 'hasnew'], 'data-path': p },
    head, swap, notes(p, t, edit, newData, origin), stoneBar(p, edit), mapper || null, details);
}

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
    fillView(before, fileURL(path), false);
    fillView(after, own(eff.out, path) ?? S.edits[path].data, false);
    box.appendChild(h('div', { class: 'chrow', 'data-path': path },
      before, h('span', { class: 'charrow' }, '→'), after,
      h('div', { class: 'chtx', role: 'button', onclick: () => jumpToSource(path) },
        h('b', null, describePlace(path)), h('small', null, t.name + (extra > 0 ? ` +${extra}` : ''))),
      h('button', { class: 'btn small icon red', type: 'button', title: 'Remove this change', onclick: () => hooks.removeEdit(path) }, '✕')));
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

// After any change of edits or renames: everything that shows them.
export function afterChange() {
  renderList();
  renderSubject();
  renderChanges();
  refreshTop();
  hooks.update3D(false);
}
