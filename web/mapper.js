// The body-part mapper of a slot and the parts overlay of its old card: which
// bones of the model take which part of a player skin, shown to the user,
// changed by them and remembered per model and slot, and drawn as coloured
// outlines over the texture. Every change goes back through the edit's
// re-application, so it is one step of history like any other.
import { h } from './ui.js';
import { fileURL } from './api.js';
import { hooks } from './hooks.js';
import { S, own } from './state.js';
import { sfx } from './sound.js';
import { imgOf, canvas, ctx2d } from './imgtools.js';
import { loadModel } from './preview.js';
import { claimView } from './pictures.js';
import { slotOf } from './subjectrules.js';
import { mapKey, currentMap as pickMap } from './editrules.js';
import {
  MAIN_PARTS, PARTS, PART_COLORS, PART_OPTIONS, HOW_TEXTS, MODE_LABELS, MODE_TEXTS, guessMapping, mapperRows,
  overlayQuads, overlaySize, keepAllMap, withBonePart, withBoneFlipped, selectionFromMap,
} from './skinmap.js';

const modelRecord = (m) => (typeof m === 'string' ? own(S.models, m) || null : m || null);

// The switch lists the modes in this order; the stitched one only when the
// edit found a stitched block.
const MODE_ORDER = ['stitched', 'whole', 'skin', 'parts'];

// Model documents already read, by their loading promise, so a redraw after a
// change builds the panel at once instead of leaving it empty for a moment
// (an empty panel would shorten the page and lose its scroll position).
const settled = new WeakMap();

function docOf(model) {
  const p = loadModel({ S, fileURL }, model);
  if (!settled.has(p)) p.then((doc) => settled.set(p, doc), () => {});
  return p;
}

// The model and slot index a texture's mapping belongs to: the ones its edit
// was painted on, else the subject's own.
function targetOf(subject, path, edit) {
  const painted = edit?.modelId != null ? own(S.models, edit.modelId) : null;
  if (painted) return { model: painted, slot: edit.slot };
  const model = modelRecord(subject?.model);
  const slot = slotOf(model, path);
  return slot ? { model, slot: slot.index } : null;
}

/** The mapping the slot shows: { map, how } (the edit's, the remembered one or a guess). */
export function currentMap(edit, model, slot, doc) {
  const saved = own(S.mapCache, mapKey(model.id, slot)) || null;
  return pickMap(edit, model.id, slot, saved, () => guessMapping(doc, slot));
}

// ---------------------------------------------------------------------------
// The mapper panel

const square = (color) => h('i', { class: 'sq', style: `background:${color}` });

function modeSwitch(path, edit) {
  const modes = MODE_ORDER.filter((m) => m !== 'stitched' || edit.stitch);
  return h('div', { class: 'mmodes', role: 'group', 'aria-label': 'How to apply your image' },
    modes.map((m) => h('button', {
      class: ['btn', 'small', m === edit.mode ? 'on' : 'dark'], type: 'button', 'data-mode': m,
      'aria-pressed': String(m === edit.mode),
      onclick: () => {
        sfx.tab();
        hooks.reapply(path, { mode: m });
      },
    }, MODE_LABELS[m])));
}

function partPicker(path, map, row) {
  return h('select', {
    class: 'mpart', 'aria-label': `Part for ${row.bone}`,
    onchange: (e) => {
      sfx.click();
      hooks.reapply(path, { mode: 'skin', map: withBonePart(map, row.bone, e.target.value), how: 'saved' });
    },
  }, PART_OPTIONS.map((o) => h('option', { value: o.value, selected: (row.part ?? '') === o.value }, o.label)));
}

function tickSwitch(path, sel, row) {
  return h('button', {
    class: ['switch', row.ticked && 'on'], type: 'button', role: 'switch', 'aria-checked': String(row.ticked),
    'aria-label': `Copy ${row.bone}`,
    onclick: () => {
      sfx.click();
      hooks.reapply(path, { mode: 'parts', sel: withBoneFlipped(sel, row.bone) });
    },
  });
}

