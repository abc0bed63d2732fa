// ESLint's recommended rules for the page, its unit tests, the browser tests
// and the benchmarks (./dev lint).
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['build/', 'build-*/', 'dist/', 'node_modules/', 'e2e/screenshots/', 'e2e/out/'] },
  js.configs.recommended,
  {
    languageOptions: { ecmaVersion: 2024, sourceType: 'module' },
    linterOptions: { reportUnusedDisableDirectives: 'error' },
  },
  // The studio page runs in the browser; its worker in a worker.
  { files: ['web/**/*.js'], ignores: ['web/test/**', 'web/catalogworker.js'], languageOptions: { globals: globals.browser } },
  { files: ['web/catalogworker.js'], languageOptions: { globals: globals.worker } },
  // Unit tests run the page's pure modules in Node.
  { files: ['web/test/**/*.js'], languageOptions: { globals: globals.node } },
  // Browser tests and benchmarks run in Node and hand functions to the page,
  // which run there with the page's globals.
  { files: ['e2e/**/*.js', 'bench/**/*.js'], languageOptions: { globals: { ...globals.node, ...globals.browser } } },
];
