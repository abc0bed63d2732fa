// The Paint panel of a slot: a zoomable pixel editor over the texture as it
// stands now (pending edits included), with a pencil, an eraser, a fill, an
// eyedropper and a line, two colours, and painting straight onto the 3D
// preview's new model. While a stroke runs, the editor, the new card and the
// model show it (one draw per display frame); on release it is stored as an
// ordinary edit, one step of history, so copies, twins, undo, saving and
// packs treat it like any other replacement. Strokes change the texture's
// raster only where they pass: every other byte stays as it was, hidden
// colours under transparent pixels included. Its rules are paintrules.js.
import { h, toast, afterPaint } from './ui.js';
import { fileURL } from './api.js';
import { hooks } from './hooks.js';
import { S, own } from './state.js';
import { sfx } from './sound.js';
import { showInCard } from './pictures.js';
import { decodePixels, pngDataURLPx, rasterCanvas, ctx2d, checkerPx } from './imgtools.js';
import { copyRaster, floodFillPx } from './pixels.js';
import { frameGate } from './recolourrules.js';
import * as rules from './paintrules.js';

// The panel's own state, beside the tab's (not part of the edits): which
// slot has it open, the tool, brush and colours, the editor's view, and the
// raster being painted. Belongs to one opened file.
let ui = null;

function fresh(path) {
  return {
    cat: S.cat, path, tool: 'pencil', size: 1, contiguous: true, mirror: false,
    colours: { primary: [0, 0, 0, 255], secondary: [255, 255, 255, 255] },
    // Which of the two colours the colour inputs edit.
    editing: 'primary',
    recent: [],
    // The editor's view ({ zoom, panX, panY }), fitted at the first draw.
    view: null,
    // The texture's look being painted, the address it was read from, and
    // the picture the panel last stored.
    raster: null, look: null, stored: null, loading: null,
    // Counts the raster's changes since it was read.
    changes: 0,
    stroke: null,
  };
}

const isOpen = (path) => ui && ui.cat === S.cat && ui.path === path;

/** Opens or closes the panel of a slot. */
export function togglePaint(path) {
  sfx.click();
  const closing = isOpen(path);
  ui = closing ? null : fresh(path);
  turn++;
  hooks.renderSubject();
  // The 3D view drops a stroke that was never stored.
  if (closing) hooks.update3D(false);
}

// The picture the texture shows now: its new look, else the file's own.
const currentLook = (path) => own(hooks.effective()?.out, path) ?? fileURL(path);

// The raster of the look now: kept while the look is the one the panel
// painted; read again after an undo, a drop or another edit.
function ensureRaster() {
  const url = currentLook(ui.path);
  if (ui.raster && (url === ui.look || url === ui.stored)) return Promise.resolve(ui.raster);
  if (ui.loading?.url === url) return ui.loading.promise;
  const mine = ui;
  const promise = decodePixels(url).then((r) => {
    if (ui !== mine || mine.loading?.url !== url) return mine.raster;
    mine.loading = null;
    mine.raster = { width: r.width, height: r.height, data: new Uint8ClampedArray(r.data) };
    mine.look = url;
    mine.stroke = null;
    return mine.raster;
  });
  ui.loading = { url, promise };
  promise.catch(() => {
    if (mine.loading?.url === url) mine.loading = null;
  });
  return promise;
}

// ---------------------------------------------------------------------------
// Live view of a stroke

const gate = frameGate((fn) => requestAnimationFrame(fn));
// Only the latest draw, and none after a stroke was stored, may land.
let turn = 0;
// The editor's canvas on show and its redraw.
let editor = null;

// The 3D scene's slots that draw the texture.
const modelSlots = (path) => (S.v3slots || []).flatMap((p, i) => (p === path ? [i] : []));

