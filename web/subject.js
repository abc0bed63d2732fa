// The subject view: the header and tags of the selected subject, its rename
// note, and a panel per slot (the old and the new card, the notes, the stone
// bar, the mapper, the details). It is rebuilt whole from the tab's state;
// edits and the flows that change them live in other modules and are reached
// through the hooks registry.
import { S, dict, own, copiesIn } from './state.js';
import { $, h } from './ui.js';
import { fileURL } from './api.js';
import { hooks, defaults } from './hooks.js';
import { sfx } from './sound.js';
import { icon } from './icons.js';
import { saveCfg } from './settings.js';
import { fillView } from './pictures.js';
import { lastPart, firstFrameRect } from './listrules.js';
import {
  roleOf as role, prettyBone, boneChips, usesHeading, copiesHeading, describePlace as placeOf, modelsUsing as usersOf,
  renameOf as renameFor, isHumanoidSkin, canShowParts, cardView, isWide, sizeText, slotHeading, arrowOf, newCardLabel,
  statusWord, newSaveName, copyTicked, detailsSummary, stoneUpdates, syncedNote, renamedNote, hintNote, catTag, sizeTag, originSrc,
  slotOf,
} from './subjectrules.js';
import { undoRename, declineRenameHint } from './renamerules.js';
import { hintStands } from './editrules.js';
import { shownOn, modelsToShowOn } from './preview.js';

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

// "Preview on…": the model a texture no model paints is shown on in 3D,
// remembered per texture; none when no model has a texture of its size.
function previewOnChooser(path) {
  const t = own(S.cat?.textures, path);
  const options = modelsToShowOn(S, t);
  if (!options.length) return null;
  const current = shownOn(S, path, t)?.id ?? '';
  const select = h('select', {
    class: 'previewon', 'aria-label': 'Preview on…', title: 'Show this texture on a model with a texture of its size',
    onchange: () => {
      S.shownOn[path] = select.value;
      sfx.click();
      hooks.update3D(true);
    },
  },
  h('option', { value: '' }, 'Preview on… a flat picture'),
  options.map((o) => h('option', { value: o.id, selected: o.id === current }, 'Preview on ' + o.display)));
  return select;
}

function tags(s) {
  const out = [];
  const m = s.type === 'model' ? s.model : null;
  const jump = (id) => (own(S.byKey, 'm:' + id) ? { onclick: () => hooks.select('m:' + id), role: 'button' } : {});
  if (m) {
    out.push(tag('green', catTag(m.category)), tag('', lastPart(m.path)), tag('', sizeTag(m)));
    for (const w of Array.isArray(m.warnings) ? m.warnings : []) out.push(tag('red', '⚠ ' + w));
    const twin = m.stoneId ? own(S.models, m.stoneId) : null;
    if (twin) out.push(tag('cyan click', '◆ Has petrified version: ' + (twin.display || twin.id), jump(twin.id)));
    const base = m.stoneOf ? own(S.models, m.stoneOf) : null;
    if (base) out.push(tag('cyan click', '◆ Petrified version of ' + (base.display || base.id), jump(base.id)));
  } else {
    out.push(tag('', s.slots[0]));
    const chooser = previewOnChooser(s.slots[0]);
    if (chooser) out.push(chooser);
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
          hooks.afterChange();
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
  const plain = () => fillView(viewBox, fileURL(p), view === 'figure', firstFrameRect(t));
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
  if (hasNew) fillView(zone, newData, figure, firstFrameRect(t));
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
      btn('Recolour', 'dark', () => hooks.toggleRecolour(p), 'Change the colours of this texture while watching the model'),
      btn('Paint', 'dark', () => hooks.togglePaint(p), 'Edit the pixels of this texture, in an editor or on the 3D model'),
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
      h('button', { class: 'btn small dark', type: 'button', onclick: () => hooks.jumpToSource(src) }, 'Go to source')));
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
    head, swap, hooks.renderRecolour(s, p), hooks.renderPaint(s, p), notes(p, t, edit, newData, origin), stoneBar(p, edit), mapper || null, details);
}