function panel(path, edit, at, doc) {
  const mode = edit.mode;
  const { map, how } = currentMap(edit, at.model, at.slot, doc);
  const out = [
    h('div', { class: 'mhead' },
      h('h4', null, 'HOW TO APPLY YOUR IMAGE'),
      mode !== 'parts' ? h('span', { class: 'mhow' }, HOW_TEXTS[how] ?? HOW_TEXTS.none) : null),
    modeSwitch(path, edit),
    h('p', { class: 'mdesc' }, MODE_TEXTS[mode] ?? ''),
  ];
  if (mode !== 'skin' && mode !== 'parts') return out;

  const sel = mode === 'parts' ? edit.sel || selectionFromMap(doc, at.slot, map) : null;
  out.push(h('div', { class: 'mlegend' },
    MAIN_PARTS.map((p) => h('span', { class: 'lg' }, square(PART_COLORS[p]), PARTS[p].label))));
  const hover = (bone) => S.slotUI[path]?.redraw(bone);
  out.push(h('div', { class: 'mrows' }, mapperRows(doc, at.slot, map, mode, sel).map((row) => h('div', {
    class: 'mrow', 'data-bone': row.bone,
    onmouseenter: () => hover(row.bone),
    onmouseleave: () => hover(null),
  },
  square(row.color),
  h('span', { class: 'bn', title: row.bone }, row.bone),
  h('small', { class: 'nf' }, `${row.faces} faces`),
  mode === 'skin' ? partPicker(path, map, row) : tickSwitch(path, sel, row)))));

  out.push(h('div', { class: 'mbtns' },
    h('button', {
      class: 'btn small dark', type: 'button',
      onclick: () => {
        sfx.click();
        delete S.mapCache[mapKey(at.model.id, at.slot)];
        const g = guessMapping(doc, at.slot);
        // In "parts" mode the ticks follow the fresh guess.
        hooks.reapply(path, { map: g.map, how: g.how, ...(mode === 'parts' ? { sel: null } : {}) });
      },
    }, 'Auto-detect'),
    mode === 'skin'
      ? h('button', {
        class: 'btn small dark', type: 'button',
        onclick: () => {
          sfx.click();
          hooks.reapply(path, { mode: 'skin', map: keepAllMap(doc, at.slot), how: 'saved' });
        },
      }, 'Keep all original')
      : null));
  return out;
}

/**
 * The mapper panel of a slot whose texture has an edit, or null. Filled at
 * once when the model document is at hand, else as soon as it arrives.
 */
export function renderMapper(subject, path) {
  const edit = own(S.edits, path);
  if (!edit) return null;
  const at = targetOf(subject, path, edit);
  if (!at) return null;
  const box = h('section', { class: 'mapper', 'data-path': path });
  const p = docOf(at.model);
  const fill = (doc) => box.replaceChildren(...panel(path, edit, at, doc));
  if (settled.has(p)) {
    fill(settled.get(p));
  } else {
    const cat = S.cat;
    p.then(
      (doc) => S.cat === cat && fill(doc),
      (e) => {
        // Without the model the panel still offers the modes.
        console.error(`Mapper of ${path}: ${e?.message || e}`);
        if (S.cat === cat) fill(null);
      });
  }
  return box;
}

// ---------------------------------------------------------------------------
// The parts overlay

// The texture darkened, with every mapped quad outlined, lit and tinted in
// its part's colour.
function partsCanvas(img, quads) {
  const tw = img.naturalWidth || img.width, th = img.naturalHeight || img.height;
  const { width: W, height: H } = overlaySize(tw, th);
  const c = canvas(W, H);
  const ctx = ctx2d(c);
  ctx.drawImage(img, 0, 0, W, H);
  ctx.fillStyle = 'rgba(0,0,0,0.45)';
  ctx.fillRect(0, 0, W, H);
  for (const q of quads) {
    const outline = new Path2D();
    q.uv.forEach(([u, v], i) => (i ? outline.lineTo(u * W, v * H) : outline.moveTo(u * W, v * H)));
    outline.closePath();
    ctx.save();
    ctx.clip(outline);
    ctx.drawImage(img, 0, 0, W, H);
    ctx.restore();
    ctx.fillStyle = q.fill;
    ctx.fill(outline);
    ctx.lineWidth = q.lineWidth;
    ctx.strokeStyle = q.stroke;
    ctx.stroke(outline);
  }
  return c;
}

/** Draws the parts overlay of a texture on a model into a card's view box. */
export async function drawParts(box, path, model, bone) {
  const latest = claimView(box);
  try {
    const m = modelRecord(model);
    const slot = slotOf(m, path);
    if (!slot) throw new Error('the model has no slot for this texture');
    const [img, doc] = await Promise.all([imgOf(fileURL(path), S.imgs), docOf(m)]);
    if (!latest()) return;
    const edit = own(S.edits, path);
    const { map } = currentMap(edit, m, slot.index, doc);
    const sameModel = edit?.modelId == null || (edit.modelId === m.id && edit.slot === slot.index);
    const sel = edit?.mode === 'parts' && edit.sel && sameModel ? edit.sel : null;
    const c = partsCanvas(img, overlayQuads(doc, slot.index, { map, sel, highlight: bone ?? null }));
    c.classList.add('px', 'pic', 'parts');
    for (const old of box.querySelectorAll(':scope > img, :scope > canvas')) old.remove();
    box.appendChild(c);
  } catch (e) {
    console.error(`Parts overlay of ${path}: ${e?.message || e}`);
  }
}