// Shows the raster being painted in the editor, the new card and the model.
function showNow() {
  if (!ui?.raster || ui.cat !== S.cat) return;
  editor?.draw();
  showInCard(ui.path, ui.raster);
  for (const i of modelSlots(ui.path)) S.viewer?.setNewRaster(i, ui.raster);
}

// The same at the next display frame, once however many moves come before it.
function live() {
  ui.changes++;
  const mine = ++turn;
  const { cat } = ui;
  gate.push(() => {
    if (ui && S.cat === cat && mine === turn) showNow();
  });
}

// ---------------------------------------------------------------------------
// Storing a stroke

// Stores the raster as the texture's new look, one step of history, when the
// stroke changed a pixel.
async function commit(changed) {
  gate.cancel();
  turn++;
  // The stroke's end is on show at once, while the stored picture is made.
  showNow();
  if (!ui || !changed || !ui.raster) return false;
  const mine = ui;
  const cat = S.cat;
  const colour = mine.stroke?.colour;
  // The picture stored is the raster as this stroke left it (the next stroke
  // paints into the same raster), encoded once the stroke's end is on
  // screen: on a large texture the encoding takes a good part of a second.
  const raster = { width: mine.raster.width, height: mine.raster.height, data: mine.raster.data.slice() };
  await afterPaint();
  if (S.cat !== cat) return false;
  const data = pngDataURLPx(raster);
  mine.stored = data;
  mine.look = data;
  if (colour && colour[3] > 0) mine.recent = rules.pushRecent(mine.recent, colour);
  const ok = await hooks.setEdit(mine.path, data, rules.EDIT_NAME, { mode: 'whole' }, true);
  if (S.cat !== cat || ui !== mine) return ok;
  if (ok) {
    const look = own(S.edits, mine.path)?.data;
    if (look) mine.stored = look;
    sfx.pop();
  }
  return ok;
}

// ---------------------------------------------------------------------------
// Tools

const colourOf = (which) => (ui.tool === 'eraser' ? rules.CLEAR : ui.colours[which]);

function pick(which, x, y) {
  ui.colours[which] = rules.pixelColour(ui.raster, x, y);
  ui.editing = which;
  sfx.click();
  hooks.renderSubject();
}

// Fills from a pixel (and its mirror image), then stores the fill.
function fillAt(which, points) {
  let raster = ui.raster, count = 0;
  const colour = ui.colours[which];
  for (const [x, y] of points) {
    const out = floodFillPx(raster, x, y, colour, { contiguous: ui.contiguous });
    raster = out.raster;
    count += out.count;
  }
  ui.raster = raster;
  ui.stroke = { colour };
  live();
  commit(count).then(() => {
    if (ui) ui.stroke = null;
  });
}

// A pencil or eraser stroke begun at the given pixels.
function beginStroke(which, points, extra = {}) {
  const colour = colourOf(which);
  ui.stroke = { colour, footprint: rules.brushFootprint(ui.size), last: points, count: 0, ...extra };
  paintPoints(points);
}

function paintPoints(points, from = null) {
  const s = ui.stroke;
  points.forEach(([x, y], k) => {
    const [fx, fy] = from?.[k] ?? [x, y];
    s.count += rules.stampLine(ui.raster, fx, fy, x, y, s.footprint, s.colour);
  });
  live();
}

function endStroke() {
  const s = ui?.stroke;
  if (!s) return;
  commit(s.count).then(() => {
    if (ui?.stroke === s) ui.stroke = null;
  });
}

// ---------------------------------------------------------------------------
// The editor

// Which colour a mouse button paints with: the right one the second colour.
const buttonColour = (e) => (e.button === 2 ? 'secondary' : 'primary');

let spaceDown = false;

