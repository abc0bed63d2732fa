// The 3D preview: the old and the new look of a model side by side (or one of
// them alone), slowly turning over a grid. The renderer, its canvas, camera,
// controls and lights are made once and kept for the page's lifetime; a shown
// model's geometries, materials and textures are disposed of when replaced.
// The Paint panel paints on the new side's model through it: it tells which
// face and texture point lie under the pointer, and lends the left button.

import * as THREE from './three.module.js';
import { OrbitControls } from './OrbitControls.js';
import {
  qonMeshData, facingViewer, playerMeshData, flatMeshData, boundsOf, layoutOf, fitView, copyPlacement, DEFAULT_BOUNDS,
} from './meshdata.js';
import { loadImg } from './imgtools.js';
import { frameOffset } from './blockmodel.js';
import { uvBounds, mirrorX } from './paintrules.js';

export const MODES = Object.freeze(['old', 'both', 'new']);
const FOV = 35;
const FADED_OPACITY = 0.18;
const LABEL_SHIFT_PX = 22;
// The turning preview is drawn at about 30 frames a second: smooth enough,
// and half the drawing (done in software on many machines) of every frame.
const FRAME_MS = 30;
// How fast the spin turns the copies: one turn in about 37 seconds.
const SPIN_RAD_PER_S = ((2 * Math.PI) / 60) * 1.6;

function toGeometry(mesh) {
  const g = new THREE.BufferGeometry();
  g.setAttribute('position', new THREE.BufferAttribute(mesh.position, 3));
  g.setAttribute('normal', new THREE.BufferAttribute(mesh.normal, 3));
  g.setAttribute('uv', new THREE.BufferAttribute(mesh.uv, 2));
  if (mesh.color) g.setAttribute('color', new THREE.BufferAttribute(mesh.color, 3));
  g.setIndex(new THREE.BufferAttribute(mesh.index, 1));
  g.computeBoundingBox();
  g.computeBoundingSphere();
  return g;
}

/**
 * One geometry per texture slot of a quad-model document, in slot order,
 * turned to face the camera as the player figure does. opts: { tint } for
 * block models (qonMeshData).
 */
export function qonGeometries(doc, opts = {}) {
  return qonMeshData(doc, opts).map(facingViewer).map(toGeometry);
}

/** The standard player figure for a skin of this size. */
export function playerGeometry(width, height, slim) {
  return toGeometry(playerMeshData(width, height, slim));
}

/** The upright plane for a texture no model uses. */
export function flatGeometry(width, height) {
  return toGeometry(flatMeshData(width, height));
}

/** The geometries a preview scene asks for, one per texture slot. */
export function sceneGeometries(scene) {
  switch (scene?.type) {
    case 'qon': return qonGeometries(scene.doc, { tint: scene.tint });
    case 'player': return [playerGeometry(scene.width, scene.height, Boolean(scene.slim))];
    case 'flat': return [flatGeometry(scene.width, scene.height)];
    default: return [];
  }
}

// Pixel-art settings: nearest texels at any size, no mipmaps, repeated past
// the edge (some models use UVs outside 0..1), v running down as in the quad
// records, sRGB colours.
function pixelTexture(tex) {
  tex.magFilter = THREE.NearestFilter;
  tex.minFilter = THREE.NearestFilter;
  tex.generateMipmaps = false;
  tex.wrapS = THREE.RepeatWrapping;
  tex.wrapT = THREE.RepeatWrapping;
  tex.flipY = false;
  tex.colorSpace = THREE.SRGBColorSpace;
  tex.needsUpdate = true;
  return tex;
}

// A texture let go, with its decoded picture.
function release(tex) {
  tex.dispose();
  tex.image?.close?.();
}

export function makeTexture(image) {
  return pixelTexture(new THREE.Texture(image));
}

// The bytes of a picture. Loads of one address at the same time share one
// request: the old and the new side of a model ask for the same pictures at
// once, and the browser would hold the second request until the first had
// filled its cache.
const loading = new Map();
function pictureBytes(src) {
  let bytes = loading.get(src);
  if (!bytes) {
    bytes = fetch(src)
      .then((res) => {
        if (!res.ok) throw new Error(res.statusText || `HTTP ${res.status}`);
        return res.blob();
      })
      .finally(() => loading.delete(src));
    loading.set(src, bytes);
  }
  return bytes;
}

