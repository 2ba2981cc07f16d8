// Calendar flags: the thirteen currencies with a drawing and the grey globe for every other code.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

const globals = createWindow();
const { newsFlags: F } = loadScripts(['js/market/news-flags.js'], globals);
const doc = globals.document;

test('the thirteen currencies have flags; other codes show the globe labelled 其它', () => {
  assert.deepEqual([...F.codes].sort(), ['AUD', 'CAD', 'CHF', 'CNY', 'EUR', 'GBP', 'HKD', 'INR', 'JPY', 'KRW', 'NZD', 'SGD', 'USD']);
  const rows = [['USD', 'USD'], [' jpy ', 'JPY'], ['XAU', '其它'], ['', '其它'], [undefined, '其它'], ['<b>', '其它']];
  for (const [code, label] of rows) assert.equal(F.flag(doc, code).getAttribute('aria-label'), label, String(code));
});

