// The request client: the page's token, requests to the engine, addresses
// of the opened file's entries, and opening replies read off the main thread
// by the catalogue worker (catalogworker.js).
import { S, apiURL, fileURLFor, blockModelURLFor, readReply } from './state.js';
import { CatalogAssembler, catalogMessages, PIECE } from './catalogrules.js';

export const params = new URLSearchParams(location.search);

const TOKEN_KEY = 'pelterra-token';

// The window hands the page its token in the address. A browser started
// through the system gets a single-use launch code instead (its command line
// is readable by every user of the machine), traded here for the token once;
// the token is then kept in this tab's session storage, so a reload, whose
// address no longer has the spent code, keeps working.
async function startToken() {
  const given = params.get('t');
  if (given) return given;
  const code = params.get('launch');
  if (code) {
    const kept = new URLSearchParams(location.search);
    kept.delete('launch');
    const rest = kept.toString();
    history.replaceState(history.state, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
    try {
      const res = await fetch('/api/launch?code=' + encodeURIComponent(code), { method: 'POST' });
      if (res.ok) {
        const { token } = await res.json();
        sessionStorage.setItem(TOKEN_KEY, token);
        return token;
      }
    } catch {
      // Falls back to a token this tab already had.
    }
  }
  return sessionStorage.getItem(TOKEN_KEY) || '';
}

export const token = await startToken();

// The engine's identifier of the current tab's file, or empty.
export const currentTabId = () => (S.cat && S.cat.tab) || '';

export async function api(path, options = {}) {
  const url = apiURL(path, token, currentTabId());
  const headers = { 'X-Token': token, ...(options.headers || {}) };
  const res = await fetch(url, { ...options, headers });
  return readReply(res.ok, res.statusText, await res.text());
}

export const fileURL = (path) => fileURLFor(path, token, currentTabId(), S.cat?.revision);
export const blockModelURL = (id) => blockModelURLFor(id, token, currentTabId(), S.cat?.revision);

// Opening replies are parsed by a worker, which hands the catalogue back in
// pieces: a big mod's catalogue parsed at once would hold up the page.
let catWorker = null;
// Set once the worker has shown that it runs: from then on it makes the
// requests itself. Until then the page fetches and copies the bytes over,
// keeping them to read here should the worker fail to start.
let catWorkerRuns = false;
const catWaiting = new Map(); // request number -> { assembler, resolve, reject, inner, and the reply's ok, statusText, bytes when fetched here }
let catRequests = 0;

// What the page does without a worker: the same messages, made here.
function readHere(job) {
  for (const m of catalogMessages(job.ok, job.statusText, new TextDecoder().decode(job.bytes), PIECE, job.inner)) {
    const r = job.assembler.take(m);
    if (r) return r;
  }
  return { error: 'Unexpected reply from Pelterra engine' };
}

function settle(job, r) {
  if (r.error !== undefined) job.reject(new Error(r.error));
  else job.resolve(r.cat);
}

function catalogWorker() {
  if (catWorker !== null) return catWorker;
  try {
    catWorker = new Worker('catalogworker.js', { type: 'module' });
  } catch {
    catWorker = false;
    return false;
  }
  catWorker.onmessage = ({ data }) => {
    catWorkerRuns = true;
    const job = catWaiting.get(data.id);
    if (!job) return;
    if (data.failed !== undefined) {
      // The worker's request got no reply: fails as the page's own would.
      catWaiting.delete(data.id);
      job.reject(new TypeError(data.failed));
      return;
    }
    if (data.m.timing !== undefined) {
      // When the reply came, for anyone measuring the page.
      performance.mark('catalogue-reply', { detail: data.m.timing });
      return;
    }
    const r = job.assembler.take(data.m);
    if (!r) return;
    catWaiting.delete(data.id);
    settle(job, r);
  };
  // A worker that cannot start: every reply waiting for it is read here.
  catWorker.onerror = (e) => {
    e.preventDefault?.();
    catWorker.terminate();
    catWorker = false;
    for (const [id, job] of catWaiting) {
      catWaiting.delete(id);
      job.assembler = new CatalogAssembler();
      // A request the worker made is gone with it: its reply is unknown.
      settle(job, job.bytes ? readHere(job) : { error: 'Unexpected reply from Pelterra engine' });
    }
  };
  return catWorker;
}

/**
 * The catalogue (or other JSON reply) of an opening request, read off the
 * main thread. With `inner`, the reply holds its catalogue (if any) in that
 * field, as the engine's info reply does in "catalog".
 */
export async function apiCatalog(path, options = {}, inner = '') {
  const url = apiURL(path, token, currentTabId());
  const headers = { 'X-Token': token, ...(options.headers || {}) };
  const worker = catalogWorker();
  if (worker && catWorkerRuns) {
    // A running worker makes the request itself: the reply's bytes never
    // pass through the page. A body of bytes is handed over, not copied.
    const id = ++catRequests;
    const init = { method: options.method || 'GET', headers };
    if (options.body !== undefined) init.body = options.body;
    const moved = options.body instanceof ArrayBuffer ? [options.body] : [];
    return new Promise((resolve, reject) => {
      catWaiting.set(id, { assembler: new CatalogAssembler(), resolve, reject, inner });
      worker.postMessage({ id, url: new URL(url, location.href).href, init, inner }, moved);
    });
  }
  const res = await fetch(url, { ...options, headers });
  // The bytes go to the worker as they are: decoding them is work too.
  const bytes = await res.arrayBuffer();
  const job = { assembler: new CatalogAssembler(), ok: res.ok, statusText: res.statusText, bytes, inner };
  if (!worker) return settleNow(job);
  const id = ++catRequests;
  return new Promise((resolve, reject) => {
    Object.assign(job, { resolve, reject });
    catWaiting.set(id, job);
    worker.postMessage({ id, ok: job.ok, statusText: job.statusText, body: job.bytes, inner });
  });
}

function settleNow(job) {
  return new Promise((resolve, reject) => settle(Object.assign(job, { resolve, reject }), readHere(job)));
}

// A file or blob as a data URL.
export function readFile(file) {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(r.error || new Error('Could not read ' + (file.name || 'the file')));
    r.readAsDataURL(file);
  });
}