// A texture's picture, decoded off the main thread where the browser can:
// an image element would be decoded during its upload, holding up the page.
// Neither premultiplied nor colour-converted, as the upload of an image
// element leaves it for these settings.
async function loadPicture(src) {
  if (typeof createImageBitmap !== 'function') return loadImg(src);
  const blob = await pictureBytes(src);
  const bitmap = await createImageBitmap(blob, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  if (!bitmap.width || !bitmap.height) throw new Error('not an image');
  return bitmap;
}

// The renderer, drawing into the stage's canvas through an offscreen canvas
// where the browser has them: its frames then reach the screen on their own.
// Drawn straight into the canvas, each frame is handed over with the page's
// own, and where the drawing is done in software the page waits for it every
// time (40–60 ms for a model's first frame). Returns the renderer and the
// canvas element that shows its frames and takes the pointer.
function makeRenderer() {
  const options = { antialias: true, alpha: true };
  const canvas = document.createElement('canvas');
  if (typeof canvas.transferControlToOffscreen === 'function') {
    try {
      return { renderer: new THREE.WebGLRenderer({ ...options, canvas: canvas.transferControlToOffscreen() }), canvas };
    } catch {
      // No WebGL on an offscreen canvas here: a canvas of the page's own below.
    }
  }
  const renderer = new THREE.WebGLRenderer(options);
  return { renderer, canvas: renderer.domElement };
}

export class Viewer {
  /**
   * stage: the element the canvas fills; labels: the element whose first two
   * children are the "OLD" and "NEW" labels (made when missing).
   */
  constructor(stage, labels) {
    this.stage = stage;
    this.mode = 'both';
    this.bob = 1;
    this.bounds = null;
    this.gap = 0;
    this.offset = [0, 0, 0];
    // The spin turns each copy about its own upright axis, by `turn` radians
    // so far; the camera stays where the user put it.
    this.spin = true;
    this.turn = 0;
    this.highlighted = null;
    this.geometries = [];
    this.groups = { old: null, new: null };
    this.grid = null;
    // A scene whose shaders are still being compiled is not drawn yet: the
    // first draw would wait for the compiler, holding up the whole page.
    this.compiling = 0;
    this.shows = 0;
    // Frames are skipped while the page asks (hold, pause): every frame is
    // drawn in software on many machines, and a page at work (a list being
    // scrolled, a file being taken in) wants the time. Nothing changes once
    // frames resume; the turn goes on from where it stopped.
    this.heldUntil = 0;
    this.paused = false;
    // The stage's size, kept by the resize observer: reading it every frame
    // would force a layout of whatever the page has just changed.
    this.hidden = false;
    // An empty scene is drawn once, not at every frame.
    this.blankDrawn = false;

    const { renderer, canvas } = makeRenderer();
    renderer.setClearColor(0x000000, 0);
    renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
    renderer.outputColorSpace = THREE.SRGBColorSpace;
    canvas.style.cssText = 'position:absolute;inset:0;width:100%;height:100%;display:block';
    if (getComputedStyle(stage).position === 'static') stage.style.position = 'relative';
    stage.insertBefore(canvas, stage.firstChild);
    this.renderer = renderer;

    this.scene = new THREE.Scene();
    this.camera = new THREE.PerspectiveCamera(FOV, 1, 0.1, 5000);

    // Painting on the model (the Paint panel): its pointer handlers come
    // before the orbit controls' own, so a press that paints can take the
    // left button from the orbit first.
    this.canvas = canvas;
    this.painter = null;
    this.stroking = null;
    this.raycaster = new THREE.Raycaster();
    canvas.addEventListener('pointerdown', (e) => this.paintDown(e));
    canvas.addEventListener('pointermove', (e) => this.paintMove(e));
    canvas.addEventListener('pointerup', (e) => this.paintUp(e));
    canvas.addEventListener('pointercancel', (e) => this.paintUp(e));

    const controls = new OrbitControls(this.camera, canvas);
    controls.enableDamping = true;
    controls.dampingFactor = 0.12;
    controls.autoRotate = false;
    this.controls = controls;

    this.scene.add(new THREE.AmbientLight(0xffffff, 1.55));
    const warm = new THREE.DirectionalLight(0xfff4e0, 1.35);
    warm.position.set(0.6, 1, 0.8);
    const cool = new THREE.DirectionalLight(0xb8d8ff, 0.5);
    cool.position.set(-0.8, 0.4, -0.6);
    this.scene.add(warm, cool);

    this.root = new THREE.Group();
    this.scene.add(this.root);

    // Shown while a texture's image is on its way, and for slots without one:
    // fully transparent, so the alpha test draws nothing.
    this.blank = pixelTexture(new THREE.DataTexture(new Uint8Array(4), 1, 1));

    this.labels = this.makeLabels(labels);
    this.updateLabels();

    this.warmUp();
    this.resize();
    new ResizeObserver(() => this.resize()).observe(stage);

    this.projected = new THREE.Vector3();
    renderer.setAnimationLoop((ms) => this.frame(ms));
  }

  makeLabels(box) {
    const out = [];
    ['OLD', 'NEW'].forEach((text, i) => {
      let el = box?.children[i];
      if (!el && box) {
        el = document.createElement('span');
        el.textContent = text;
        box.appendChild(el);
      }
      if (el && getComputedStyle(el).position === 'static') el.style.position = 'absolute';
      out.push(el ?? null);
    });
    return out;
  }

  frame(ms) {
    // A hidden stage (collapsed column, display none) costs nothing.
    if (this.hidden) return;
    if (this.compiling || this.paused || ms < this.heldUntil) return;
    if (this.lastFrame !== undefined && ms - this.lastFrame < FRAME_MS) return;
    const showing = this.root.children.length > 0;
    if (!showing && this.blankDrawn) return;
    // The spin goes by time, not by frames drawn.
    const seconds = this.lastFrame === undefined ? null : Math.min(0.1, (ms - this.lastFrame) / 1000);
    this.lastFrame = ms;
    this.controls.update(seconds);
    // The model holds still under a stroke that paints it.
    if (this.spin && showing && seconds !== null && !this.stroking) {
      this.turn = (this.turn + SPIN_RAD_PER_S * seconds) % (2 * Math.PI);
      this.placeCopies();
    }
    this.root.position.y = showing ? Math.sin(1.7 * (ms / 1000)) * 0.15 * this.bob : 0;
    if (showing) this.playAnimations(ms);
    this.renderer.render(this.scene, this.camera);
    if (showing && this.waiting?.size === 0) {
      performance.mark('preview-drawn', { detail: { since: this.waitingSince } });
      this.waiting = null;
    }
    this.blankDrawn = !showing;
    this.placeLabels();
  }

  // Animated textures of a block model show the frame of the moment: each
  // slot's picture is shifted to it (its faces' UVs cover one frame).
  playAnimations(ms) {
    const textures = this.animated;
    if (!textures || !textures.some(Boolean)) return;
    for (const group of [this.groups.old, this.groups.new]) {
      group?.children.forEach((mesh, i) => {
        const at = frameOffset(textures[i], ms);
        const map = mesh.material.map;
        if (!at || !map || map === this.blank) return;
        map.offset.set(at.u, at.v);
      });
    }
  }

  /** Skips frames for the next `ms` milliseconds (the page is busy). */
  hold(ms) {
    this.heldUntil = Math.max(this.heldUntil, performance.now() + ms);
  }

  /** Skips frames until called again with false. */
  pause(on) {
    this.paused = Boolean(on);
  }

  placeLabels() {
    if (this.mode !== 'both' || !this.groups.old) return;
    [-this.gap, this.gap].forEach((x, i) => {
      const el = this.labels[i];
      if (!el) return;
      const p = this.projected.set(x, 0, 0).project(this.camera);
      const pct = ((p.x + 1) / 2) * 100;
      el.style.left = `calc(${pct.toFixed(3)}% - ${LABEL_SHIFT_PX}px)`;
    });
  }

  updateLabels() {
    const on = this.mode === 'both' && this.groups.old !== null;
    for (const el of this.labels) if (el) el.style.display = on ? '' : 'none';
  }

  resize() {
    this.hidden = this.stage.getClientRects().length === 0;
    this.blankDrawn = false;
    const w = Math.max(1, this.stage.clientWidth);
    const h = Math.max(1, this.stage.clientHeight);
    this.renderer.setSize(w, h, false);
    this.camera.aspect = w / h;
    this.camera.updateProjectionMatrix();
  }

  /**
   * Shows a preview scene: {type: "qon", doc}, {type: "player", width, height,
   * slim} or {type: "flat", width, height}. oldUrls and newUrls hold one image
   * URL (or null) per slot; a slot without a new URL shows its old one on the
   * new side too.
   */
  show(scene, oldUrls = [], newUrls = []) {
    this.clear();
    // The pictures this model waits for: the first frame drawn once they are
    // all in is marked ("preview-drawn"), so that the time from a click to a
    // model shown whole can be measured.
    this.waiting = new Set();
    this.waitingSince = performance.now();
    // Per slot, the texture record of an animated texture whose frames the
    // faces show one at a time (block models), else null.
    this.animated = Array.isArray(scene?.animated) ? scene.animated : null;
    this.geometries = sceneGeometries(scene);
    // A generated item's new picture has a plate of its own (its sides follow
    // that picture's pixels).
    this.newGeometries = scene?.newDoc ? sceneGeometries({ ...scene, doc: scene.newDoc }) : null;
    this.bounds = boundsFromGeometries(this.geometries);
    const { gap, offset, bob } = layoutOf(this.bounds);
    this.gap = gap;
    this.offset = offset;
    this.bob = bob;

    // Glow layers per slot: { old, new } addresses, or null.
    const glows = Array.isArray(scene?.glow) ? scene.glow : [];
    this.groups.old = this.makeGroup((i) => oldUrls[i] || null, (i) => glows[i]?.old || null);
    this.groups.new = this.makeGroup((i) => newUrls[i] || oldUrls[i] || null, (i) => glows[i]?.new || glows[i]?.old || null,
      this.newGeometries ?? this.geometries);
    this.root.add(this.groups.old, this.groups.new);

    const [w, , d] = [0, 1, 2].map((k) => this.bounds.max[k] - this.bounds.min[k]);
    const grid = this.makeGrid(Math.max(w, d) * 3.2 + 40);
    this.grid = grid;
    this.scene.add(grid);

    this.setMode(this.mode, true);
    this.compileFirst();
  }

  // Where the driver compiles shaders in parallel, frames wait for those of
  // what is shown (any warmUp() did not make) instead of stalling on them.
  compileFirst() {
    const show = ++this.shows;
    let compiled = null;
    try {
      if (this.renderer.extensions.has('KHR_parallel_shader_compile')) compiled = this.renderer.compileAsync(this.scene, this.camera);
    } catch {
      compiled = null;
    }
    if (!compiled) return;
    this.compiling = show;
    const done = () => {
      if (this.compiling === show) this.compiling = 0;
    };
    compiled.then(done, done);
  }

  // The material of a shown slot. A block model's geometry carries the
  // game's own light per face in its colours, so it is drawn unlit, with
  // see-through texels blended (glass, water, leaves' edges).
  slotMaterial(geometry) {
    if (geometry?.getAttribute?.('color')) {
      return new THREE.MeshBasicMaterial({
        map: this.blank,
        alphaTest: 0.02,
        side: THREE.DoubleSide,
        transparent: true,
        vertexColors: true,
      });
    }
    return new THREE.MeshLambertMaterial({
      map: this.blank,
      alphaTest: 0.08,
      side: THREE.DoubleSide,
      transparent: false,
    });
  }

  // The floor grid under what is shown, `size` units wide.
  makeGrid(size) {
    const grid = new THREE.GridHelper(size, 16, 0x5cb83a, 0x2f4d29);
    grid.material.transparent = true;
    grid.material.opacity = 0.35;
    grid.material.depthWrite = false;
    return grid;
  }

  // Draws a model's slot and the grid once now, while the page is idle,
  // behind the camera: the first draw compiles the shaders, which would
  // otherwise hold up the page just as it opens a file. The objects drawn
  // are kept, so what was compiled stays for every model shown later.
  //
  // A software renderer makes its drawing routines only for what it
  // actually fills, so they are drawn once more in view, into a small
  // multisampled picture of their own that is never shown: the first
  // model's first frame then takes the renderer about a third less time.
  warmUp() {
    const slot = new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), this.slotMaterial());
    const grid = this.makeGrid(1);
    const behind = new THREE.Group();
    behind.position.set(0, 0, 1000);
    slot.frustumCulled = false;
    grid.frustumCulled = false;
    behind.add(slot, grid);
    this.scene.add(behind);
    try {
      this.renderer.render(this.scene, this.camera);
      const eye = new THREE.PerspectiveCamera(50, 1, 0.1, 100);
      eye.position.set(0, 0, 1003);
      eye.lookAt(behind.position);
      const picture = new THREE.WebGLRenderTarget(8, 8, { samples: 4 });
      this.renderer.setRenderTarget(picture);
      try {
        this.renderer.render(this.scene, eye);
      } finally {
        this.renderer.setRenderTarget(null);
        picture.dispose();
      }
    } catch {
      // Compiled on first use instead.
    }
    this.scene.remove(behind);
    this.warm = behind;
  }

  makeGroup(urlOf, glowOf = () => null, geometries = this.geometries) {
    const group = new THREE.Group();
    geometries.forEach((geometry, i) => {
      const material = this.slotMaterial(geometry);
      material.userData = { src: null, token: 0, dead: false };
      const mesh = new THREE.Mesh(geometry, material);
      group.add(mesh);
      this.setTexture(material, urlOf(i));
      // A glow layer: drawn full-bright over the slot's faces, a child of the
      // slot's mesh so that the group's children stay one per slot.
      const glow = glowOf(i);
      if (glow) {
        const light = new THREE.MeshBasicMaterial({
          map: this.blank, transparent: true, depthWrite: false, side: THREE.DoubleSide,
          polygonOffset: true, polygonOffsetFactor: -1, polygonOffsetUnits: -1,
        });
        light.userData = { src: null, token: 0, dead: false, glow: true };
        mesh.add(new THREE.Mesh(geometry, light));
        this.setTexture(light, glow);
      }
    });
    return group;
  }

  // Loads src into the material; the previous picture stays until the new one
  // has arrived, and only the latest request for a material wins.
  setTexture(material, src) {
    const data = material.userData;
    data.src = src;
    const token = ++data.token;
    if (!src) {
      this.replaceMap(material, this.blank);
      return;
    }
    const waiting = this.waiting;
    waiting?.add(material);
    loadPicture(src).then(
      (img) => {
        waiting?.delete(material);
        if (data.dead || data.token !== token) return;
        this.replaceMap(material, makeTexture(img));
      },
      () => {
        waiting?.delete(material);
        if (data.dead || data.token !== token) return;
        this.replaceMap(material, this.blank);
      },
    );
  }

  replaceMap(material, tex) {
    const old = material.map;
    material.map = tex;
    if (old && old !== this.blank && old !== tex) release(old);
  }

  /** Swaps the picture of one slot on the new side only. */
  setNewTexture(slot, url, fallback) {
    const mesh = this.groups.new?.children[slot];
    if (!mesh) return;
    const src = url || fallback || null;
    if (mesh.material.userData.src === src) return;
    this.setTexture(mesh.material, src);
  }

  /**
   * Shows a raster ({ width, height, data } RGBA) on one slot of the new side
   * at once, without encoding or decoding a picture: a stroke being painted.
   * The slot's next setNewTexture replaces it.
   */
  setNewRaster(slot, raster) {
    const mesh = this.groups.new?.children[slot];
    if (!mesh) return;
    const material = mesh.material;
    const data = material.userData;
    // A picture still on its way must not land over the stroke.
    data.token++;
    data.src = null;
    const map = material.map;
    if (map?.isDataTexture && map.image.width === raster.width && map.image.height === raster.height) {
      map.image.data.set(raster.data);
      map.needsUpdate = true;
      return;
    }
    const tex = pixelTexture(new THREE.DataTexture(new Uint8Array(raster.data), raster.width, raster.height));
    // An animated texture keeps showing the frame of the moment.
    if (map) tex.offset.copy(map.offset);
    this.replaceMap(material, tex);
  }

  /**
   * Painting on the model: painter is { active() → bool, down(event) → bool,
   * move(event), up(event) } or null. While active() answers true, a press of
   * the left button over the model goes to the painter (down answers whether
   * a stroke began) instead of turning the view, and the right button turns
   * it instead of panning; the wheel still zooms.
   */
  setPainter(painter) {
    this.painter = painter || null;
    if (!this.painter) this.endStroke();
  }

  paintDown(e) {
    const painting = !!this.painter?.active();
    // Read by the controls' own handler, which runs next: while painting,
    // the right button turns the view and the left one is the brush's.
    const buttons = this.controls.mouseButtons;
    buttons.LEFT = painting ? -1 : THREE.MOUSE.ROTATE;
    buttons.RIGHT = painting ? THREE.MOUSE.ROTATE : THREE.MOUSE.PAN;
    if (!painting || e.button !== 0 || !this.painter.down(e)) return;
    this.stroking = { pointer: e.pointerId, painter: this.painter };
    this.canvas.setPointerCapture?.(e.pointerId);
  }

  paintMove(e) {
    if (this.stroking?.pointer === e.pointerId) this.stroking.painter.move(e);
  }

  paintUp(e) {
    if (this.stroking?.pointer === e.pointerId) this.endStroke(e);
  }

  endStroke(e) {
    const s = this.stroking;
    this.stroking = null;
    if (s) s.painter.up(e ?? null);
  }

  /**
   * What lies under a point of the page (client coordinates) on the new
   * side's model: { hits, mirrored }, each a list in order along the ray of
   * { slot, uv: [u, v], rect: the face's UV bounds, offset: the texture's
   * shift [u, v] }. mirrored (with `mirror`) follows the same ray mirrored
   * across the model's left/right middle (x = 0 of the model's own space),
   * so it meets the mirror image of the first hit.
   */
  hitsAt(clientX, clientY, { mirror = false } = {}) {
    const group = this.groups.new;
    const none = { hits: [], mirrored: [] };
    if (!group || !group.visible) return none;
    const box = this.canvas.getBoundingClientRect();
    if (!box.width || !box.height) return none;
    const ndc = new THREE.Vector2(((clientX - box.left) / box.width) * 2 - 1, -((clientY - box.top) / box.height) * 2 + 1);
    this.scene.updateMatrixWorld();
    const ray = this.raycaster;
    ray.setFromCamera(ndc, this.camera);
    const meshes = group.children;
    const hits = ray.intersectObjects(meshes, false).map((hit) => hitOf(hit, meshes));
    if (!mirror || !hits.length) return { hits, mirrored: [] };
    // The ray in the model's own space, mirrored, and back into the scene.
    const toModel = group.matrixWorld.clone().invert();
    const origin = ray.ray.origin.clone().applyMatrix4(toModel);
    const ahead = ray.ray.origin.clone().add(ray.ray.direction).applyMatrix4(toModel);
    origin.fromArray(mirrorX(origin.toArray()));
    ahead.fromArray(mirrorX(ahead.toArray()));
    origin.applyMatrix4(group.matrixWorld);
    ahead.applyMatrix4(group.matrixWorld);
    const mirrored = new THREE.Raycaster(origin, ahead.sub(origin).normalize(), ray.near, ray.far);
    return { hits, mirrored: mirrored.intersectObjects(meshes, false).map((hit) => hitOf(hit, meshes)) };
  }

  /** "old", "both" or "new"; refits the camera unless refit is false. */
  setMode(mode, refit) {
    if (!MODES.includes(mode)) return;
    this.mode = mode;
    const { old: o, new: n } = this.groups;
    if (o && n) {
      o.visible = mode !== 'new';
      n.visible = mode !== 'old';
      this.placeCopies();
    }
    this.updateLabels();
    if (refit !== false) this.fit();
  }

  /** Stands the copies where the mode and the spin's turn put them. */
  placeCopies() {
    const { old: o, new: n } = this.groups;
    if (!o || !n) return;
    const at = copyPlacement({ gap: this.gap, offset: this.offset }, this.mode, this.turn);
    o.position.set(...at.old.position);
    o.rotation.y = at.old.rotationY;
    n.position.set(...at.new.position);
    n.rotation.y = at.new.rotationY;
  }

  /** Places the camera to frame what is shown. */
  fit() {
    const bounds = this.bounds ?? DEFAULT_BOUNDS;
    const gap = this.bounds ? this.gap : layoutOf(bounds).gap;
    const v = fitView(bounds, gap, this.mode, this.camera.aspect, FOV);
    this.camera.position.set(...v.position);
    this.camera.near = v.near;
    this.camera.far = v.far;
    this.camera.updateProjectionMatrix();
    this.controls.target.set(...v.target);
    this.controls.update();
  }

  /** Fades every slot but the given one (null: none faded). */
  highlight(slot) {
    this.highlighted = slot ?? null;
    for (const group of [this.groups.old, this.groups.new]) {
      group?.children.forEach((mesh, i) => {
        const fade = this.highlighted !== null && i !== this.highlighted;
        const m = mesh.material;
        if ((m.opacity < 1) === fade) return;
        // Block models' materials blend always (see slotMaterial).
        m.transparent = fade || m.vertexColors;
        m.opacity = fade ? FADED_OPACITY : 1;
        m.depthWrite = !fade;
        m.needsUpdate = true;
      });
    }
  }

  setSpin(on) {
    this.spin = Boolean(on);
  }

  /** Removes and disposes of everything shown; the renderer stays. */
  clear() {
    this.compiling = 0;
    this.shows++;
    for (const key of ['old', 'new']) {
      const group = this.groups[key];
      if (!group) continue;
      this.root.remove(group);
      for (const mesh of group.children) {
        const m = mesh.material;
        m.userData.dead = true;
        if (m.map && m.map !== this.blank) release(m.map);
        m.dispose();
        for (const glow of mesh.children) {
          glow.material.userData.dead = true;
          if (glow.material.map && glow.material.map !== this.blank) release(glow.material.map);
          glow.material.dispose();
        }
      }
      this.groups[key] = null;
    }
    for (const g of this.geometries) g.dispose();
    for (const g of this.newGeometries ?? []) g.dispose();
    this.geometries = [];
    this.newGeometries = null;
    if (this.grid) {
      this.scene.remove(this.grid);
      this.grid.geometry.dispose();
      this.grid.material.dispose();
      this.grid = null;
    }
    this.bounds = null;
    this.highlighted = null;
    this.root.position.y = 0;
    this.updateLabels();
  }
}

// A ray's hit on a slot's mesh, as hitsAt reports it.
function hitOf(hit, meshes) {
  const uv = hit.object.geometry.getAttribute('uv');
  const corners = hit.face ? [hit.face.a, hit.face.b, hit.face.c].map((i) => [uv.getX(i), uv.getY(i)]) : [];
  const map = hit.object.material.map;
  return {
    slot: meshes.indexOf(hit.object),
    uv: hit.uv ? [hit.uv.x, hit.uv.y] : [0, 0],
    rect: corners.length ? uvBounds(corners) : null,
    offset: map ? [map.offset.x, map.offset.y] : [0, 0],
  };
}

function boundsFromGeometries(geometries) {
  const box = new THREE.Box3();
  for (const g of geometries) {
    if (g.boundingBox && !g.boundingBox.isEmpty()) box.union(g.boundingBox);
  }
  if (box.isEmpty()) return boundsOf([]);
  return { min: box.min.toArray(), max: box.max.toArray() };
}
