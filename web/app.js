// Entry of the studio page: wires the page's modules together and starts it.
//
// The page's modules (one panel or kit per file; beside a view, the pure
// rules named after it):
//   Entry and registry  app.js (this file), hooks.js (the operations the
//                       frame calls but other modules own)
//   Kits                ui.js (element builder, toasts, dialogs, menus,
//                       loader, page timing), api.js (request client and
//                       catalogue worker), pictures.js (pictures into boxes)
//   Frame               shell.js (tabs, taking a catalogue in, welcome and
//                       recent list, engine info)
//   Panels              list.js (category chips and the subject list),
//                       subject.js (the selected subject's slots), changes.js
//                       (pending changes and the header's counters),
//                       settings.js (the settings dialog), edits.js (applying
//                       images, undo), save.js (the save dialog, its
//                       result, one PNG), export.js (the export menu and
//                       dialog), rename.js (the rename dialog),
//                       input.js (opening, drops, keys), mapper.js (body-part
//                       mapper), recolour.js (a slot's Recolour panel:
//                       sliders and palette swap), paint.js (a slot's Paint
//                       panel: the pixel editor, painting on the 3D
//                       model), resource_packs.js (saving and applying
//                       resource packs), thumbs.js (the list's thumbnails)
//   Rules, run in Node  state.js, listrules.js (chips, search, groups, the
//   (web/test/)         virtual list, thumbnail cache and queue),
//                       subjectrules.js, changesrules.js, editrules.js,
//                       saverules.js, exportrules.js, renamerules.js,
//                       inputrules.js, resource_pack_rules.js,
//                       recolourrules.js, paintrules.js (tools, keys,
//                       brush, zoom, colours, model UVs and mirror),
//                       pixels.js (recolour, palette,
//                       fill and line maths), pipeline.js (image into texture), skinmap.js, geo.js,
//                       blockmodel.js (block and item models, animation frames),
//                       meshdata.js, preview.js, imgtools.js (its "Px"
//                       functions), icons.js, sound.js (voice plans),
//                       catalogrules.js (a catalogue taken in pieces and
//                       slices)
//   Worker              catalogworker.js parses opening replies off the main
//                       thread (catalogrules.js says what it hands back)
//   3D stage            viewer3d.js (three.js renderer, made once; what
//                       lies under the pointer, for painting on the model),
//                       fed by preview.js (what to show) and meshdata.js
//                       (arrays)
// A view reads the state and the rules of its own "...rules.js" and is rebuilt
// from them (the list keeps the rows whose look did not change); the rules
// touch no page element, so each has web/test/<module>.test.js. Work that
// grows with the catalogue runs in slices (catalogrules.js runSliced) so the
// page keeps answering.
//
// Adding a panel the shell reaches: declare its operation with a stand-in in
// hooks.js, export it from its module, hand it over in the provide() calls
// below, and call it as hooks.name(...). provide() throws on a name hooks.js
// does not declare.
import { $, afterPaint, toast, warmText } from './ui.js';
import { api, apiCatalog, params, readFile, fileURL, blockModelURL } from './api.js';
import { saveCfg, settings, toggleMute } from './settings.js';
import { loadCatalog, takeInfo, firstTab, pngAsker, showSelectMode } from './shell.js';
import { S, dict } from './state.js';
import { hooks, provide } from './hooks.js';
import * as list from './list.js';
import * as subject from './subject.js';
import * as changes from './changes.js';
import { Viewer } from './viewer3d.js';
import { bindPreview } from './preview.js';
import * as edits from './edits.js';
import * as saving from './save.js';
import * as exporting from './export.js';
import * as renaming from './rename.js';
import * as mapper from './mapper.js';
import * as recolour from './recolour.js';
import * as paint from './paint.js';
import * as resourcePacks from './resource_packs.js';
import { openMenu, openPath, wireInput } from './input.js';
import { sfx, unlock } from './sound.js';
import { checkerCSS, bgTile, grassStrip, drawLogo } from './imgtools.js';
import { fillIcons } from './icons.js';

const PING_MS = 10000;

// The named operations of a module, for provide().
const pick = (module, names) => Object.fromEntries(names.split(' ').map((name) => [name, module[name]]));

// The other parts of the page, handed to the shell by name.
provide(pick(list, 'renderCats renderList prepareList select jumpToSource stepList'));
provide(pick(subject, 'renderSubject'));
provide(pick(changes, 'renderChanges refreshTop'));
const preview = bindPreview({ S, fileURL, modelURL: blockModelURL, effective: () => hooks.effective(), empty: $('empty3d') });
provide({ Viewer, update3D: preview.update3D });
provide(pick(edits, 'undo redo setEdit reapply removeEdit resetAll pushHist toggleCopy setAllCopies toggleStone ' +
  'effective stoneTargetFor usesUV batchApply wireDrop browsePng pasteInto fromUsername setEditsAsOne'));
