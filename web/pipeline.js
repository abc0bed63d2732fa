// Turns a supplied image into a texture's replacement: fitting it to the
// texture's size, converting old skins, pasting it into a stitched skin block
// or painting only the player-shaped parts of the texture. Works on rasters
// ({ width, height, data } RGBA); decoding, encoding and the texture's own
// pixels come in through `deps`, so Node tests run it without a browser.

import { legacyTo64Px, looksSlimPx, scaleNearestPx, padCropPx } from './imgtools.js';
import {
  PARTS, MAIN_PARTS, guessMapping, slotBones, buildPlan, maskPlan, protectMask, paint, pasteStitched, mappedParts,
  selectionFromMap, standsAsPlayer,
} from './skinmap.js';
import { own } from './state.js';

export const FITS = Object.freeze(['auto', 'scale', 'pad', 'stretch']);
export const MODES = Object.freeze(['whole', 'stitched', 'skin', 'parts']);

const near = (a, b) => Math.abs(a - b) <= 0.01;

// ---------------------------------------------------------------------------
// Texts

export const NOTE_LEGACY = 'Old 64×32 skin converted to the modern 64×64 layout';
export const warnSquashed = (iw, ih) => `Image was ${iw}×${ih} — squashed to 64×64 first`;
export const warnSquashedSkin = (iw, ih) =>
  `Image was ${iw}×${ih} — not a player skin shape, so it was squashed to 64×64 first`;
export const noteStitched = (tw, th, x, y) =>
  `Found the player skin stitched into this ${tw}×${th} texture (at ${x},${y}) and replaced just that block — everything that uses it (hands, arms, legs…) gets the new skin, the rest of the texture is kept`;
export const notePainted = (parts, tw, th, slim) =>
  `Player skin painted onto the ${parts.join(', ')} — every other part of this ${tw}×${th} texture was kept` +
  (slim ? ' (slim arms detected)' : '');
export const WARN_NO_PARTS =
  'No model parts are marked as player body parts yet, so nothing changed. Pick them in the part list below.';
export const resizedToTexture = (iw, ih, tw, th) =>
  `Image ${iw}×${ih} was resized to ${tw}×${th} to line up with the texture`;
export const noteCopied = (k) => `Copied only ${k} chosen part${k === 1 ? '' : 's'} from your image — the rest of the texture was kept`;
export const WARN_NONE_TICKED = 'No parts are ticked, so nothing changed. Tick the parts to copy below.';
export const noteResized = (iw, ih, tw, th) => `Resized ${iw}×${ih} → ${tw}×${th}`;
export const noteEveryFrame = (n, fw, fh) => `Your ${fw}×${fh} image was used for every one of the ${n} frames of this animation`;
export const animationMismatch = (n, fw, fh, tw, th, iw, ih) =>
  `This texture is an animation of ${n} frame${n === 1 ? '' : 's'} of ${fw}×${fh} (a ${tw}×${th} strip): ` +
  `an image of ${iw}×${ih} is neither one frame nor the whole strip`;
export const noteHD = (iw, ih) =>
  `HD texture ${iw}×${ih} kept — this mod's models use UV coordinates, so it renders at full detail`;
export const noteOwnRes = (iw, ih, tw, th) =>
  `Image ${iw}×${ih} kept at its own resolution (it covers the whole ${tw}×${th} texture)`;
export const warnPad = (iw, ih, tw, th) => `Image was ${iw}×${ih}; placed top-left and cropped/padded to ${tw}×${th}`;
export const warnStretch = (iw, ih, tw, th) =>
  `Image was ${iw}×${ih} but this texture is ${tw}×${th} — it was stretched over the WHOLE texture`;
export const WARN_LOOKS_SKIN =
  'This looks like a player skin. Switch to “Player skin → body parts” below to keep the rest of the texture.';
export const WARN_SLIM =
  'This looks like a slim (Alex) skin. The model uses 4-pixel arms, so the arms may show a thin gap.';

// ---------------------------------------------------------------------------
// Small rules

// Player-skin shaped: a multiple of 64 wide, at most 1024, square or 2:1.
export const skinLike = (w, h) => w > 0 && w % 64 === 0 && w <= 1024 && (w === h || w === 2 * h);

