// The rules of the rename flow that need no DOM: the rename field's
// normalisation, the names a model can be renamed from, the live preview and
// its checks, and the renames of a tab. Node tests import this module
// directly.

const plural = (n, word, many = word + 's') => `${n} ${n === 1 ? word : many}`;

export const RENAME_TEXT =
  'Rename this character everywhere in the mod: the name the code uses (commands such as /morph), its model, skin and spawn-egg files and its display name. Applied when you save.';
export const RENAME_EXAMPLE = 'wyvern';
export const MSG_NOT_ACCEPTED = "That name can't be used here";

// The name the field stands for: trimmed, lower case, every run of other
// characters than a–z, 0–9 and "_" made one "_", no "_" at either end.
export function normalizeName(text) {
  return String(text ?? '').trim().toLowerCase().replace(/[^a-z0-9_]+/g, '_').replace(/^_+|_+$/g, '');
}

// What the field shows while the user types: the normalised name, except
// that a separator just typed at the end stays as one "_", so a name such as
// big_dragon can be typed key by key. The name checked is normalizeName's.
export function fieldText(text, typing) {
  const name = normalizeName(text);
  const trailing = typing && name && /[^a-z0-9]$/.test(String(text ?? '').toLowerCase());
  return trailing ? name + '_' : name;
}

// The candidates of a /api/names reply, or the model's id alone.
export function candidatesOf(reply, modelId) {
  const list = Array.isArray(reply?.candidates) ? reply.candidates.filter((c) => c && c.name) : [];
  return list.length ? list : [{ name: String(modelId ?? ''), code: 0, files: 0 }];
}

export const candidateLabel = (c) => c.name + (c.code > 0 ? ` — used ${c.code}× in the code` : '');

// The preview of an accepted name: { head, counts, samples }.
export function previewOf(report, from, to) {
  const code = Number(report?.code) || 0;
  const files = Number(report?.files) || 0;
  const text = Number(report?.text) || 0;
  const parts = [];
  if (code) parts.push(`${code} name${code === 1 ? '' : 's'} in the code`);
  if (files) parts.push(`${plural(files, 'file')} renamed`);
  if (text) parts.push(`${text} other use${text === 1 ? '' : 's'} (models, lang, spawn egg)`);
  return {
    head: `/morph ${from}  →  /morph ${to}`,
    counts: parts.length ? parts.join(' · ') : 'Nothing in this file uses that name.',
    samples: (Array.isArray(report?.samples) ? report.samples : []).join('   '),
  };
}

// The renames after renaming `from` to `to`: any rename to the same new name,
// and any earlier rename of the same old name, gives way. Order is kept.
export function withRename(renames, from, to) {
  const out = Object.create(null);
  for (const [a, b] of Object.entries(renames || {})) if (b !== to && a !== from) out[a] = b;
  out[from] = to;
  return out;
}

// ---------------------------------------------------------------------------
// The renames of a tab, changed only through these operations. `tab` holds the
// tab's own maps ({ renames, renameHints }); they are changed in place, so a
// flow that fixed its tab when it started never writes into another one.

// Takes [from, to] pairs into a renames map, each as withRename does. The
// map is refilled in place, so whoever holds it sees the change, and the
// order of the renames stays the order they were made in.
export function takeRenames(renames, pairs) {
  let next = Object.assign(Object.create(null), renames);
  for (const [from, to] of pairs) next = withRename(next, from, to);
  for (const k of Object.keys(renames)) delete renames[k];
  Object.assign(renames, next);
}

// Renames `from` to `to` for a model; its rename hint has been answered.
export function renameModel(tab, modelId, from, to) {
  takeRenames(tab.renames, [[from, to]]);
  delete tab.renameHints[modelId];
}

// Takes back the rename of `from`.
export function undoRename(tab, from) {
  delete tab.renames[from];
}

// Offers renaming a model to a name taken from a file, unless that is its
// name already or another rename has taken it. Gives whether it was offered.
export function offerRenameHint(tab, modelId, hint) {
  if (!hint || modelId == null || hint === modelId || Object.values(tab.renames).includes(hint)) return false;
  tab.renameHints[modelId] = hint;
  return true;
}

// The user said no to a model's rename hint.
export function declineRenameHint(tab, modelId) {
  delete tab.renameHints[modelId];
}

// ---------------------------------------------------------------------------
// The live check of a new name. Checks run while the user types and their
// answers can come back in any order: only the newest question may show its
// answer or make a name acceptable, and nothing asked before the dialog
// closed counts after it. The state is a plain value; each step gives a new one.
//
// { asked: number of the newest question, pending: its { from, to } or null,
//   accepted: the { from, to } the engine last accepted or null }

export const CHECKS_START = Object.freeze({ asked: 0, pending: null, accepted: null });

// A new question (`pair` null when there is nothing to check): whatever was
// accepted before no longer holds. Its ticket is the new state's `asked`.
export const askCheck = (state, pair) => ({ asked: state.asked + 1, pending: pair || null, accepted: null });

// Whether the answer to `ticket` is still the one to show.
export const isNewestCheck = (state, ticket) => ticket === state.asked;

// The engine accepted the question behind `ticket`; a stale ticket changes nothing.
export const acceptCheck = (state, ticket) =>
  isNewestCheck(state, ticket) && state.pending ? { ...state, pending: null, accepted: state.pending } : state;

// The dialog closed: answers still on their way no longer count.
export const closeChecks = (state) => ({ ...state, asked: state.asked + 1, pending: null });

// Whether renaming `from` to `to` is what the engine accepted last.
export const isAccepted = (state, from, to) => !!state.accepted && state.accepted.from === from && state.accepted.to === to;

export const renamedToast = (from, to) => `Renamed ${from} → ${to} (applied when you save)`;
