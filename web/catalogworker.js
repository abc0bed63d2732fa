// The page's worker for opening replies: fetches or takes a reply, parses
// its catalogue off the main thread and hands it back in pieces
// (catalogrules.js), each one small enough for the page to take between
// frames.
import { catalogMessages, PIECE } from './catalogrules.js';

// Tells the page at once that the worker runs.
self.postMessage({ id: 0, m: { ready: true } });

function handOver(id, ok, statusText, text, inner) {
  for (const m of catalogMessages(ok, statusText, text, PIECE, inner || '')) self.postMessage({ id, m });
}

// When the request went out and its reply came in, on the wall clock (the
// page's own timeline does not see a worker's requests).
function timingOf(url) {
  const e = performance.getEntriesByName(url, 'resource').pop();
  performance.clearResourceTimings();
  if (!e) return null;
  const at = (t) => (t > 0 ? performance.timeOrigin + t : null);
  return { sent: at(e.requestStart || e.fetchStart), first: at(e.responseStart), last: at(e.responseEnd) };
}

// The request itself is made here, so that neither taking in the reply's
// bytes nor decoding them holds up the page.
async function fetchHere({ id, url, init, inner }) {
  let res, text;
  try {
    res = await fetch(url, init);
    text = await res.text();
  } catch (e) {
    // As the page's own fetch would fail: the engine is not reachable.
    self.postMessage({ id, failed: String((e && e.message) || e) });
    return;
  }
  self.postMessage({ id, m: { timing: timingOf(res.url || url) } });
  handOver(id, res.ok, res.statusText, text, inner);
}

self.onmessage = ({ data }) => {
  if (data.url) {
    fetchHere(data);
    return;
  }
  const { id, ok, statusText, body, inner } = data;
  handOver(id, ok, statusText, typeof body === 'string' ? body : new TextDecoder().decode(body), inner);
};
