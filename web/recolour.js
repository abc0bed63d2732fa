// The Recolour panel of a slot: sliders for hue, saturation, lightness,
// contrast and a tint, and a palette swap, over the whole texture, the ticked
// parts of its model or every selected texture. While a slider moves, the new
// card and the 3D model show the result (one draw per display frame); on
// release the result is stored as an ordinary edit, one step of history, so
// copies, twins, undo, saving and packs treat it like any other replacement.
// Its rules are recolourrules.js, its pixel maths pixels.js.
import { h, toast } from './ui.js';
import { fileURL } from './api.js';
import { hooks } from './hooks.js';
import { S, dict, own } from './state.js';
import { sfx } from './sound.js';
import { showInCard } from './pictures.js';
import { decodePixels, pngDataURLPx } from './imgtools.js';
import { loadModel } from './preview.js';
import { paintingModel } from './editrules.js';
import { slotBones, protectMask } from './skinmap.js';
import { slotOf } from './subjectrules.js';
import { recolourPx, paletteOf, swapPx, toHex, parseHex } from './pixels.js';
import * as rules from './recolourrules.js';

// The panel's own state, beside the tab's (not part of the edits): which
// slot has it open, the slider settings, where they apply, the ticked parts,
// the swap, and the pictures a change starts from. Belongs to one opened file.
let ui = null;

function fresh(path) {
  return {
    cat: S.cat, path, values: rules.neutralValues(), where: 'texture', ticks: dict(),
    swap: { from: null, to: '#ff0000', tolerance: 0 },
    // path → { url, raster: Promise } of the look a change starts from.
    bases: new Map(),
    // path → the picture the panel last stored for it.
    stored: new Map(),
    parts: new Map(),
    // data URL → Promise of its raster, for the looks a swap starts from.
    looks: new Map(),
    // Whether the ticks have been taken from the edit's chosen parts.
    seeded: false,
  };
}

const isOpen = (path) => ui && ui.cat === S.cat && ui.path === path;

/** Opens or closes the panel of a slot. */
export function toggleRecolour(path) {
  sfx.click();
  const closing = isOpen(path);
  ui = closing ? null : fresh(path);
  turn++;
  hooks.renderSubject();
  // The 3D view drops a preview that was never stored.
  if (closing) hooks.update3D(false);
}

// The picture the texture shows now: its new look, else the file's own.
const currentLook = (path) => own(hooks.effective()?.out, path) ?? fileURL(path);

// The look a change of `path` starts from. A look the panel did not store
// itself (an undo, a drop, another edit) starts it over from that look.
function baseOf(path) {
  const url = currentLook(path);
  let b = ui.bases.get(path);
  if (b && url !== b.url && url !== ui.stored.get(path)) b = null;
  if (!b) {
    b = { url, raster: decodePixels(url) };
    b.raster.catch(() => {});
    ui.bases.set(path, b);
    ui.stored.delete(path);
  }
  return b;
}

// The raster of the texture's look now (a swap works on it: it takes one
// colour for another whatever the sliders did before).
function lookOf(path) {
  const url = currentLook(path);
  if (!ui.looks.has(url)) {
    const p = decodePixels(url);
    p.catch(() => ui?.looks.delete(url));
    ui.looks.set(url, p);
  }
  return ui.looks.get(url);
}

const startOf = (path, fromLook) => (fromLook ? lookOf(path) : baseOf(path).raster);

// The model slot the texture is painted on, its bones and document (or null).
function partsOf(path) {
  if (!ui.parts.has(path)) {
    const s = S.sel != null ? own(S.byKey, S.sel) : null;
    const m = typeof s?.model === 'string' ? own(S.models, s.model) : s?.model || null;
    const found = paintingModel(S.cat, S.models, path, m);
    const p = found
      ? loadModel({ S, fileURL }, found.model).then((doc) => ({ doc, slot: found.slot.index, bones: slotBones(doc, found.slot.index) }))
      : Promise.resolve(null);
    ui.parts.set(path, p.catch(() => null));
  }
  return ui.parts.get(path);
}

const tickedCount = () => Object.keys(ui.ticks).length;

