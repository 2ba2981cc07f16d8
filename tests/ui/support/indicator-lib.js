// Loads the indicator library files into this test's own realm (so its lists and typed arrays
// compare with the test's own under deepStrictEqual), against a fresh stand-in global.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('./load-scripts');

const CORE = 'js/indicators/classic-core.js';

// files: library scripts after the core, e.g. ['js/indicators/classic-levels.js']. Returns the
// ZOLT.indicators.classic object of a global that holds nothing else.
function loadClassic(files = []) {
  const root = {};
  for (const file of [CORE, ...files]) {
    const full = path.join(UI_ROOT, file);
    const run = vm.runInThisContext(`(function (self, globalThis) {${fs.readFileSync(full, 'utf8')}\n})`, { filename: full });
    run(root, root);
  }
  return root.ZOLT.indicators.classic;
}

module.exports = { loadClassic };
