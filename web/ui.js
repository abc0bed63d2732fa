// The element kit: the element builder, toasts, dialogs, the loading
// overlay, the status line, pop-over menus, and the page's timing helpers
// (after a paint, text laid out ahead). Panels build from these; none of
// them knows a panel.
import { S } from './state.js';
import { sfx } from './sound.js';
import { idleTurn } from './catalogrules.js';

export const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// Element builder

// h(tag, attributes, ...children). Text always goes into text nodes; only the
// explicit `html` attribute sets markup, and it is for the page's own fixed
// strings, never for data from files or users.
export function h(tag, attrs, ...children) {
  const el = document.createElement(tag);
  if (attrs) {
    for (const [k, v] of Object.entries(attrs)) {
      if (v === null || v === undefined || v === false) continue;
      if (k === 'class') el.className = Array.isArray(v) ? v.filter(Boolean).join(' ') : v;
      else if (k === 'style') el.style.cssText = v;
      else if (k === 'html') el.innerHTML = v;
      else if (k.startsWith('on') && typeof v === 'function') el.addEventListener(k.slice(2), v);
      else el.setAttribute(k, v === true ? '' : v);
    }
  }
  append(el, children);
  return el;
}

function append(el, children) {
  for (const c of children) {
    if (Array.isArray(c)) append(el, c);
    else if (c === null || c === undefined || c === false) continue;
    else el.appendChild(c instanceof Node ? c : document.createTextNode(String(c)));
  }
}

// ---------------------------------------------------------------------------
// Feedback

export function toast(message, kind = 'ok', ms = 3400) {
  const el = h('div', { class: ['toast', kind], role: kind === 'err' ? 'alert' : 'status' }, h('i'), h('span', null, message));
  $('toasts').appendChild(el);
  setTimeout(() => {
    el.classList.add('out');
    setTimeout(() => el.remove(), 320);
  }, ms);
  return el;
}

const openModals = [];
export const modalOpen = () => openModals.length > 0;

// Shows a dialog and resolves with the chosen button's value (its label when
// it has none), or null for Escape and a press on the backdrop.
export function modal(title, body, buttons = [{ label: 'OK' }]) {
  return new Promise((resolve) => {
    let done = false;
    const entry = {};
    const finish = (value) => {
      if (done) return;
      done = true;
      bg.remove();
      openModals.splice(openModals.indexOf(entry), 1);
      resolve(value);
    };
    entry.cancel = () => finish(null);
    const btns = buttons.map((b) =>
      h('button', {
        class: ['btn', b.cls], type: 'button',
        onclick: () => { sfx.click(); finish(b.value !== undefined ? b.value : b.label); },
      }, b.label));
    const bg = h('div', { class: 'modalbg' },
      h('div', { class: 'modal', role: 'dialog', 'aria-modal': 'true' },
        h('h2', null, title),
        h('div', { class: 'mbody' }, typeof body === 'string' ? h('p', null, body) : body),
        h('div', { class: 'mbtns' }, btns)));
    bg.addEventListener('mousedown', (e) => {
      if (e.target !== bg) return;
      sfx.click();
      finish(null);
    });
    openModals.push(entry);
    document.body.appendChild(bg);
    bg.querySelector('input, select, textarea')?.focus();
  });
}

// Escape closes the top dialog, before any other key handling.
window.addEventListener('keydown', (e) => {
  if (e.key === 'Escape' && openModals.length) {
    e.preventDefault();
    e.stopImmediatePropagation();
    openModals[openModals.length - 1].cancel();
  }
}, true);

export function loader(on, title = 'LOADING', line = '') {
  if (on) {
    $('loadT').textContent = title;
    $('loadS').textContent = line;
  }
  $('loader').classList.toggle('on', !!on);
  // The preview under the overlay waits: the work behind it wants the time.
  S.viewer?.pause?.(!!on);
}

export function status(text) {
  $('stLeft').textContent = text;
}

let openMenuEl = null;
let closeMenuListener = null;

export function closeMenu() {
  if (openMenuEl) openMenuEl.remove();
  openMenuEl = null;
  if (closeMenuListener) document.removeEventListener('mousedown', closeMenuListener, true);
  closeMenuListener = null;
}

// A pop-over list under a button. Items: "-" for a separator, null (skipped)
// or { label, sub, disabled, action }.
export function menu(anchor, items) {
  closeMenu();
  sfx.click();
  const el = h('div', { class: 'menu', role: 'menu' });
  for (const it of items) {
    if (!it) continue;
    if (it === '-') {
      el.appendChild(h('hr'));
      continue;
    }
    el.appendChild(h('button', {
      class: 'mi', type: 'button', role: 'menuitem', disabled: !!it.disabled,
      onclick: () => { closeMenu(); sfx.click(); it.action?.(); },
    }, it.label, it.sub ? h('small', null, it.sub) : null));
  }
  document.body.appendChild(el);
  openMenuEl = el;
  const a = anchor.getBoundingClientRect();
  const w = el.offsetWidth;
  const left = Math.max(8, Math.min(a.right - w, window.innerWidth - 8 - w));
  el.style.left = left + 'px';
  el.style.top = a.bottom + 6 + 'px';
  // Attached only after the opening click has passed, so it does not close at once.
  const listener = (e) => {
    if (!el.contains(e.target)) closeMenu();
  };
  setTimeout(() => {
    if (openMenuEl !== el) return;
    closeMenuListener = listener;
    document.addEventListener('mousedown', listener, true);
  }, 0);
  return el;
}

// ---------------------------------------------------------------------------
// Timing

/** Resolves once the page has painted what was done before (or soon, in a page that does not paint). */
export function afterPaint(wait = 250) {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      resolve();
    };
    requestAnimationFrame(() => setTimeout(go, 0));
    setTimeout(go, wait);
  });
}

// ---------------------------------------------------------------------------
// Text laid out ahead

// The first time text in a new font size, or a symbol no page font has (the
// "▸" of a details row, say), is laid out, the browser looks the font up
// (for a symbol, a fallback font too): tens of milliseconds in the first
// view of a subject, on top of its own layout. Each font face and size the
// style sheet names is laid out once, with those symbols, while the page
// waits for a file: one face at a time, each when the page is idle.
const WARM_TEXT = 'Aa09 ▸→➜✎◆⚠✕×·—…“”☐⚙♪›✓';

export async function warmText(idle = idleTurn) {
  const families = new Set(), sizes = new Set();
  for (const sheet of document.styleSheets) {
    let rules;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    for (const r of rules) {
      const st = r.style;
      if (!st) continue;
      if (st.fontFamily && !/^(inherit|initial|unset|revert)$/.test(st.fontFamily)) families.add(st.fontFamily);
      if (/^[\d.]+px$/.test(st.fontSize)) sizes.add(st.fontSize);
    }
  }
  for (const family of families) {
    await idle();
    const box = h('div', { 'aria-hidden': 'true', style: 'position:fixed;left:-10000px;top:0;visibility:hidden;pointer-events:none;contain:layout paint' });
    for (const size of sizes) {
      for (const weight of ['normal', 'bold']) {
        box.appendChild(h('div', { style: `font-family:${family};font-size:${size};font-weight:${weight};white-space:nowrap` }, WARM_TEXT));
      }
    }
    document.body.appendChild(box);
    void box.offsetWidth; // laid out now, in this idle turn
    box.remove();
  }
}
