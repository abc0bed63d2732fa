// Operations the shell and the input handlers call but other page modules
// own: the catalogue browser, edits and history, the save and export flows,
// the 3D preview. The shell reaches them only through this registry, so it
// runs (with nothing drawn for them) before those modules are wired in by
// app.js with provide().

const noop = () => {};

export const hooks = {
  // Catalogue browser and subject view.
  renderCats: noop,
  renderList: noop,
  renderSubject: noop,
  renderChanges: noop,
  refreshTop: noop,
  select: noop, // (key, silent)
  // Edits and history. effective() -> { out: path -> data URL, origin }.
  effective: () => ({ out: {}, origin: {} }),
  undo: noop,
  redo: noop,
  setEdit: noop, // (texture path, data URL, name, options, quiet)
  batchApply: noop, // (files)
  // Save and export flows.
  saveMenu: noop,
  exportMenu: noop, // (anchor)
  // 3D preview: Viewer is a constructor (stage, label element); update3D(refit).
  Viewer: null,
  update3D: noop,
};

// Fills the registry from a module's exports; names it does not know are left
// alone, so a module can be handed over whole.
export function provide(exports) {
  for (const name of Object.keys(hooks)) {
    if (typeof exports[name] === 'function') hooks[name] = exports[name];
  }
}
