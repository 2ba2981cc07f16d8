// How the chart writes prices: axis digits and minimum move, board digits, pips, the headline
// change and the volume colours of a style.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const P = loadScripts(['js/chart/price-format.js']).chartPrice;
const plain = (v) => JSON.parse(JSON.stringify(v));

test('axis format: the broker\'s digits, else by name and price; clamped to 0..8', () => {
  const rows = [
    ['EURUSD', 1.08, 5, 5, 0.00001], ['USDJPY', 150, null, 3, 0.001], ['XAUUSD', 2650, null, 2, 0.01],
    ['BTCUSD', 60000, null, 2, 0.01], ['EURUSD', 1.08, null, 5, 0.00001], ['ABC', 50, null, 3, 0.001],
    ['ABC', 5000, null, 2, 0.01], ['ABC', 5, 12, 8, 1e-8], ['ABC', 5, 0, 0, 1],
  ];
  for (const [sym, price, digits, precision, minMove] of rows) {
    assert.deepEqual(plain(P.axisFormat(sym, price, digits)), { type: 'price', precision, minMove }, `${sym} ${price} ${digits}`);
  }
});

test('board digits, pips and the headline change', () => {
  assert.equal(P.boardDigits('USDJPY', 150), 3);
  assert.equal(P.boardDigits('GOLD', 2650), 2);
  assert.equal(P.boardDigits('US500', 5000), 2);
  assert.equal(P.boardDigits('EURUSD', 1.08), 5);
  assert.equal(P.boardDigits('EURUSD', 1.08, 4), 4);
  assert.deepEqual([P.pipSize('XAUUSD'), P.pipSize('USDJPY'), P.pipSize('EURUSD'), P.pipSize('EURUSD', 0.001)], [0.01, 0.01, 0.0001, 0.001]);
  assert.equal(P.headlineChange(2651.25, 2650, 2), '+1.25 (+0.05%)');
  assert.equal(P.headlineChange(2648, 2650, 2), '-2.00 (-0.08%)');
  assert.equal(P.headlineChange(2650, 0, 2), '+0.00 (+0.00%)', 'no previous close');
});

test('volume colours: a six-digit hex at alpha 0.45, anything else falls back', () => {
  assert.deepEqual(plain(P.volumeColors({ up: '#00ff80', down: 'red' })), { up: 'rgba(0,255,128,0.45)', down: 'rgba(239,83,80,0.45)' });
  assert.deepEqual(plain(P.volumeColors({ up: 'teal' })), { up: 'rgba(38,166,154,0.45)', down: 'rgba(239,83,80,0.45)' });
});