function makeEditor() {
  const canvas = h('canvas', { class: 'pxed', 'aria-label': 'Pixel editor', tabindex: '0' });
  const ctx = ctx2d(canvas);
  // The raster as a canvas, copied again only when the raster changed
  // (a hover redraws the editor at every move).
  let picture = null, pictured = null, hover = null, pan = null;
  const checker = rasterCanvas(checkerPx());

  const local = (e) => {
    const box = canvas.getBoundingClientRect();
    return [e.clientX - box.left, e.clientY - box.top];
  };

  const draw = () => {
    const w = Math.max(1, canvas.clientWidth), hgt = Math.max(1, canvas.clientHeight);
    if (canvas.width !== w || canvas.height !== hgt) {
      canvas.width = w;
      canvas.height = hgt;
    }
    ctx.imageSmoothingEnabled = false;
    ctx.clearRect(0, 0, w, hgt);
    const r = ui?.raster;
    if (!r) return;
    if (!ui.view) ui.view = rules.fitView(r.width, r.height, w, hgt);
    const { zoom, panX, panY } = ui.view;
    const W = r.width * zoom, H = r.height * zoom;
    ctx.save();
    ctx.beginPath();
    ctx.rect(panX, panY, W, H);
    ctx.clip();
    ctx.fillStyle = ctx.createPattern(checker, 'repeat');
    ctx.fillRect(panX, panY, W, H);
    const version = `${ui.look}|${ui.changes}`;
    if (!picture || picture.width !== r.width || picture.height !== r.height) picture = rasterCanvas(r);
    else if (pictured !== version) ctx2d(picture).putImageData(new ImageData(new Uint8ClampedArray(r.data), r.width, r.height), 0, 0);
    pictured = version;
    ctx.drawImage(picture, panX, panY, W, H);
    if (zoom >= rules.GRID_FROM) {
      ctx.strokeStyle = 'rgba(0,0,0,0.28)';
      ctx.lineWidth = 1;
      ctx.beginPath();
      for (let x = 1; x < r.width; x++) {
        const sx = Math.round(panX + x * zoom) + 0.5;
        if (sx < 0 || sx > w) continue;
        ctx.moveTo(sx, panY);
        ctx.lineTo(sx, panY + H);
      }
      for (let y = 1; y < r.height; y++) {
        const sy = Math.round(panY + y * zoom) + 0.5;
        if (sy < 0 || sy > hgt) continue;
        ctx.moveTo(panX, sy);
        ctx.lineTo(panX + W, sy);
      }
      ctx.stroke();
    }
    ctx.restore();
    // The brush's outline under the pointer.
    if (hover && !pan) {
      const cells = ui.tool === 'pencil' || ui.tool === 'eraser' || ui.tool === 'line' ? rules.brushFootprint(ui.size) : [[0, 0]];
      ctx.strokeStyle = 'rgba(255,255,255,0.85)';
      ctx.lineWidth = 1;
      for (const [dx, dy] of cells) {
        const [sx, sy] = rules.pixelToScreen(ui.view, hover[0] + dx, hover[1] + dy);
        ctx.strokeRect(Math.round(sx) + 0.5, Math.round(sy) + 0.5, Math.max(1, Math.round(zoom) - 1), Math.max(1, Math.round(zoom) - 1));
      }
    }
    canvas.dataset.zoom = String(zoom);
    canvas.dataset.pan = `${Math.round(panX)},${Math.round(panY)}`;
  };

  canvas.addEventListener('contextmenu', (e) => e.preventDefault());
  // A middle press pans the editor, never starts the browser's autoscroll.
  canvas.addEventListener('mousedown', (e) => {
    if (e.button === 1) e.preventDefault();
  });
  canvas.addEventListener('pointerdown', (e) => {
    if (!ui?.raster || !ui.view || ui.loading) return;
    canvas.focus({ preventScroll: true });
    const [sx, sy] = local(e);
    if (e.button === 1 || (e.button === 0 && spaceDown)) {
      e.preventDefault();
      pan = { sx, sy, panX: ui.view.panX, panY: ui.view.panY, pointer: e.pointerId };
      canvas.setPointerCapture(e.pointerId);
      canvas.classList.add('panning');
      return;
    }
    if (e.button !== 0 && e.button !== 2) return;
    const [x, y] = rules.screenToPixel(ui.view, sx, sy);
    if (!rules.insideRaster(ui.raster, x, y)) return;
    const which = buttonColour(e);
    switch (ui.tool) {
      case 'eyedropper': return pick(which, x, y);
      case 'fill': return fillAt(which, [[x, y]]);
      case 'line':
        beginStroke(which, [[x, y]], { base: copyRaster(ui.raster), start: [x, y], pointer: e.pointerId });
        break;
      default:
        beginStroke(which, [[x, y]], { pointer: e.pointerId });
    }
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (!ui?.raster || !ui.view) return;
    const [sx, sy] = local(e);
    if (pan && pan.pointer === e.pointerId) {
      ui.view = { ...ui.view, panX: pan.panX + sx - pan.sx, panY: pan.panY + sy - pan.sy };
      draw();
      return;
    }
    const [x, y] = rules.screenToPixel(ui.view, sx, sy);
    hover = rules.insideRaster(ui.raster, x, y) ? [x, y] : null;
    const s = ui.stroke;
    if (!s || s.pointer !== e.pointerId) {
      draw();
      return;
    }
    if (s.base) {
      // A line is drawn afresh from its start at every move.
      ui.raster = copyRaster(s.base);
      s.count = 0;
      paintPoints([[x, y]], [s.start]);
    } else {
      paintPoints([[x, y]], s.last);
    }
    s.last = [[x, y]];
  });
  const release = (e) => {
    if (pan && pan.pointer === e.pointerId) {
      pan = null;
      canvas.classList.remove('panning');
      return;
    }
    if (ui?.stroke && ui.stroke.pointer === e.pointerId) endStroke();
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('pointerleave', () => {
    hover = null;
    draw();
  });
  canvas.addEventListener('wheel', (e) => {
    if (!(e.ctrlKey || e.metaKey) || !ui?.view) return;
    e.preventDefault();
    const [sx, sy] = local(e);
    zoomTo(rules.zoomStep(ui.view.zoom, e.deltaY < 0 ? 1 : -1), sx, sy);
  }, { passive: false });
  new ResizeObserver(() => draw()).observe(canvas);
  return { canvas, draw };
}

// Zooms the editor about a point of it (its middle by default).
function zoomTo(zoom, sx, sy) {
  const c = editor?.canvas;
  if (!ui?.view || !c) return;
  ui.view = rules.zoomAbout(ui.view, zoom, sx ?? c.clientWidth / 2, sy ?? c.clientHeight / 2);
  editor.draw();
  zoomLabel();
}

function fitEditor() {
  const c = editor?.canvas;
  if (!ui?.raster || !c) return;
  ui.view = rules.fitView(ui.raster.width, ui.raster.height, c.clientWidth, c.clientHeight);
  editor.draw();
  zoomLabel();
}

function zoomLabel() {
  const el = document.querySelector('.paint .pzoom');
  if (el && ui?.view) el.textContent = rules.zoomText(ui.view.zoom);
}

// ---------------------------------------------------------------------------
// Painting on the model

// The texture pixels under a point of the page on the model: the painted
// hit's pixel, and its mirror image's when Mirror is on; [] when the texture
// is not there.
function modelPixels(e) {
  const viewer = S.viewer;
  if (!viewer || !ui?.raster) return [];
  const { hits, mirrored } = viewer.hitsAt(e.clientX, e.clientY, { mirror: ui.mirror });
  const ours = new Set(modelSlots(ui.path));
  const r = ui.raster;
  const pixelOf = (hit) => rules.uvToPixel(hit.uv, r.width, r.height, { offset: hit.offset, rect: hit.rect });
  // Faces of other textures hide what lies behind them.
  const alphaOf = (hit) => (ours.has(hit.slot) ? rules.pixelColour(r, ...pixelOf(hit))[3] : 255);
  const out = [];
  for (const list of [hits, mirrored]) {
    const hit = rules.paintedHit(list, alphaOf);
    if (!hit || !ours.has(hit.slot)) continue;
    const p = pixelOf(hit);
    if (!out.some((q) => q[0] === p[0] && q[1] === p[1])) out.push(p);
  }
  return out;
}

// Points between two pointer positions, so a fast stroke leaves no gaps.
function along(from, to) {
  const steps = Math.min(24, Math.ceil(Math.hypot(to.clientX - from.clientX, to.clientY - from.clientY) / 3));
  const out = [];
  for (let k = 1; k <= steps; k++) {
    const t = k / steps;
    out.push({ clientX: from.clientX + (to.clientX - from.clientX) * t, clientY: from.clientY + (to.clientY - from.clientY) * t });
  }
  return out.length ? out : [to];
}

const painter = {
  // Only while the panel is on show and the scene draws its texture, and
  // not while the look shown now is still being read (after an undo).
  active: () => !!ui && ui.cat === S.cat && !!ui.raster && !ui.loading && rules.usesModel(ui.tool) &&
    !!editor?.canvas.isConnected && modelSlots(ui.path).length > 0,
  down(e) {
    const points = modelPixels(e);
    if (!points.length) return false;
    const which = 'primary';
    if (ui.tool === 'eyedropper') {
      pick(which, ...points[0]);
      return false;
    }
    if (ui.tool === 'fill') {
      fillAt(which, points);
      return false;
    }
    beginStroke(which, points, { model: true, at: { clientX: e.clientX, clientY: e.clientY } });
    return true;
  },
  move(e) {
    const s = ui?.stroke;
    if (!s?.model) return;
    for (const at of along(s.at, e)) {
      const points = modelPixels(at);
      // A stroke is stamped pixel by pixel on the model: a line between two
      // texture pixels could cross into other faces' areas of the texture.
      if (points.length) paintPoints(points);
    }
    s.at = { clientX: e.clientX, clientY: e.clientY };
  },
  up() {
    if (ui?.stroke?.model) endStroke();
  },
};

// ---------------------------------------------------------------------------
// Keys

function setTool(tool) {
  ui.tool = tool;
  sfx.click();
  hooks.renderSubject();
}

function setSize(size) {
  const next = rules.clampSize(size);
  if (next === ui.size) return;
  ui.size = next;
  sfx.click();
  hooks.renderSubject();
}

function swapColours() {
  const { primary, secondary } = ui.colours;
  ui.colours = { primary: secondary, secondary: primary };
  sfx.click();
  hooks.renderSubject();
}

const typing = (el) => el instanceof Element && !!el.closest('input, textarea, select, [contenteditable="true"]');

function onKey(e) {
  if (e.key === ' ' && !typing(e.target)) {
    // Space held pans the editor, as in image editors.
    if (ui && document.querySelector('.paint canvas.pxed:hover')) {
      e.preventDefault();
      spaceDown = true;
    }
    return;
  }
  if (!ui || ui.cat !== S.cat || typing(e.target) || document.querySelector('.modalbg')) return;
  if (!document.querySelector('.paint')) return;
  const act = rules.paintKey(e.key, { ctrl: e.ctrlKey, meta: e.metaKey, alt: e.altKey });
  if (!act) return;
  e.preventDefault();
  if (act.tool) setTool(act.tool);
  else if (act.swap) swapColours();
  else if (act.size) setSize(ui.size + act.size);
}

window.addEventListener('keydown', onKey);
window.addEventListener('keyup', (e) => {
  if (e.key === ' ') spaceDown = false;
});
window.addEventListener('blur', () => {
  spaceDown = false;
});

// ---------------------------------------------------------------------------
// The panel

function toolRow() {
  return h('div', { class: 'ptools' }, rules.TOOLS.map((t) => h('button', {
    class: ['vbtn', ui.tool === t.key && 'on'], type: 'button', title: t.title, 'data-tool': t.key,
    'aria-pressed': String(ui.tool === t.key), onclick: () => setTool(t.key),
  }, t.label)));
}

function sizeRow() {
  const input = h('input', {
    type: 'range', min: String(rules.SIZE_MIN), max: String(rules.SIZE_MAX), step: '1', value: String(ui.size),
    'aria-label': 'Brush size', 'data-key': 'size',
  });
  const out = h('span', { class: 'rcval' }, rules.sizeText(ui.size));
  input.addEventListener('input', () => {
    ui.size = rules.clampSize(input.value);
    out.textContent = rules.sizeText(ui.size);
    editor?.draw();
  });
  const fill = ui.tool === 'fill' ? h('span', { class: 'pfill' },
    [[true, 'Contiguous', 'Fill the area of that colour joined to the pixel'],
      [false, 'Same colour everywhere', 'Fill every pixel of that colour']].map(([v, label, title]) => h('button', {
      class: ['vbtn', ui.contiguous === v && 'on'], type: 'button', title, 'data-fill': v ? 'contiguous' : 'global',
      onclick: () => {
        ui.contiguous = v;
        sfx.click();
        hooks.renderSubject();
      },
    }, label))) : null;
  return h('label', { class: 'rcrow' }, h('span', { class: 'rclab' }, 'Size [ ]'), input, out, fill);
}

const swatchStyle = (rgba) => `background:${rules.colourHex(rgba).length > 7 ? `rgba(${rgba[0]},${rgba[1]},${rgba[2]},${(rgba[3] / 255).toFixed(3)})` : rules.rgbHex(rgba)}`;

function colourRow() {
  const current = ui.colours[ui.editing];
  const colourBox = (which, label) => h('button', {
    class: ['pcol', 'checker', which, ui.editing === which && 'on'], type: 'button', 'data-colour': which,
    title: `${label}: ${rules.colourHex(ui.colours[which])} (${which === 'primary' ? 'left' : 'right'} button)`,
    onclick: () => {
      ui.editing = which;
      sfx.click();
      hooks.renderSubject();
    },
  }, h('i', { style: swatchStyle(ui.colours[which]) }));
  const set = (rgba) => {
    ui.colours[ui.editing] = rgba;
    hooks.renderSubject();
  };
  const picker = h('input', { type: 'color', 'aria-label': 'Colour', class: 'ppick' });
  picker.value = rules.rgbHex(current);
  picker.addEventListener('change', () => {
    const c = rules.parseColour(picker.value);
    if (c) set([c[0], c[1], c[2], current[3]]);
  });
  const hex = h('input', {
    type: 'text', class: 'phex', 'aria-label': 'Hex colour', spellcheck: 'false', maxlength: '9', value: rules.colourHex(current),
  });
  const takeHex = () => {
    const c = rules.parseColour(hex.value);
    if (!c) {
      sfx.error();
      toast('Write a colour as #rrggbb or #rrggbbaa', 'warn');
      hex.value = rules.colourHex(current);
      return;
    }
    set(c);
  };
  hex.addEventListener('change', takeHex);
  hex.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      hex.blur();
    }
  });
  const alpha = h('input', { type: 'range', min: '0', max: '255', step: '1', value: String(current[3]), 'aria-label': 'Alpha', 'data-key': 'alpha' });
  const alphaOut = h('span', { class: 'rcval' }, String(current[3]));
  alpha.addEventListener('input', () => {
    alphaOut.textContent = String(rules.clampAlpha(alpha.value));
  });
  alpha.addEventListener('change', () => set([current[0], current[1], current[2], rules.clampAlpha(alpha.value)]));
  const recent = ui.recent.length ? h('span', { class: 'precent' }, ui.recent.map((c) => h('button', {
    class: 'swatch checker', type: 'button', title: `${rules.colourHex(c)} (right click: second colour)`, 'data-recent': rules.colourHex(c),
    onclick: () => {
      ui.colours.primary = c.slice();
      sfx.click();
      hooks.renderSubject();
    },
    oncontextmenu: (e) => {
      e.preventDefault();
      ui.colours.secondary = c.slice();
      sfx.click();
      hooks.renderSubject();
    },
  }, h('i', { style: swatchStyle(c) })))) : h('span', { class: 'dim' }, 'no colours used yet');
  return [
    h('div', { class: 'pcolours' },
      h('span', { class: 'rclab' }, 'Colours'),
      colourBox('primary', 'First colour'),
      h('button', { class: 'btn small dark', type: 'button', title: 'Swap the two colours (X)', 'data-act': 'swapcolours', onclick: swapColours }, '⇄'),
      colourBox('secondary', 'Second colour'),
      picker, hex,
      h('label', { class: 'palpha' }, h('span', null, 'Alpha'), alpha, alphaOut)),
    h('div', { class: 'pcolours' }, h('span', { class: 'rclab' }, 'Recent'), recent),
  ];
}