// The main parts a mapping assigns, as lower-case labels in part order.
export const partNames = (map) => mappedParts(map).map((p) => PARTS[p].label.toLowerCase());

// Whether two rasters of one size share a layout: their fully transparent
// pixels coincide (nine in ten of those transparent in either are so in
// both), as in any recolour or repaint of a texture. Rasters without a
// transparent pixel show no layout to compare.
export function sharesLayout(a, b) {
  if (!a || !b || a.width !== b.width || a.height !== b.height) return false;
  let either = 0, both = 0;
  for (let i = 3; i < a.width * a.height * 4; i += 4) {
    const ta = a.data[i] === 0, tb = b.data[i] === 0;
    if (ta || tb) either++;
    if (ta && tb) both++;
  }
  return either > 0 && both >= 0.9 * either;
}

// The mode to use when none was asked for. `standard` and `texPixels` are
// called only when they decide (they read every pixel of the texture).
export async function chooseMode({ block, image, tex, model, map, standard, texPixels }) {
  const exact = image.width === tex.w && image.height === tex.h;
  // An image of the texture's own size and layout is a plain replacement,
  // whatever shape it has.
  if (exact && texPixels && sharesLayout(image, await texPixels())) return 'whole';
  const sl = skinLike(image.width, image.height);
  if (block && sl) return 'stitched';
  // Only a player-shaped model (all six main parts found, standing as a
  // player's) takes a skin by its parts unasked; a creature with a head and a
  // body but wings, no legs, or four legs under a horizontal body gets the
  // whole image.
  const parts = mappedParts(map);
  if (model && sl && parts.length === MAIN_PARTS.length && standsAsPlayer(model.doc, model.slot, map)) {
    return exact && (await standard(map)) ? 'whole' : 'skin';
  }
  return 'whole';
}

// The whole-texture fit table: which row applies. Returns { row, canFit }.
export function wholeRow({ tw, th, kind, iw, ih, fit, uv }) {
  const tr = tw / th, ir = iw / ih;
  if (tw === th && kind === 'skin' && near(ir, 2) && fit !== 'stretch' && fit !== 'pad') return { row: 'legacy', canFit: [] };
  if (iw === tw && ih === th) return { row: 'exact', canFit: [] };
  if (near(ir, tr) && (fit === 'scale' || !uv)) return { row: 'scale', canFit: [] };
  if (near(ir, tr)) return { row: 'own', canFit: ['scale'] };
  if (fit === 'pad') return { row: 'pad', canFit: ['stretch'] };
  return { row: 'stretch', canFit: ['pad'] };
}

// ---------------------------------------------------------------------------
// PNG bytes

const PNG_B64 = 'iVBORw0KGgo'; // the eight signature bytes, Base64

// The supplied data as a PNG data URL when its bytes are a PNG (only the
// label is normalised), else null: anything else must be encoded afresh, so a
// JPEG or WebP never lands in the mod under a .png name.
export function pngDataURL(url) {
  const s = String(url ?? '');
  const m = /^data:[^,]*;base64,/i.exec(s);
  if (!m) return null;
  const body = s.slice(m[0].length).trimStart();
  if (!body.startsWith(PNG_B64)) return null;
  return 'data:image/png;base64,' + body;
}

// ---------------------------------------------------------------------------
// The pipeline

// The mapping a model's slot paints with: the one asked for, else the one
// remembered, else a guess. { map, how, bones }; no model, no mapping.
function mappingOf(model, opts, savedMap) {
  if (!model) return { map: null, how: 'none', bones: [] };
  const bones = slotBones(model.doc, model.slot).map((b) => ({ name: b.name, quads: b.quads }));
  if (opts.map) return { map: opts.map, how: opts.how || 'saved', bones };
  if (savedMap) return { map: savedMap, how: 'saved', bones };
  const g = guessMapping(model.doc, model.slot);
  return { map: g.map, how: g.how, bones };
}

