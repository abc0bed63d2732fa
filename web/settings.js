// The settings dialog and what it sets: sound volume and mute, the switches,
// the mods folder, and the settings' trips to the engine.
import { S, volumeText, muteTitle } from './state.js';
import { sfx, setVolume } from './sound.js';
import { $, h, modal, toast } from './ui.js';
import { api } from './api.js';

export function applyVolume() {
  setVolume(S.cfg.volume, S.cfg.muted);
  $('volTxt').textContent = volumeText(S.cfg);
  // The button mutes and unmutes (the settings hold the volume): its title
  // says which it does now.
  const vol = $('volBtn');
  vol.title = muteTitle(S.cfg);
  vol.setAttribute('aria-pressed', String(!!S.cfg.muted));
}

// Saves go out one after another, each with the settings as they are when
// it is sent: two requests in flight could reach the engine in either order.
let cfgSaves = 0;
let cfgQueue = Promise.resolve();

export function saveCfg() {
  applyVolume();
  const mine = ++cfgSaves;
  const run = cfgQueue.then(async () => {
    if (mine !== cfgSaves) return; // a later save sends the newer settings
    try {
      const body = JSON.stringify(S.cfg);
      const sent = JSON.parse(body);
      const stored = await api('/api/config', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
      });
      // The engine's word counts only for settings nobody changed while the
      // reply was on its way (a slider moved meanwhile must stay moved).
      if (mine === cfgSaves && stored && typeof stored === 'object') {
        for (const [k, v] of Object.entries(stored)) {
          if (JSON.stringify(S.cfg[k]) === JSON.stringify(sent[k])) S.cfg[k] = v;
        }
      }
    } catch {
      // The page's own settings stay in force.
    }
  });
  cfgQueue = run;
  return run;
}

function switchRow(label, explain, key) {
  const sw = h('button', { class: ['switch', S.cfg[key] && 'on'], type: 'button', role: 'switch', 'aria-checked': String(!!S.cfg[key]), 'data-key': key });
  sw.addEventListener('click', () => {
    S.cfg[key] = !S.cfg[key];
    sw.classList.toggle('on', S.cfg[key]);
    sw.setAttribute('aria-checked', String(S.cfg[key]));
    sfx.click();
    saveCfg();
  });
  return setRow(label, explain, sw);
}

function setRow(label, explain, control) {
  return h('div', { class: 'setrow' }, h('div', { class: 'sl' }, h('b', null, label), h('small', null, explain)), control);
}

const NO_MODS_FOLDER = 'not chosen yet (asked on first install)';

export function settings() {
  sfx.click();
  const slider = h('input', { type: 'range', min: '0', max: '100', step: '1', value: String(Math.round(S.cfg.volume * 100)), 'aria-label': 'Sound volume' });
  slider.addEventListener('input', () => {
    S.cfg.volume = Number(slider.value) / 100;
    S.cfg.muted = false;
    muteSwitch.classList.remove('on');
    applyVolume();
  });
  slider.addEventListener('change', () => {
    saveCfg();
    sfx.orb();
  });
  const muteRow = switchRow('Mute all sounds', 'Silence Pelterra completely', 'muted');
  const muteSwitch = muteRow.querySelector('.switch');
  const folderText = h('small', null, S.cfg.modsFolder || NO_MODS_FOLDER);
  // The engine may have stored a folder the page was not told of (one asked
  // for by a resource pack's save, say): the panel shows what is stored.
  const shown = S.cfg.modsFolder;
  api('/api/config').then((stored) => {
    if (typeof stored?.modsFolder !== 'string' || !stored.modsFolder || S.cfg.modsFolder !== shown) return;
    S.cfg.modsFolder = stored.modsFolder;
    folderText.textContent = stored.modsFolder;
  }, () => {});
  const choose = S.native ? h('button', {
    class: 'btn small dark', type: 'button',
    onclick: async () => {
      sfx.click();
      try {
        const r = await api('/api/pickmods');
        if (r && r.cancelled) return;
        S.cfg.modsFolder = r.modsFolder;
        folderText.textContent = r.modsFolder || NO_MODS_FOLDER;
        sfx.orb();
      } catch (e) {
        toast(e.message, 'err');
      }
    },
  }, 'Choose…') : null;
  const body = h('div', null,
    setRow('Sound volume', 'Clicks, pops and level-up chimes', slider),
    muteRow,
    switchRow('Auto-create petrified versions', 'When a character has a stone twin, make its stone skin from your new skin', 'autoStone'),
    switchRow('Update linked copies', 'Also replace identical copies of a skin used in scenes', 'applyLinked'),
    h('div', { class: 'setrow' }, h('div', { class: 'sl' }, h('b', null, 'Mods folder'), folderText), choose));
  return modal('SETTINGS', body, [{ label: 'Done' }]);
}

export function toggleMute() {
  S.cfg.muted = !S.cfg.muted;
  saveCfg();
  if (!S.cfg.muted) sfx.orb();
}
