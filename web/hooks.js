// Operations the shell and the input handlers call but other page modules
// own: the list, the subject view and the changes panel, edits and history,
// the save and export flows, the 3D preview. The shell reaches them only through this registry, so it
// runs (with nothing drawn for them) before those modules are wired in by
// app.js with provide().

const noop = () => {};

// What is drawn while no edits module is wired: nothing pending.
const noChanges = () => ({ out: Object.create(null), origin: Object.create(null) });

export const hooks = {
  // The list, the subject view, the changes panel and the header.
  renderCats: noop,
  renderList: noop,
  prepareList: noop, // (subjects): the list's layout made ahead, for a tab that shows them all
  renderSubject: noop,
  renderChanges: noop,
  refreshTop: noop,
  select: noop, // (key, silent)
  jumpToSource: noop, // (texture path)
  stepList: noop, // (back): the arrow keys' next or previous list item
  // After any change of edits or renames: list, subject, changes panel,
  // header and 3D preview are redrawn.
  afterChange: () => {
    hooks.renderList();
    hooks.renderSubject();
    hooks.renderChanges();
    hooks.refreshTop();
    hooks.update3D(false);
  },
  // Edits and history.
  undo: noop,
  redo: noop,
  setEdit: noop, // (texture path, data URL, name, options, quiet)
  reapply: noop, // (texture path, changed options such as { fit })
  removeEdit: noop, // (texture path)
  resetAll: noop,
  pushHist: noop,
  toggleCopy: noop, // (texture path, copy path)
  setAllCopies: noop, // (texture path, included)
  toggleStone: noop, // (texture path)
  // () -> { out: path -> data URL, origin: path -> { kind: "user" | "linked" | "stone", src: source path } }
  effective: noChanges,
  stoneTargetFor: () => null, // (texture path) -> { path, twin: model, base: model } | null
  usesUV: () => false, // (texture path)
  batchApply: noop, // (files)
  wireDrop: noop, // (element, texture path)
  browsePng: noop, // (texture path)
  pasteInto: noop, // (texture path)
  fromUsername: noop, // (texture path)
  setEditsAsOne: async () => 0, // ([{ path, data, name }]) -> number of edits stored, one step of history
  // Smart skin mapping: the slot's mapper panel, and the parts overlay drawn
  // into an old card's view box (highlighting one bone, or none).
  renderMapper: () => null, // (subject, texture path, position in the subject, effective) -> element | null
  drawParts: noop, // (view box, texture path, model, highlighted bone | null)
  renderRecolour: () => null, // (subject, texture path) -> the slot's Recolour panel | null
  toggleRecolour: noop, // (texture path): opens or closes the slot's Recolour panel
  renderPaint: () => null, // (subject, texture path) -> the slot's Paint panel (pixel editor) | null
  togglePaint: noop, // (texture path): opens or closes the slot's Paint panel
  // Save and export flows.
  saveMenu: noop,
  exportMenu: noop, // (anchor)
  savePng: noop, // (image URL, file name)
  renameFlow: noop, // (model, suggested name)
  exportModels: noop, // (model ids)
  // Resource packs: the save dialog's pack choice ({ lines, buttons } or
  // null), saving one (asking where with `ask`), applying one to the tab.
  packSaveChoice: () => null, // (catalogue, renames)
  savePack: noop, // (ask)
  applyPack: noop,
  // 3D preview: Viewer is a constructor (stage, label element); update3D(refit).
  Viewer: null,
  update3D: noop,
};

// The stand-ins above, so a caller can tell whether the real operation is wired.
export const defaults = Object.freeze({ ...hooks });

// Fills the registry: every name handed over must be declared above and be a
// function. A name it does not know throws, so a panel wired under a name
// nobody declared fails at start instead of staying a silent stand-in; a
// refused call wires none of its names.
export function provide(operations) {
  const entries = Object.entries(operations);
  for (const [name, fn] of entries) {
    if (!Object.hasOwn(defaults, name)) throw new Error(`provide: no hook is declared as "${name}"`);
    if (typeof fn !== 'function') throw new Error(`provide: "${name}" is not a function`);
  }
  for (const [name, fn] of entries) hooks[name] = fn;
}
