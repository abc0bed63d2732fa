// A small catalogue for the rules tests of the list and the subject view: a
// humanoid with two slots, a creature, a stone twin, a scene and two loose
// textures, one of them a copy of the hero's skin.
import { buildSubjects } from '../state.js';

const tex = (path, extra = {}) => ({
  path, name: path.split('/').pop(), folder: path.split('/').slice(3, -1).join('/'), w: 64, h: 64, bytes: 2048,
  models: null, copies: null, kind: 'texture', ...extra,
});

export function sample() {
  const hero = 'assets/demo/textures/entity/hero/hero.png';
  const cape = 'assets/demo/textures/entity/hero/hero_cape.png';
  const wolf = 'assets/demo/textures/entity/wolf.png';
  const stone = 'assets/demo/textures/entity/hero/hero_stone.png';
  const scene = 'assets/demo/textures/entity/scene/s01_gate.png';
  const looseCopy = 'assets/demo/textures/gui/hero_copy.png';
  const icon = 'assets/demo/textures/item/ruby.png';
  const textures = {
    [hero]: tex(hero, { models: ['hero'], copies: [looseCopy], kind: 'skin' }),
    [cape]: tex(cape, { models: ['hero'], w: 64, h: 32 }),
    [wolf]: tex(wolf, { models: ['wolf'] }),
    [stone]: tex(stone, { models: ['hero_stone'] }),
    [scene]: tex(scene, { models: ['s01_gate'], w: 256, h: 128 }),
    [looseCopy]: tex(looseCopy, { copies: [hero], codeRefs: ['HeroRenderer'] }),
    [icon]: tex(icon, { w: 16, h: 16, jsonRefs: ['assets/demo/models/item/ruby.json'], kind: 'item' }),
  };
  const models = [
    { id: 'hero', path: 'assets/demo/models/hero.qon', display: 'Hero', category: 'character', format: 'qon', humanoid: true,
      stoneId: 'hero_stone', folder: 'packs/heroes',
      slots: [{ index: 0, texture: hero, bones: ['head', 'body', 'left_arm'], quads: 30 }, { index: 1, texture: cape, bones: ['cape'], quads: 2 }] },
    { id: 'hero_stone', path: 'assets/demo/models/hero_stone.qon', display: 'Hero (Petrified)', category: 'character', format: 'qon',
      humanoid: true, stoneOf: 'hero', slots: [{ index: 0, texture: stone, bones: ['head'], quads: 6 }] },
    { id: 'wolf', path: 'assets/demo/geo/wolf.geo.json', display: 'Wolf', category: 'creature', format: 'geo', humanoid: false,
      slots: [{ index: 0, texture: wolf, bones: ['body'], quads: 12 }] },
    // Every slot has 0 faces: no subject.
    { id: 'ghost', path: 'assets/demo/models/ghost.qon', display: 'Ghost', category: 'creature', format: 'qon',
      slots: [{ index: 0, texture: wolf, bones: [], quads: 0 }] },
    { id: 's01_gate', path: 'assets/demo/models/s01_gate.qon', display: 'Scene 01 · Gate', category: 'scene', format: 'qon',
      slots: [{ index: 0, texture: scene, bones: ['actor_head', 'actor_leg', 'door'], quads: 40 }] },
  ];
  const cat = { fileName: 'demo.jar', kind: '', textures, models };
  const byId = Object.fromEntries(models.map((m) => [m.id, m]));
  return { cat, textures, models: byId, subjects: buildSubjects(cat), paths: { hero, cape, wolf, stone, scene, looseCopy, icon } };
}
