// The symbol analysis view starts hidden: nothing is drawn into it at start-up, and its cards are
// drawn each time the rail opens it (and for the symbol picked there).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

function setup() {
  const globals = createWindow();
  const doc = globals.document;
  doc.body.append(el(doc, 'section', { id: 'analysisArea', hidden: true },
    el(doc, 'span', { id: 'analysisSymName' }), el(doc, 'div', { id: 'analysisContent' })));
  const views = new Map();
  globals.ZOLT = {
    rail: { registerView: (view) => { views.set(view.id, view); return () => {}; } },
    chart: { getSymbol: () => 'XAUUSD', getLastPrice: () => 2315.4 },
    mt: { isConnected: () => false },
  };
  const win = loadWindow(['js/market/analysis-logic.js', 'js/market/analysis-panel.js'], globals);
  return { win, doc, views };
}

test('nothing is drawn into the hidden view at start-up; opening it draws the cards, each time', () => {
  const { doc, views } = setup();
  const content = doc.getElementById('analysisContent');
  assert.equal(content.childElementCount, 0, 'the hidden view stays empty at start-up');
  assert.equal(typeof views.get('analysis')?.open, 'function', 'the rail opens it');

  views.get('analysis').open();
  assert.ok(content.querySelector('.ana-advice-section .ana-grid').childElementCount > 0);
  assert.ok(content.querySelector('.ana-level-section .ana-overall'));
  assert.equal(doc.getElementById('analysisSymName').textContent, 'XAUUSD');
  content.textContent = '';
  views.get('analysis').open();
  assert.ok(content.childElementCount > 0, 'drawn again on the next opening');
});
