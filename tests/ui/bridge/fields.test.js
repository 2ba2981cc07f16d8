// Reading bridge rows: the first present spelling wins, numbers may come as text.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { fields } = loadScripts(['js/module-registry.js', 'js/bridge/fields.js']);

test('pick takes the first present spelling; null counts as absent', () => {
  assert.equal(fields.pick({ Balance: 5, balance: null }, ['balance', 'Balance']), 5);
  assert.equal(fields.pick({}, ['a', 'b'], 'none'), 'none');
  assert.equal(fields.pick(null, ['a'], 1), 1);
});

test('numbers from JSON numbers and numeric text, else the fallback', () => {
  const rows = [[3, 3], ['2.5', 2.5], [' 7 ', 7], ['', 0], ['abc', 0], [NaN, 0], [Infinity, 0], [null, 0], [true, 0]];
  for (const [input, want] of rows) assert.equal(fields.num(input), want, String(input));
  assert.equal(fields.pickNum({ free_margin: '12' }, ['freeMargin', 'free_margin']), 12);
  assert.equal(fields.pickText({ login: 5001001 }, ['login']), '5001001');
});
