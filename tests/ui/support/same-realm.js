// Loads ui scripts (after the module registry) into this test's own realm against a bare global,
// so their lists compare with the test's own under deepStrictEqual. Returns that global's ZOLT.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('./load-scripts');

function loadSameRealm(files, root = { console }) {
  for (const file of ['js/module-registry.js', ...files]) {
    const full = path.join(UI_ROOT, file);
    const run = vm.runInThisContext(`(function (self, globalThis) {${fs.readFileSync(full, 'utf8')}\n})`, { filename: full });
    run(root, root);
  }
  return root.ZOLT;
}

module.exports = { loadSameRealm };