// The mask of pixels a change may touch for this raster, or null for all.
async function maskFor(path, raster) {
  if (ui.where !== 'parts') return null;
  const parts = await partsOf(path);
  if (!parts) return null;
  return protectMask(parts.doc, parts.slot, (bone) => !!own(ui.ticks, bone), raster.width, raster.height);
}

const pickedNow = () => rules.pickedTextures(S.picked, S.models, S.cat?.textures);
const targets = () => rules.targetsOf(ui.where, ui.path, pickedNow());

// ---------------------------------------------------------------------------
// Live preview

const gate = rules.frameGate((fn) => requestAnimationFrame(fn));
// Draws are asynchronous (a first draw decodes the texture): only the latest
// one, and none after a change was stored, may land.
let turn = 0;

// The slots of the subject on show whose texture a change reaches, with
// their index in the 3D view.
function shownSlots(paths) {
  const s = S.sel != null ? own(S.byKey, S.sel) : null;
  if (!s) return [];
  const model = s.type === 'model' ? s.model : null;
  return s.slots.map((p, i) => ({ path: p, index: slotOf(model, p)?.index ?? i })).filter((x) => paths.includes(x.path));
}

// Draws what `make` (raster, mask → raster) gives on the slots on show.
function preview(make, fromLook = false) {
  const cat = S.cat;
  const mine = ++turn;
  gate.push(async () => {
    for (const { path, index } of shownSlots(targets())) {
      let raster;
      try {
        const base = await startOf(path, fromLook);
        const out = make(base, await maskFor(path, base));
        raster = out.raster ?? out;
      } catch {
        continue;
      }
      if (S.cat !== cat || !ui || mine !== turn) return;
      showInCard(path, raster);
      // The raster itself, not a PNG of it: no encoding at every step of a
      // drag, and no decoding that a newer step overtakes before it lands.
      S.viewer?.setNewRaster(index, raster);
    }
  });
}

// ---------------------------------------------------------------------------
// Storing a change

// Applies `make` to every target's starting look (its look now when
// `fromLook`) and stores the results as one step of history. Resolves to the
// number of textures stored.
async function store(make, { toastOf, fromLook = false, neutral = false } = {}) {
  gate.cancel();
  turn++;
  const cat = S.cat;
  const paths = targets();
  // Sliders back in the middle before anything was stored change nothing.
  if (neutral && !paths.some((p) => ui.stored.has(p))) return 0;
  if (!paths.length) {
    toast(rules.MSG_NOTHING_SELECTED, 'warn');
    return 0;
  }
  if (ui.where === 'parts' && !tickedCount()) {
    toast(rules.MSG_NO_PARTS_TICKED, 'warn');
    return 0;
  }
  const items = [];
  let changed = 0;
  for (const path of paths) {
    try {
      const base = await startOf(path, fromLook);
      const out = make(base, await maskFor(path, base));
      changed += out.count ?? 0;
      items.push({ path, data: pngDataURLPx(out.raster ?? out), name: rules.EDIT_NAME, opts: { mode: 'whole' } });
    } catch (e) {
      sfx.error();
      toast(e?.message || String(e), 'err');
      return 0;
    }
  }
  if (S.cat !== cat || !ui) return 0;
  if (fromLook && !changed) {
    const t = toastOf ? toastOf(0, items.length) : { text: rules.MSG_PICK_COLOUR, kind: 'warn' };
    toast(t.text, t.kind);
    return 0;
  }
  const stored = items.length === 1
    ? ((await hooks.setEdit(items[0].path, items[0].data, items[0].name, items[0].opts, true)) ? 1 : 0)
    : await hooks.setEditsAsOne(items);
  if (S.cat !== cat || !ui) return stored;
  for (const it of items) {
    const look = own(S.edits, it.path)?.data;
    // A swapped look is where the sliders start from next.
    if (fromLook) ui.bases.delete(it.path);
    else if (look) ui.stored.set(it.path, look);
  }
  if (fromLook && stored) {
    ui.values = rules.neutralValues();
    ui.swap.from = null;
    hooks.renderSubject();
  }
  if (stored) {
    sfx.pop();
    const t = toastOf ? toastOf(changed, stored) : { text: rules.recolouredToast(stored), kind: 'ok' };
    toast(t.text, t.kind);
  }
  return stored;
}

