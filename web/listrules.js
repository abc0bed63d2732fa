// Rules of the sidebar list that need no page elements: categories and their
// counts, filtering and search, list groups and sub-lines, change markers;
// where each row of the list sits, which rows a scroll position shows, how
// far to scroll to bring a row into view, the keys and the size bound of the
// thumbnail cache, and the queue that keeps a bounded number of thumbnail
// loads in flight. Only the rows in view are ever made, so a list of
// thousands of subjects costs what a screenful costs. Node tests import this
// module directly.

import { own, copiesIn } from './state.js';

// Category chips in their order, with the list headings of their groups.
export const CATS = Object.freeze([
  { key: 'all', label: 'All', heading: null },
  { key: 'bbmodel', label: '.bbmodel', heading: 'BLOCKBENCH MODELS (.bbmodel)' },
  { key: 'bbs', label: 'BBS', heading: 'BBS MODELS (model.bbs.json)' },
  { key: 'character', label: 'Characters', heading: 'PLAYERS & VILLAGERS' },
  { key: 'creature', label: 'Creatures', heading: 'CREATURES' },
  { key: 'prop', label: 'Props', heading: 'PROPS & ITEMS' },
  { key: 'scene', label: 'Scenes', heading: 'SCENES' },
  { key: 'block', label: 'Blocks', heading: 'BLOCKS' },
  { key: 'item', label: 'Items', heading: 'ITEMS' },
  { key: 'other', label: 'Loose', heading: 'LOOSE TEXTURES' },
]);

/** List heading of a category: its row's heading, else the text in capitals. */
export function catHeading(cat) {
  const row = CATS.find((c) => c.key === cat && c.heading);
  return row ? row.heading : String(cat ?? '').toUpperCase();
}

/** Chips to draw: {key, label, count, on}; empty categories left out, "All" never. */
export function chipRows(subjects, filter) {
  const counts = new Map();
  for (const s of subjects) counts.set(s.cat, (counts.get(s.cat) || 0) + 1);
  const rows = [];
  for (const c of CATS) {
    const n = c.key === 'all' ? subjects.length : counts.get(c.key) || 0;
    if (n === 0 && c.key !== 'all') continue;
    rows.push({ key: c.key, label: c.label, count: n, on: c.key === filter });
  }
  return rows;
}

// Made once per subject: a search runs over every subject at each keystroke.
const searchTexts = new WeakMap();

/** The text a search runs over: name, id and slot paths. */
export function searchText(s) {
  let text = searchTexts.get(s);
  if (text === undefined) {
    text = `${s.name ?? ''} ${s.id ?? ''} ${(s.slots || []).join(' ')}`.toLowerCase();
    searchTexts.set(s, text);
  }
  return text;
}

export function passes(s, filter, q) {
  if (filter && filter !== 'all' && s.cat !== filter) return false;
  const needle = String(q ?? '').trim().toLowerCase();
  return !needle || searchText(s).includes(needle);
}

const needleOf = (q) => String(q ?? '').trim().toLowerCase();

export function visibleSubjects(subjects, filter, q) {
  const needle = needleOf(q);
  const all = !filter || filter === 'all';
  if (all && !needle) return subjects.slice();
  return subjects.filter((s) => (all || s.cat === filter) && (!needle || searchText(s).includes(needle)));
}

/**
 * visibleSubjects(subjects, filter, q), made from an earlier search's result
 * when the new search can only narrow it: `was` is { subjects, filter, q,
 * visible } of that search (or null). A keystroke that adds to the search
 * text then looks only at what the last one kept.
 */
export function narrowSubjects(subjects, filter, q, was) {
  const needle = needleOf(q);
  if (was && was.subjects === subjects && was.filter === filter && Array.isArray(was.visible) && needle.includes(needleOf(was.q))) {
    return visibleSubjects(was.visible, filter, q);
  }
  return visibleSubjects(subjects, filter, q);
}

/** List rows: {heading} before each run of one category, then {subject}. */
export function groupRows(visible) {
  const rows = [];
  let last;
  visible.forEach((s, i) => {
    if (i === 0 || s.cat !== last) rows.push({ heading: catHeading(s.cat) });
    last = s.cat;
    rows.push({ subject: s });
  });
  return rows;
}