// A skin in the 64×64 layout: old 2:1 skins converted, other shapes squashed.
function asSkin({ image, res }, squashWarning) {
  const iw = image.width, ih = image.height;
  let img = image;
  if (near(iw / ih, 2)) {
    img = legacyTo64Px(img);
    res.notes.push(NOTE_LEGACY);
  }
  if (img.width !== img.height) {
    img = scaleNearestPx(img, 64, 64);
    res.warns.push(squashWarning(iw, ih));
  }
  return img;
}

// The modes. Each is given the run ({ input, deps, image, model, map, block,
// bones, res }), adds its notes and warnings to res and gives the finished
// raster (setting res.data itself only when the supplied bytes are kept).

// The skin pasted into the skin block stitched into the texture.
async function stitchedMode(run) {
  const { deps, block, res } = run;
  const skin = asSkin(run, warnSquashed);
  const out = await deps.texPixels();
  pasteStitched(skin.data, skin.width, out.data, out.width, block);
  res.notes.push(noteStitched(out.width, out.height, block.x, block.y));
  return out;
}

// A player skin painted onto the parts of the model the mapping names.
async function skinMode(run) {
  const { deps, model, map, res } = run;
  const skin = asSkin(run, warnSquashedSkin);
  const slim = looksSlimPx(skin);
  const out = await deps.texPixels();
  const { doc, slot } = model;
  const plan = buildPlan(doc, slot, map, slim);
  const mask = protectMask(doc, slot, (bone) => !own(map, bone), out.width, out.height);
  const n = paint(plan, skin.data, skin.width, skin.height, out.data, out.width, out.height, mask);
  if (n > 0) res.notes.push(notePainted(partNames(map), out.width, out.height, slim));
  else res.warns.push(WARN_NO_PARTS);
  return out;
}

// Only the ticked bones' pixels copied from an image of the texture's layout.
async function partsMode(run) {
  const { input, deps, image, model, map, bones, res } = run;
  const { doc, slot } = model;
  const sel = input.opts.sel || selectionFromMap(doc, slot, map);
  res.sel = sel;
  const out = await deps.texPixels();
  const iw = image.width, ih = image.height, ow = out.width, oh = out.height;
  let img = image;
  if (iw !== ow || ih !== oh) {
    img = scaleNearestPx(img, ow, oh);
    (near(iw / ih, ow / oh) ? res.notes : res.warns).push(resizedToTexture(iw, ih, ow, oh));
  }
  const mask = protectMask(doc, slot, (bone) => !own(sel, bone), ow, oh);
  const n = paint(maskPlan(doc, slot, sel), img.data, ow, oh, out.data, ow, oh, mask);
  const k = bones.filter((b) => own(sel, b.name)).length;
  if (n > 0) res.notes.push(noteCopied(k));
  else res.warns.push(WARN_NONE_TICKED);
  return out;
}

// The image fitted over the whole texture, by the row of the fit table.
async function wholeMode(run) {
  const { input, image, model, map, res } = run;
  const { tex, raw, uv } = input;
  const tw = tex.w, th = tex.h, iw = image.width, ih = image.height;
  const { row, canFit } = wholeRow({ tw, th, kind: tex.kind, iw, ih, fit: res.fit, uv });
  res.canFit = canFit;
  let img = image;
  switch (row) {
    case 'legacy':
      img = legacyTo64Px(image);
      if (img.width !== tw && !uv) img = scaleNearestPx(img, tw, th);
      res.notes.push(NOTE_LEGACY);
      break;
    case 'exact':
      res.data = pngDataURL(raw);
      break;
    case 'scale':
      img = scaleNearestPx(image, tw, th);
      res.notes.push(noteResized(iw, ih, tw, th));
      break;
    case 'own':
      res.data = pngDataURL(raw);
      res.notes.push(iw > tw ? noteHD(iw, ih) : noteOwnRes(iw, ih, tw, th));
      break;
    case 'pad':
      img = padCropPx(image, tw, th);
      res.warns.push(warnPad(iw, ih, tw, th));
      break;
    default:
      img = scaleNearestPx(image, tw, th);
      res.warns.push(warnStretch(iw, ih, tw, th));
  }
  if (model && skinLike(iw, ih) && mappedParts(map).length >= 1 && (iw !== tw || ih !== th)) res.warns.push(WARN_LOOKS_SKIN);
  if (tex.kind === 'skin' && img.width === img.height && looksSlimPx(img) && !String(tex.path ?? '').includes('slim')) {
    res.warns.push(WARN_SLIM);
  }
  return img;
}