const recolourWith = (values) => (base, mask) => recolourPx(base, values, mask);

function swapWith(swap) {
  const to = parseHex(swap.to);
  return (base, mask) => swapPx(base, { from: swap.from, to, tolerance: rules.toleranceDistance(swap.tolerance), mask });
}

// ---------------------------------------------------------------------------
// The panel

function slider(spec, value, onMove, onRelease) {
  const out = h('span', { class: 'rcval' }, rules.valueText(spec, value));
  const input = h('input', {
    type: 'range', min: String(spec.min), max: String(spec.max), step: '1', value: String(value),
    'aria-label': spec.label, 'data-key': spec.key,
  });
  input.addEventListener('input', () => {
    const v = rules.clampValue(spec, input.value);
    out.textContent = rules.valueText(spec, v);
    onMove(v);
  });
  input.addEventListener('change', () => onRelease(rules.clampValue(spec, input.value)));
  return h('label', { class: 'rcrow' }, h('span', { class: 'rclab' }, spec.label), input, out);
}

// The choice of where; `settled` once the model's parts are known (until
// then the choice asked for stands).
function whereRow(hasParts, settled) {
  const choices = rules.whereChoices({ hasParts, ticked: tickedCount(), picked: pickedNow().length });
  const where = rules.whereOf(ui.where, choices);
  if (settled) ui.where = where;
  return h('div', { class: 'rcwhere' }, choices.map((c) => h('button', {
    class: ['vbtn', where === c.key && 'on'], type: 'button', title: c.title, disabled: c.disabled, 'data-where': c.key,
    onclick: () => {
      ui.where = c.key;
      sfx.tab();
      hooks.renderSubject();
    },
  }, c.label)));
}

function partTicks(parts) {
  if (!parts?.bones?.length) return null;
  return h('div', { class: 'rcparts chips' }, parts.bones.map((b) => {
    const on = !!own(ui.ticks, b.name);
    return h('button', {
      class: ['chip', 'copy', 'click', on && 'on'], type: 'button', 'data-bone': b.name, 'aria-pressed': String(on),
      onclick: () => {
        if (on) delete ui.ticks[b.name];
        else ui.ticks[b.name] = true;
        if (tickedCount()) ui.where = 'parts';
        sfx.click();
        hooks.renderSubject();
      },
    }, h('i', { class: 'box' }), b.name);
  }));
}

function sliders() {
  const move = (key) => (v) => {
    ui.values[key] = v;
    preview(recolourWith({ ...ui.values }));
  };
  const release = (key) => (v) => {
    ui.values[key] = v;
    store(recolourWith({ ...ui.values }), { neutral: rules.isNeutral(ui.values) });
  };
  const tint = h('input', { type: 'color', value: rules.neutralValues().tint, 'aria-label': 'Tint colour', class: 'rctint' });
  tint.value = ui.values.tint;
  tint.addEventListener('input', () => {
    ui.values.tint = tint.value;
    if (ui.values.strength) preview(recolourWith({ ...ui.values }));
  });
  tint.addEventListener('change', () => {
    ui.values.tint = tint.value;
    if (ui.values.strength) store(recolourWith({ ...ui.values }));
  });
  return h('div', { class: 'rcsliders' },
    rules.SLIDERS.map((s) => slider(s, ui.values[s.key], move(s.key), release(s.key))),
    h('label', { class: 'rcrow' }, h('span', { class: 'rclab' }, 'Tint colour'), tint));
}

