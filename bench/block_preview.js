// A block model's first frame in the studio's 3D preview, in Chromium through
// the real engine, on a real mod (Farmer's Delight from the corpus, zipped
// as a jar): from selecting a block (what a click on its row does) to the
// first frame drawn with every picture of the model in (the viewer's
// "preview-drawn" mark), for the first block after opening and for each of
// the next blocks in the list. Figures, not pass/fail; target: within 100 ms.
//
//   node bench/block_preview.js JAR [COUNT]
import { existsSync } from 'node:fs';
import { resolve } from 'node:path';
import { startEngine, launchBrowser } from '../e2e/engine.js';
import { openStudio, openIn, inPage } from '../e2e/helpers.js';

const JAR = resolve(process.argv[2] || '');
const COUNT = Number(process.argv[3] || 30);
if (!process.argv[2] || !existsSync(JAR)) {
  console.error('usage: node bench/block_preview.js JAR [COUNT]');
  process.exit(2);
}

const engine = await startEngine();
const browser = await launchBrowser();
try {
  const page = await openStudio(browser, engine);
  await openIn(page, JAR);
  const ids = await inPage(page, (m, count) => m.state.S.cat.models.filter((x) => x.format === 'block').slice(0, count).map((x) => x.id), COUNT);
  const times = [];
  for (const id of ids) {
    const ms = await inPage(page, async (m, id) => {
      performance.clearMarks('preview-drawn');
      performance.clearResourceTimings();
      const t0 = performance.now();
      m.hooks.select('m:' + id);
      const deadline = t0 + 10000;
      for (;;) {
        const mark = performance.getEntriesByName('preview-drawn').find((e) => e.detail?.since >= t0);
        if (mark) {
          const res = performance.getEntriesByType('resource').filter((e) => e.startTime >= t0 && e.name.includes('/api/'));
          const model = res.find((e) => e.name.includes('/api/blockmodel'));
          const files = res.filter((e) => e.name.includes('/api/file'));
          return {
            ms: mark.startTime - t0,
            model: model ? [model.startTime - t0, model.responseEnd - t0] : null,
            files: files.length ? [Math.min(...files.map((e) => e.startTime)) - t0, Math.max(...files.map((e) => e.responseEnd)) - t0] : null,
          };
        }
        if (performance.now() > deadline) return null;
        await new Promise((ok) => requestAnimationFrame(ok));
      }
    }, id);
    times.push(ms?.ms ?? null);
    if (process.env.PELTERRA_BENCH_VERBOSE) console.log(id, JSON.stringify(ms));
  }
  const drawn = times.filter((t) => t !== null);
  const sorted = [...drawn].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const fmt = (t) => (t === null || t === undefined ? 'never' : `${t.toFixed(0)} ms`);
  console.log(`== block_preview: ${JAR.split('/').pop()} (${ids.length} blocks, one after another)`);
  console.log(`  first block after opening, selection -> first whole frame: ${fmt(times[0])}`);
  console.log(`  each block, median: ${fmt(at(0.5))}, 90th percentile: ${fmt(at(0.9))}, slowest: ${fmt(sorted.at(-1))} (target <= 100 ms)`);
  console.log(`  over 100 ms: ${drawn.filter((t) => t > 100).length} of ${ids.length}; never drawn in 10 s: ${times.length - drawn.length}`);
  if (page.errors?.length) console.log(`  page errors: ${page.errors.join(' | ')}`);
} finally {
  await browser.close();
  await engine.stop();
}