export const lastPart = (path) => String(path ?? '').split('/').pop();

/** The small line under a list item's name; `groups` is the catalogue's copyGroups. */
export function subLine(s, textures, groups) {
  if (s.type !== 'model') {
    const t = s.tex || own(textures, s.slots?.[0]) || {};
    return (s.variantOf ? '↳ variant · ' : '') + `${t.w ?? 0}×${t.h ?? 0} · ${t.folder ?? ''}`;
  }
  const m = s.model || {};
  const n = s.slots.length;
  let out = m.folder ? lastPart(m.folder) + ' · ' : '';
  out += `${n} texture${n > 1 ? 's' : ''}`;
  const copies = new Set();
  for (const p of s.slots) for (const c of copiesIn(textures, groups, p)) copies.add(c);
  if (copies.size) out += ` · ${copies.size} linked`;
  if (m.stoneOf) out += ' · stone';
  return out;
}


/** A list item's marker: "mod" (an edit of its own), "link" (new data through a copy or twin) or null. */
export function subjState(s, eff) {
  const origin = eff?.origin || {};
  let link = false;
  for (const p of s.slots || []) {
    const o = own(origin, p);
    if (!o) continue;
    if (o.kind === 'user') return 'mod';
    link = true;
  }
  return link ? 'link' : null;
}

export const STATE_TITLES = Object.freeze({ mod: 'You changed this', link: 'Updated through a linked copy' });

/** Humanoid for thumbnails and figures: a humanoid model, or a loose texture of kind "skin". */
export function isHumanoidSubject(s, textures) {
  if (s.type === 'model') return !!s.model?.humanoid;
  return (s.tex || own(textures, s.slots?.[0]))?.kind === 'skin';
}

/** The first subject to select after loading: the first character, else the first. */
export const firstSubject = (subjects) => subjects.find((s) => s.cat === 'character') || subjects[0] || null;

// ---------------------------------------------------------------------------
// Rows, the view's window and thumbnails

// Row heights in CSS pixels; the style sheet gives the rows these heights.
export const ROW = Object.freeze({ item: 59, heading: 26, firstHeading: 18 });

// Rows are made for this much of the list beyond each edge of the view.
export const MARGIN_SCREENS = 1;

/**
 * The list's rows ({heading} or {subject}, as groupRows makes them) with their
 * positions: tops[i] is the top of row i, tops[n] the height of the whole
 * list. items holds the rows of subjects in order; index maps a subject's
 * key to its row and rank to its place among the items.
 */
export function layoutList(visible, heights = ROW) {
  const rows = groupRows(visible);
  const tops = new Float64Array(rows.length + 1);
  const items = [];
  const index = new Map();
  const rank = new Map();
  let y = 0;
  for (let i = 0; i < rows.length; i++) {
    tops[i] = y;
    const r = rows[i];
    if (r.heading !== undefined) {
      y += i === 0 ? heights.firstHeading : heights.heading;
      continue;
    }
    index.set(r.subject.key, i);
    rank.set(r.subject.key, items.length);
    items.push(i);
    y += heights.item;
  }
  tops[rows.length] = y;
  return { rows, tops, items, index, rank, height: y };
}

// The first row whose bottom lies below y (rows.length when none).
function firstBelow(tops, y) {
  let lo = 0, hi = tops.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid + 1] > y) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** Rows [first, last) to make for a view of height viewH scrolled to scrollTop. */
export function windowOf(tops, scrollTop, viewH, margin = viewH * MARGIN_SCREENS) {
  const n = tops.length - 1;
  if (n <= 0) return { first: 0, last: 0 };
  const top = Math.max(0, scrollTop - margin);
  const bottom = scrollTop + Math.max(0, viewH) + margin;
  const first = Math.min(n, firstBelow(tops, top));
  let last = first;
  while (last < n && tops[last] < bottom) last++;
  return { first, last };
}

/** The scroll position that shows [top, bottom) while moving as little as needed. */
export function scrollToShow(top, bottom, scrollTop, viewH) {
  if (top < scrollTop) return top;
  if (bottom > scrollTop + viewH) return Math.max(0, Math.min(top, bottom - viewH));
  return scrollTop;
}