provide(pick(saving, 'saveMenu savePng'));
provide(pick(exporting, 'exportMenu exportModels'));
provide(pick(renaming, 'renameFlow'));
provide(pick(mapper, 'renderMapper drawParts'));
provide(pick(recolour, 'renderRecolour toggleRecolour'));
provide(pick(paint, 'renderPaint togglePaint'));
provide(pick(resourcePacks, 'packSaveChoice savePack applyPack'));

function wireViewer() {
  if (hooks.Viewer) {
    try {
      S.viewer = new hooks.Viewer($('stage'), $('lbls'));
    } catch (e) {
      $('empty3d').textContent = '3D preview unavailable: ' + e.message;
    }
  }
  for (const b of $('viewMode').querySelectorAll('button')) {
    b.addEventListener('click', () => {
      sfx.tab();
      for (const o of $('viewMode').querySelectorAll('button')) o.classList.toggle('on', o === b);
      S.viewer?.setMode(b.dataset.mode);
    });
  }
  $('bSpin').addEventListener('click', () => {
    S.spin = !S.spin;
    $('bSpin').textContent = 'SPIN: ' + (S.spin ? 'ON' : 'OFF');
    S.viewer?.setSpin(S.spin);
    sfx.click();
  });
  $('bResetCam').addEventListener('click', () => {
    S.viewer?.fit();
    sfx.whoosh();
  });
  $('bGlow3d').addEventListener('click', () => {
    S.glowOff = !S.glowOff;
    $('bGlow3d').textContent = 'GLOW: ' + (S.glowOff ? 'OFF' : 'ON');
    sfx.click();
    hooks.update3D(true);
  });
  $('bTint3d').addEventListener('click', () => {
    S.untinted = !S.untinted;
    $('bTint3d').textContent = 'TINTS: ' + (S.untinted ? 'OFF' : 'ON');
    sfx.click();
    hooks.update3D(true);
  });
  $('bStone3d').addEventListener('click', () => {
    S.stone3d = !S.stone3d;
    $('bStone3d').textContent = S.stone3d ? 'NORMAL VERSION' : 'STONE VERSION';
    if (S.stone3d) sfx.stone();
    else sfx.click();
    hooks.update3D(true);
  });
}

function wireControls() {
  $('bOpen').addEventListener('click', () => openMenu($('bOpen')));
  $('bUndo').addEventListener('click', () => hooks.undo());
  $('bRedo').addEventListener('click', () => hooks.redo());
  $('bExport').addEventListener('click', () => hooks.exportMenu($('bExport')));
  $('bSave').addEventListener('click', () => hooks.saveMenu());
  $('bSelMode').addEventListener('click', () => {
    S.selectMode = !S.selectMode;
    if (!S.selectMode) S.picked = dict();
    showSelectMode();
    sfx.click();
    hooks.renderList();
  });
  $('search').addEventListener('input', () => {
    S.q = $('search').value;
    hooks.renderList();
  });
  $('volBtn').addEventListener('click', () => toggleMute());
  $('setBtn').addEventListener('click', () => settings());
  $('filePng').addEventListener('change', async (e) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    const path = pngAsker();
    if (!file || !path) return;
    try {
      hooks.setEdit(path, await readFile(file), file.name);
    } catch (err) {
      sfx.error();
      toast(err.message, 'err');
    }
  });
}

export async function boot() {
  const root = document.documentElement.style;
  root.setProperty('--checker', checkerCSS());
  root.setProperty('--bgtile', bgTile());
  root.setProperty('--grass-strip', grassStrip());
  drawLogo($('logoSmall'));
  drawLogo($('logoBig'));
  $('favicon').href = $('logoSmall').toDataURL('image/png');
  fillIcons();

  wireViewer();
  wireControls();
  wireInput();
  firstTab();

  // The engine started with a file sends its catalogue in the info reply:
  // read off the main thread, as an opening reply is.
  const asked = apiCatalog('/api/info', {}, 'catalog');
  asked.catch(() => {});
  // The page's one audio context is made now, once the welcome is painted:
  // the first one a browser makes may hold the page up for most of a second
  // while its audio output starts, which would otherwise happen at the
  // first sound, the click that opens a file. Sounds play once the user has
  // interacted with the page.
  await afterPaint();
  unlock();
  // While nothing waits: the fonts' first layout (see warmText).
  warmText().catch(() => {});
  try {
    const info = await asked;
    takeInfo(info);
    console.log('Pelterra page ready: engine ' + info.version);
    if (info.catalog) await loadCatalog(info.catalog);
    else if (params.get('open')) openPath(params.get('open'));
  } catch (e) {
    toast('Could not reach the Pelterra engine: ' + e.message, 'err', 10000);
  }

  // In the system browser the engine lives only while these arrive.
  if (params.get('browser')) setInterval(() => api('/api/ping').catch(() => {}), PING_MS);

  hooks.refreshTop();
  hooks.renderChanges();
}

export { saveCfg };

boot();
