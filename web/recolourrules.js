// Rules of the Recolour panel: its sliders and their texts, where a change
// applies (the whole texture, the ticked parts, every selected texture), the
// palette's swatches and tolerance, and the frame gate that keeps live
// previews to one draw per display frame. No page elements; the panel itself
// is recolour.js.
import { NEUTRAL } from './pixels.js';
import { own } from './state.js';

// The sliders, in panel order: key (recolourPx's setting), label, range, unit.
export const SLIDERS = Object.freeze([
  { key: 'hue', label: 'Hue', min: -180, max: 180, unit: '°' },
  { key: 'saturation', label: 'Saturation', min: -100, max: 100, unit: '%' },
  { key: 'lightness', label: 'Lightness', min: -100, max: 100, unit: '%' },
  { key: 'contrast', label: 'Contrast', min: -100, max: 100, unit: '%' },
  { key: 'strength', label: 'Tint strength', min: 0, max: 100, unit: '%' },
]);

export const TOLERANCE = Object.freeze({ key: 'tolerance', label: 'Tolerance', min: 0, max: 100, unit: '%' });

export const neutralValues = () => ({ ...NEUTRAL });

/** Whether the settings change nothing. */
export const isNeutral = (v) => SLIDERS.every((s) => !Number(v?.[s.key]));

/** A slider's value as shown beside it: signed where it runs both ways. */
export function valueText(slider, value) {
  const n = Math.round(Number(value) || 0);
  const sign = slider.min < 0 && n > 0 ? '+' : n < 0 ? '−' : '';
  return `${sign}${Math.abs(n)}${slider.unit}`;
}

/** A slider's input clamped to its range and made a whole number. */
export function clampValue(slider, value) {
  const n = Math.round(Number(value));
  if (!Number.isFinite(n)) return 0;
  return Math.max(slider.min, Math.min(slider.max, n));
}

// ---------------------------------------------------------------------------
// Where a change applies

export const WHERE = Object.freeze(['texture', 'parts', 'picked']);

/**
 * The textures of the models picked in selection mode, in the order the
 * models were picked and their slots run, each once, only those the
 * catalogue has.
 */
export function pickedTextures(picked, models, textures) {
  const out = [];
  for (const id of Object.keys(picked || {})) {
    if (!own(picked, id)) continue;
    for (const slot of own(models, id)?.slots || []) {
      const p = slot?.texture;
      if (typeof p === 'string' && own(textures, p) && !out.includes(p)) out.push(p);
    }
  }
  return out;
}

/**
 * The choices of where a change applies: { key, label, disabled, title }.
 * hasParts: the texture is painted on a model's slot with bones; ticked: how
 * many of those bones are ticked; picked: how many textures are selected.
 */
export function whereChoices({ hasParts, ticked, picked }) {
  return [
    { key: 'texture', label: 'Whole texture', disabled: false, title: 'Change every pixel of this texture' },
    {
      key: 'parts', label: `Ticked parts (${ticked})`, disabled: !hasParts || ticked === 0,
      title: hasParts ? (ticked ? 'Change only the ticked parts of the model' : 'Tick the parts to change below')
        : 'This texture is not painted on a model with parts',
    },
    {
      key: 'picked', label: `Selected textures (${picked})`, disabled: picked === 0,
      title: picked ? 'Change every texture of the models selected in the list, as one step'
        : 'Pick models with “Select models” in the list first',
    },
  ];
}

/** The choice in force: the one asked for when it can be used, else the whole texture. */
export function whereOf(asked, choices) {
  const c = choices.find((x) => x.key === asked);
  return c && !c.disabled ? c.key : 'texture';
}

/** The textures a change goes to: the selected ones, or this one. */
export const targetsOf = (where, path, picked) => (where === 'picked' ? picked.slice() : [path]);

// ---------------------------------------------------------------------------
// Palette

// RGB distance within which colours share a swatch.
export const GROUPING = 24;
// Swatches shown at most; the rest are the rarest.
export const MAX_SWATCHES = 48;

/** The tolerance slider (0…100 %) as an RGB distance (0…160). */
export const toleranceDistance = (t) => Math.round((Math.max(0, Math.min(100, Number(t) || 0)) * 160) / 100);

/** A swatch's hover text. */
export const swatchTitle = (hex, count) => `${hex} · ${count} pixel${count === 1 ? '' : 's'}`;

// ---------------------------------------------------------------------------
// Texts

// The name the edit goes under (a generic word, so no rename is offered for it).
export const EDIT_NAME = 'edited.png';

export const MSG_PICK_COLOUR = 'Pick a colour of the palette first';
export const MSG_NO_PARTS_TICKED = 'No parts are ticked, so nothing changed. Tick the parts to change.';
export const MSG_NOTHING_SELECTED = 'No textures are selected. Pick models with “Select models” first.';

export const recolouredToast = (n) => (n === 1 ? 'Recoloured' : `Recoloured ${n} textures as one step`);

export function swappedToast(pixels, textures) {
  if (!pixels) return { text: 'That colour is not there, so nothing changed', kind: 'warn' };
  const where = textures === 1 ? '' : ` across ${textures} textures`;
  return { text: `Swapped ${pixels} pixel${pixels === 1 ? '' : 's'}${where}`, kind: 'ok' };
}

// ---------------------------------------------------------------------------
// Live previews

/**
 * Draws at most once per display frame: push() keeps only the latest job
 * and asks `request` (requestAnimationFrame in the page) for a frame when
 * none is asked for yet; the frame runs the latest job. cancel() forgets the
 * waiting job (the frame still comes, and does nothing).
 */
export function frameGate(request) {
  let job = null;
  let asked = false;
  const run = () => {
    asked = false;
    const j = job;
    job = null;
    if (j) j();
  };
  return {
    push(next) {
      job = next;
      if (!asked) {
        asked = true;
        request(run);
      }
    },
    cancel() {
      job = null;
    },
    get waiting() {
      return job != null;
    },
  };
}