// ---------------------------------------------------------------------------
// Thumbnails

/**
 * A thumbnail's cache key: what it is drawn from (the texture's address or
 * the effective edit's data) and how (a face or the whole image fitted).
 */
export const thumbKey = (src, face, crop = null) =>
  (crop ? `frame ${crop.x},${crop.y},${crop.w},${crop.h} ` : face ? 'face ' : 'fit ') + src;

/**
 * The first frame an animated texture shows, as a rectangle of its strip
 * ({x, y, w, h}), or null for a texture that is not animated. Frames run left
 * to right, then top to bottom; the first shown is frames[0].
 */
export function firstFrameRect(tex) {
  const a = tex?.animation;
  const fw = a?.frameWidth, fh = a?.frameHeight;
  if (!a || !(fw > 0) || !(fh > 0) || !(tex.w >= fw) || !(tex.h >= fh)) return null;
  const across = Math.floor(tex.w / fw);
  const count = across * Math.floor(tex.h / fh);
  const first = Number.isInteger(a.frames?.[0]?.index) && a.frames[0].index < count ? a.frames[0].index : 0;
  return { x: (first % across) * fw, y: Math.floor(first / across) * fh, w: fw, h: fh };
}

/** A map that forgets its least recently used entries beyond `limit`. */
export class LruCache {
  constructor(limit) {
    this.limit = limit;
    this.map = new Map();
  }

  get size() {
    return this.map.size;
  }

  has(key) {
    return this.map.has(key);
  }

  get(key) {
    if (!this.map.has(key)) return undefined;
    const v = this.map.get(key);
    this.map.delete(key);
    this.map.set(key, v);
    return v;
  }

  set(key, value) {
    this.map.delete(key);
    this.map.set(key, value);
    while (this.map.size > this.limit) this.map.delete(this.map.keys().next().value);
    return this;
  }

  delete(key) {
    return this.map.delete(key);
  }

  /** Forgets every entry whose key is not in `keep` (a Set). */
  keepOnly(keep) {
    for (const key of this.map.keys()) if (!keep.has(key)) this.map.delete(key);
  }

  clear() {
    this.map.clear();
  }
}

/**
 * Runs load jobs with at most `limit` in flight. Jobs added in one go (one
 * render of the list) start together after it, the one with the lowest
 * rank() first (the rows nearest the middle of the view); a job is asked
 * wanted() before it starts and skipped when nobody waits for it any more
 * (its rows were scrolled away).
 */
export class LoadQueue {
  constructor(limit) {
    this.limit = limit;
    this.running = 0;
    this.waiting = [];
    this.byKey = new Map();
    this.scheduled = false;
  }

  get pending() {
    return this.waiting.length;
  }

  /** Queues run() under key unless that key is queued or running already; resolves true when it ran. */
  add(key, run, wanted = () => true, rank = () => 0) {
    if (this.byKey.has(key)) return this.byKey.get(key).done;
    let finish;
    const done = new Promise((resolve) => (finish = resolve));
    const job = { key, run, wanted, rank, done, finish };
    this.byKey.set(key, job);
    this.waiting.push(job);
    if (!this.scheduled) {
      this.scheduled = true;
      queueMicrotask(() => {
        this.scheduled = false;
        this.pump();
      });
    }
    return done;
  }

  // The waiting job to start next: the wanted one of lowest rank.
  next() {
    let best = -1, bestRank = Infinity;
    for (let i = 0; i < this.waiting.length; i++) {
      const job = this.waiting[i];
      if (!job.wanted()) {
        this.waiting.splice(i--, 1);
        this.byKey.delete(job.key);
        job.finish(false);
        continue;
      }
      const r = job.rank();
      if (best < 0 || r < bestRank) {
        best = i;
        bestRank = r;
      }
    }
    return best < 0 ? null : this.waiting.splice(best, 1)[0];
  }

  pump() {
    while (this.running < this.limit) {
      const job = this.next();
      if (!job) return;
      this.running++;
      Promise.resolve()
        .then(job.run)
        .then(() => true, () => false)
        .then((ok) => {
          this.running--;
          this.byKey.delete(job.key);
          job.finish(ok);
          this.pump();
        });
    }
  }
}