/**
 * An animated texture's replacement keeps its frame layout: an image of the
 * strip's size is taken as it is, an image of one frame's size is copied into
 * every frame, and any other size is refused (throws, naming both sizes).
 * Returns { image, note } (note null when nothing was done), or the image as
 * it is for a texture that is not animated.
 */
export function fitAnimation(tex, image) {
  const a = tex?.animation;
  const fw = a?.frameWidth, fh = a?.frameHeight;
  if (!a || !(fw > 0) || !(fh > 0)) return { image, note: null };
  const tw = tex.w, th = tex.h;
  if (image.width === tw && image.height === th) return { image, note: null };
  const across = Math.floor(tw / fw), down = Math.floor(th / fh);
  if (image.width !== fw || image.height !== fh) {
    throw new Error(animationMismatch(across * down, fw, fh, tw, th, image.width, image.height));
  }
  const out = { width: tw, height: th, data: new Uint8ClampedArray(tw * th * 4) };
  for (let f = 0; f < across * down; f++) {
    const ox = (f % across) * fw, oy = Math.floor(f / across) * fh;
    for (let y = 0; y < fh; y++) {
      const from = y * fw * 4;
      out.data.set(image.data.subarray(from, from + fw * 4), ((oy + y) * tw + ox) * 4);
    }
  }
  return { image: out, note: noteEveryFrame(across * down, fw, fh) };
}

// Each mode's run, and what it needs: a mode whose need is missing falls back
// to the whole texture.
const MODE_RUNS = Object.freeze({
  whole: { run: wholeMode, needs: () => true },
  stitched: { run: stitchedMode, needs: ({ block }) => !!block },
  skin: { run: skinMode, needs: ({ model }) => !!model },
  parts: { run: partsMode, needs: ({ model }) => !!model },
});

/**
 * input: {
 *   tex       the texture's catalogue record (w, h, kind, path, name),
 *   image     the decoded supplied image (raster),
 *   raw       the supplied data URL,
 *   opts      { fit, mode, map, sel, how },
 *   model     { id, slot, doc } of the painting model, or null,
 *   savedMap  the mapping remembered for that model and slot, or null,
 *   uv        whether a face-by-face model uses the texture (usesUV),
 * }
 * deps: {
 *   texPixels ()  → Promise of a fresh raster of the current texture,
 *   stitched  ()  → Promise of the stitched block or null,
 *   standard  (map) → Promise of whether the texture has the skin layout,
 *   encode    (raster) → PNG data URL,
 * }
 * Returns the result: data, w, h, notes, warns, canFit, image, mode, map, how,
 * sel, bones, modelId, slot, parts, stitch.
 */
export async function processImage(input, deps) {
  const { tex, model } = input;
  const framed = fitAnimation(tex, input.image);
  const image = framed.image;
  if (framed.note) input = { ...input, image, raw: deps.encode(image) };
  // A bare text is the fit.
  const opts = typeof input.opts === 'string' ? { fit: input.opts } : input.opts || {};
  const fit = FITS.includes(opts.fit) ? opts.fit : 'auto';
  const { map, how, bones } = mappingOf(model, opts, input.savedMap);
  const block = await deps.stitched();

  let mode = MODES.includes(opts.mode) ? opts.mode : null;
  if (!mode) mode = await chooseMode({ block, image, tex, model, map, standard: deps.standard, texPixels: deps.texPixels });
  if (!MODE_RUNS[mode].needs({ block, model })) mode = 'whole';

  const res = {
    data: null, w: 0, h: 0, notes: [], warns: [], canFit: [], image: null, fit, mode, map, how,
    sel: null, bones, modelId: model ? model.id : null, slot: model ? model.slot : null, parts: mappedParts(map).length,
    stitch: block || null,
  };
  if (framed.note) res.notes.push(framed.note);
  const img = await MODE_RUNS[mode].run({ input: { ...input, opts }, deps, image, model, map, block, bones, res });
  res.image = img;
  res.w = img.width;
  res.h = img.height;
  if (!res.data) res.data = deps.encode(img);
  return res;
}