/** The panel of a slot, or null while it is closed. */
export function renderPaint(s, path) {
  if (!isOpen(path)) {
    if (!ui || ui.cat !== S.cat) S.viewer?.setPainter(null);
    return null;
  }
  S.viewer?.setPainter(painter);
  const made = makeEditor();
  editor = made;
  const mirror = h('button', {
    class: ['switch', ui.mirror && 'on'], type: 'button', role: 'switch', 'aria-checked': String(ui.mirror),
    'aria-label': 'Mirror', 'data-act': 'mirror',
    onclick: () => {
      ui.mirror = !ui.mirror;
      sfx.click();
      hooks.renderSubject();
    },
  });
  const onModel = rules.usesModel(ui.tool)
    ? 'Paint on the new model in the 3D preview with the left button; the right button turns it.'
    : 'The line works in the editor only; the 3D preview turns as usual.';
  const panel = h('div', { class: 'paint', 'data-path': path },
    h('div', { class: 'rchead' },
      h('h4', null, 'PAINT'),
      toolRow(),
      h('span', { class: 'grow' }),
      h('button', { class: 'btn small dark', type: 'button', title: 'Zoom out', 'data-act': 'zoomout', onclick: () => zoomTo(rules.zoomStep(ui.view?.zoom ?? 1, -1)) }, '−'),
      h('span', { class: 'pzoom' }, ui.view ? rules.zoomText(ui.view.zoom) : ''),
      h('button', { class: 'btn small dark', type: 'button', title: 'Zoom in (Ctrl+wheel)', 'data-act': 'zoomin', onclick: () => zoomTo(rules.zoomStep(ui.view?.zoom ?? 1, 1)) }, '+'),
      h('button', { class: 'btn small dark', type: 'button', title: 'Zoom to fit', 'data-act': 'fit', onclick: fitEditor }, 'Fit'),
      h('button', { class: 'btn small dark', type: 'button', onclick: () => togglePaint(path) }, 'Close')),
    sizeRow(),
    colourRow(),
    h('div', { class: 'pmodel' }, mirror, h('span', null, 'Mirror on the model'), h('span', { class: 'dim' }, onModel)),
    h('div', { class: 'pstage' }, made.canvas),
    h('div', { class: 'dim' }, 'Left button: first colour · right button: second colour · space+drag or middle drag: pan · Ctrl+wheel: zoom · B E G I L, X, [ ]'));
  ensureRaster().then(() => {
    if (editor !== made || !panel.isConnected) return;
    made.draw();
    zoomLabel();
  }, (e) => {
    if (panel.isConnected) toast(e?.message || String(e), 'err');
  });
  return panel;
}
