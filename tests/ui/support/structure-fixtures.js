// Loader and small bar fixtures for the market-structure engine tests.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('./load-scripts');

const ENGINES = {
  smc: 'js/indicators/smc-engine.js',
  ict: 'js/indicators/ict-engine.js',
  supplyDemand: 'js/indicators/supply-demand.js',
};

// Runs the named engine files (keys of ENGINES) against a bare global of their own, in this
// test's realm, and returns that global's ZOLT.indicators.
function loadEngines(names) {
  const root = {};
  for (const name of names) {
    const full = path.join(UI_ROOT, ENGINES[name]);
    const run = vm.runInThisContext(`(function (self, globalThis) {${fs.readFileSync(full, 'utf8')}\n})`, { filename: full });
    run(root, root);
  }
  return root.ZOLT.indicators;
}

// Bars from [open, high, low, close] rows, one step apart.
function rows(list, { time = 1700000000, step = 300 } = {}) {
  return list.map(([open, high, low, close], i) => ({ time: time + i * step, open, high, low, close }));
}

// n quiet bars around a price (range 2 * half, open = close): a prefix that gives an ATR of about
// 2 * half and no pivots of its own.
function quiet(n, price, half, { time = 1700000000, step = 300 } = {}) {
  return Array.from({ length: n }, (_, i) => ({ time: time + i * step, open: price, high: price + half, low: price - half, close: price }));
}

// Unix seconds of a server wall-clock time written "YYYY-MM-DD HH:MM" (read as UTC, as the bridge
// sends bar times).
function at(text) {
  return Date.parse(text.replace(' ', 'T') + ':00Z') / 1000;
}

module.exports = { loadEngines, rows, quiet, at };