function paletteBox(path) {
  const box = h('div', { class: 'rcpalette' }, h('span', { class: 'dim' }, 'Reading the colours…'));
  const cat = S.cat;
  (async () => {
    const base = await lookOf(path);
    const groups = paletteOf(base, { tolerance: rules.GROUPING, mask: await maskFor(path, base) }).slice(0, rules.MAX_SWATCHES);
    if (S.cat !== cat || !box.isConnected) return;
    box.replaceChildren(...groups.map((g) => {
      const hex = toHex(g.colour);
      const on = ui.swap.from && toHex(ui.swap.from) === hex;
      return h('button', {
        class: ['swatch', on && 'on'], type: 'button', title: rules.swatchTitle(hex, g.count), 'data-colour': hex,
        onclick: () => {
          ui.swap.from = g.colour;
          sfx.click();
          hooks.renderSubject();
        },
      }, h('i', { style: `background:${hex}` }), h('small', null, String(g.count)));
    }));
  })().catch(() => box.replaceChildren(h('span', { class: 'dim' }, 'The colours could not be read')));
  return box;
}

function swapRow() {
  const to = h('input', { type: 'color', 'aria-label': 'New colour', class: 'rcto' });
  to.value = ui.swap.to;
  to.addEventListener('input', () => {
    ui.swap.to = to.value;
    if (ui.swap.from) preview(swapWith({ ...ui.swap }), true);
  });
  const tol = slider(rules.TOLERANCE, ui.swap.tolerance, (v) => {
    ui.swap.tolerance = v;
    if (ui.swap.from) preview(swapWith({ ...ui.swap }), true);
  }, (v) => {
    ui.swap.tolerance = v;
  });
  const go = h('button', {
    class: 'btn small', type: 'button', 'data-act': 'swap',
    onclick: () => {
      if (!ui.swap.from) {
        toast(rules.MSG_PICK_COLOUR, 'warn');
        return;
      }
      store(swapWith({ ...ui.swap }), { fromLook: true, toastOf: (pixels, n) => rules.swappedToast(pixels, n) });
    },
  }, 'Swap colour');
  const from = ui.swap.from ? h('i', { class: 'sq', style: `background:${toHex(ui.swap.from)}` }) : h('span', { class: 'dim' }, 'pick a swatch');
  return h('div', { class: 'rcswap' },
    h('span', { class: 'rclab' }, 'Swap'), from, h('span', null, '➜'), to, tol, go);
}

/** The panel of a slot, or null while it is closed. */
export function renderRecolour(s, path) {
  if (!isOpen(path)) return null;
  const edit = own(S.edits, path);
  const partsBox = h('div', { class: 'rcpartsbox' });
  const whereBox = h('div', null, whereRow(false, false));
  const panel = h('div', { class: 'recolour', 'data-path': path },
    h('div', { class: 'rchead' },
      h('h4', null, 'RECOLOUR'),
      h('span', { class: 'grow' }),
      h('button', {
        class: 'btn small dark', type: 'button', title: 'Set every slider back to the middle: the look the sliders started from',
        'data-act': 'reset',
        onclick: async () => {
          ui.values = rules.neutralValues();
          sfx.click();
          // As a release of every slider at once: the starting look comes back
          // as one step, when the sliders stored anything.
          if (!(await store(recolourWith(rules.neutralValues()), { neutral: true }))) hooks.renderSubject();
        },
      }, 'Reset sliders'),
      h('button', { class: 'btn small dark', type: 'button', onclick: () => toggleRecolour(path) }, 'Close')),
    whereBox, partsBox, sliders(),
    h('h4', null, 'PALETTE'), paletteBox(path), swapRow());
  // The parts come with the model: its ticks start from the parts the edit
  // copies, when it copies some.
  partsOf(path).then((parts) => {
    if (!panel.isConnected || !isOpen(path)) return;
    const hasParts = !!parts?.bones?.length;
    if (!ui.seeded && hasParts && edit?.mode === 'parts' && edit.sel) {
      for (const b of Object.keys(edit.sel)) if (own(edit.sel, b)) ui.ticks[b] = true;
      if (tickedCount()) ui.where = 'parts';
    }
    ui.seeded = true;
    whereBox.replaceChildren(whereRow(hasParts, true));
    if (!parts) return;
    partsBox.replaceChildren(h('span', { class: 'rclab' }, 'Parts'), partTicks(parts) || h('span', { class: 'dim' }, 'no parts'));
  });
  return panel;
}
