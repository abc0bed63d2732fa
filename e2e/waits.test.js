// The browser tests' waits end at their deadlines: a condition that never
// comes true, or a check that never answers, fails with its message instead
// of holding the run. No engine or browser: the page is a stand-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitInPage, waitUntil } from './helpers.js';

const pageAnswering = (answer) => ({ evaluate: () => answer() });

// Each case: the page's answer to every check, and how the wait ends. The
// test's own deadline (far beyond the waits') fails a wait that never ends.
const cases = [
  ['never true', () => Promise.resolve(false), /never happened: the marker/],
  ['never answers', () => new Promise(() => {}), /never happened: the marker/],
  ['a check that throws', () => Promise.reject(new Error('page closed')), /page closed/],
];

for (const [name, answer, fails] of cases) {
  test(`a wait in the page whose check is ${name} fails`, { timeout: 10000 }, async () => {
    await assert.rejects(waitInPage(pageAnswering(answer), () => true, null, 'the marker', { ms: 200, every: 20 }), fails);
  });
}

test('a wait gives the first truthy answer', { timeout: 10000 }, async () => {
  let asked = 0;
  const value = await waitUntil(() => (++asked < 3 ? 0 : { asked }), 'three asks', { ms: 5000, every: 1 });
  assert.deepEqual(value, { asked: 3 });
});

test('the message may be made at the deadline, from the last state seen', { timeout: 10000 }, async () => {
  let last = null;
  await assert.rejects(waitUntil(() => { last = 'seen'; return false; }, () => `the state, last ${last}`, { ms: 100, every: 10 }),
    /never happened: the state, last seen/);
});
