// The rename flow: the dialog that renames a character, with the names it can
// be renamed from, the new name checked live with the engine as it is typed,
// and the rename applied when saving.
import { S } from './state.js';
import { h, toast, modal } from './ui.js';
import { api } from './api.js';
import { hooks } from './hooks.js';
import { sfx } from './sound.js';
import * as rules from './renamerules.js';

const CHECK_DELAY_MS = 250;
const FIRST_CHECK_MS = 50;

const enc = encodeURIComponent;
const tabQuery = (cat) => 'tab=' + enc(cat?.tab || '');

// The names a model can be renamed from, as the engine lists them; the
// model's id alone when it cannot say.
async function nameCandidates(model, cat) {
  let reply = null;
  try {
    reply = await api('/api/names?model=' + enc(model.id) + '&' + tabQuery(cat));
  } catch {
    // The model's id alone is still a name to rename.
  }
  return rules.candidatesOf(reply, model.id);
}

// The dialog's elements: the current name (a list when there are several),
// the new name's field and the live preview under it.
function renameView(candidates, suggested) {
  let select = null;
  let current;
  if (candidates.length > 1) {
    select = h('select', { class: 'rnlist', 'aria-label': 'Current name' },
      candidates.map((c) => h('option', { value: c.name }, rules.candidateLabel(c))));
    current = h('div', { class: 'rnrow' }, h('span', null, 'Current name:'), select);
  } else {
    current = h('p', { class: 'rnrow' }, 'Current name: ', h('b', { class: 'rncur' }, candidates[0].name));
  }
  const input = h('input', {
    type: 'text', class: 'rnname', maxlength: '32', spellcheck: 'false', autocomplete: 'off',
    placeholder: 'new name, e.g. ' + rules.RENAME_EXAMPLE, 'aria-label': 'New name',
  });
  input.value = suggested || '';
  const preview = h('div', { class: 'rnprev', 'aria-live': 'polite' });
  const body = h('div', { class: 'rename' }, h('p', null, rules.RENAME_TEXT), current, input, preview);
  return { body, select, input, preview, currentName: () => (select ? select.value : candidates[0].name) };
}

function showPreview(view, p) {
  view.preview.replaceChildren(
    h('div', { class: 'lime rnhead' }, p.head),
    h('div', null, p.counts),
    p.samples ? h('div', { class: 'dim rnsamples' }, p.samples) : null);
}

// Checks the typed name with the engine as the user types, a moment after the
// last key. Gives { check(typing), close() → the checks' final state }.
function liveCheck(view, cat) {
  const { input, preview } = view;
  let checks = rules.CHECKS_START;
  let timer = null;
  const check = (typing) => {
    const shown = rules.fieldText(input.value, typing);
    if (shown !== input.value) input.value = shown;
    clearTimeout(timer);
    const from = view.currentName();
    const to = rules.normalizeName(input.value);
    const pair = to && to !== from ? { from, to } : null;
    checks = rules.askCheck(checks, pair);
    const ticket = checks.asked;
    if (!pair) {
      preview.replaceChildren();
      return;
    }
    preview.replaceChildren(h('span', { class: 'dim' }, 'Checking…'));
    timer = setTimeout(async () => {
      try {
        const report = await api('/api/renamepreview?old=' + enc(from) + '&new=' + enc(to) + '&' + tabQuery(cat));
        if (!rules.isNewestCheck(checks, ticket)) return;
        checks = rules.acceptCheck(checks, ticket);
        showPreview(view, rules.previewOf(report, from, to));
      } catch (e) {
        if (!rules.isNewestCheck(checks, ticket)) return;
        preview.replaceChildren(h('div', { class: 'err' }, e?.message || String(e)));
      }
    }, CHECK_DELAY_MS);
  };
  const close = () => {
    clearTimeout(timer);
    checks = rules.closeChecks(checks);
    return checks;
  };
  return { check, close };
}

export async function renameFlow(model, suggested) {
  if (!model || !S.cat) return;
  sfx.click();
  const cat = S.cat;
  // The tab's own maps, in case another tab is shown when the dialog closes.
  const tab = { renames: S.renames, renameHints: S.renameHints };
  const view = renameView(await nameCandidates(model, cat), suggested);
  const { input } = view;
  const live = liveCheck(view, cat);

  // The check the dialog makes of its suggested name a moment after opening
  // is not made once the user types: made after a separator just typed, it
  // would take that separator away.
  let opened = null;
  input.addEventListener('input', (e) => {
    clearTimeout(opened);
    live.check(e.inputType === 'insertText' && e.data?.length === 1);
  });
  input.addEventListener('blur', () => {
    const full = rules.normalizeName(input.value);
    if (full !== input.value) input.value = full;
  });
  input.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    input.closest('.modal')?.querySelector('.mbtns button:last-child')?.click();
  });
  view.select?.addEventListener('change', () => live.check(false));

  opened = setTimeout(() => live.check(false), FIRST_CHECK_MS);
  const closed = modal('RENAME CHARACTER', view.body, [
    { label: 'Cancel', cls: 'dark', value: null },
    { label: 'Rename', value: 'rename' },
  ]);
  // The dialog is on screen now; the name field, not the list, takes the focus.
  input.focus();
  const choice = await closed;
  clearTimeout(opened);
  const checks = live.close();
  if (choice !== 'rename') return;

  const from = view.currentName();
  const to = rules.normalizeName(input.value.trim());
  if (!to || to === from) return;
  if (!rules.isAccepted(checks, from, to)) {
    sfx.error();
    toast(rules.MSG_NOT_ACCEPTED, 'err');
    return;
  }
  rules.renameModel(tab, model.id, from, to);
  sfx.levelup();
  toast(rules.renamedToast(from, to));
  if (S.cat === cat) hooks.afterChange();
}
