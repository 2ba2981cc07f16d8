// The indicator list's actions reach the modules through their interfaces: the eye flips an
// instance's visibility, the gear closes the list and opens the instance's dialog, the cross
// removes an instance or switches a single key off, a module row's cross switches its layer off
// (by its toggle, or by a setter with false); outside texts go in as text.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow } = require('../support/dom');

function page() {
  const win = createWindow();
  const context = loadWindow([], win);
  const ZOLT = context.ZOLT;
  const calls = [];
  const rec = (name) => (...a) => { calls.push([name, ...a]); return true; };
  const instances = [{ id: 'MA#1', key: 'MA', on: true, params: { p1: 5, p2: 10, p3: 20 } }, { id: 'X#2', key: 'X', on: false, params: {} }];
  ZOLT.classicIndicators = {
    labels: { MA: 'MA 均线', X: '<img src=x onerror=alert(1)>', VOL: '成交量' },
    getInstances: () => instances.map((i) => ({ ...i })), getActive: () => ({ VOL: true }), getParams: () => ({ opacity: 40 }),
    setInstanceOn: (id, on) => { calls.push(['setInstanceOn', id, on]); instances.find((i) => i.id === id).on = on; return on; },
    openSettings: rec('openSettings'), removeInstance: rec('removeInstance'), set: rec('set'),
  };
  const sw = { pin: true, doji: true, smc: true };
  ZOLT.signals = {
    isPinbarOn: () => sw.pin, togglePinbar: () => { calls.push(['togglePinbar']); sw.pin = !sw.pin; return sw.pin; },
    isFractalOn: () => false, isPatternOn: (k) => k === 'DOJI' && sw.doji, isArrowOn: () => false,
    setPattern: (k, on) => { calls.push(['setPattern', k, on]); if (k === 'DOJI') sw.doji = on; return on; },
  };
  ZOLT.chartIndicators = { isSmcOn: () => sw.smc, isIctOn: () => false, isSdOn: () => false, toggleSmc: () => { calls.push(['toggleSmc']); sw.smc = !sw.smc; } };
  runInto(context, ['js/shell/modal-utils.js', 'js/indicators/ind-list-logic.js', 'js/indicators/ind-list.js']);
  const doc = context.document;
  const row = (sel) => doc.querySelector(`#indListOverlay .ind-list-row${sel}`);
  const names = () => [...doc.querySelectorAll('#indListOverlay .ind-list-name')].map((n) => n.textContent);
  return { ZOLT, win, doc, calls, row, names, overlay: () => doc.getElementById('indListOverlay') };
}

test('rows are read from the modules, and each button acts through them', () => {
  const p = page();
  assert.equal(p.ZOLT.indList.open(), true);
  assert.equal(p.overlay().hidden, false);
  assert.deepEqual(p.names(), ['MA 均线 #1', '<img src=x onerror=alert(1)> #2', '成交量', 'SMC', 'PIN Bar 针形反转', 'Doji 十字星']);
  assert.equal(p.row('[data-inst="X#2"]').querySelector('img'), null, 'a label is text, never markup');
  assert.equal(p.doc.querySelector('.ind-list-count').textContent, '经典 3 · 模块 3');
  assert.equal(p.row('[data-kind="single"]').querySelector('.ind-list-sum').textContent, '透明度 40%');

  p.row('[data-inst="MA#1"]').querySelector('[data-act="eye"]').click();
  assert.deepEqual(p.calls.pop(), ['setInstanceOn', 'MA#1', false]);
  assert.equal(p.row('[data-inst="MA#1"]').querySelector('[data-act="eye"]').textContent, '○', 're-rendered, still listed');
  p.row('[data-inst="X#2"]').querySelector('[data-act="delete"]').click();
  assert.deepEqual(p.calls.pop(), ['removeInstance', 'X#2']);
  p.row('[data-kind="single"]').querySelector('[data-act="delete"]').click();
  assert.deepEqual(p.calls.pop(), ['set', 'VOL', false]);

  p.row('[data-key="DOJI"]').querySelector('[data-act="module-off"]').click();
  assert.deepEqual(p.calls.pop(), ['setPattern', 'DOJI', false]);
  p.row('[data-key="PINBAR"]').querySelector('[data-act="module-off"]').click();
  assert.deepEqual(p.calls.pop(), ['togglePinbar']);
  assert.deepEqual(p.names().slice(-1), ['SMC']);

  p.row('[data-inst="MA#1"]').querySelector('[data-act="edit"]').click();
  assert.deepEqual(p.calls.pop(), ['openSettings', 'MA', 'MA#1']);
  assert.equal(p.overlay().hidden, true, 'the list closed for the dialog');
});

test('the backdrop does not close the list; Escape and "完成" do', () => {
  const p = page();
  p.ZOLT.indList.open();
  p.overlay().click();
  assert.equal(p.ZOLT.indList.isOpen(), true);
  // With nothing focused the key goes to the body and bubbles up.
  p.doc.body.dispatchEvent(new p.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(p.ZOLT.indList.isOpen(), false);
  p.ZOLT.indList.open();
  p.doc.querySelector('.ind-list-done').click();
  assert.equal(p.ZOLT.indList.isOpen(), false);
});
