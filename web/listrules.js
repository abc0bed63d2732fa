// Geometry and bookkeeping of the sidebar list that need no page elements:
// where each row of the list sits, which rows a scroll position shows, how
// far to scroll to bring a row into view, the keys and the size bound of the
// thumbnail cache, and the queue that keeps a bounded number of thumbnail
// loads in flight. Only the rows in view are ever made, so a list of
// thousands of subjects costs what a screenful costs. Node tests import this
// module directly.
import { groupRows } from './browserrules.js';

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
export const thumbKey = (src, face) => (face ? 'face ' : 'fit ') + src;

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
