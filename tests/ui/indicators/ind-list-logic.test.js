// The indicator list's rows: instance labels and parameter summaries, the single keys that are on
// (the volume with its opacity), module rows in the menu's order and how each is switched off.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const L = loadScripts(['js/indicators/ind-list-logic.js']).indListLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

test('instance rows: label with its number and the main parameters; single keys that are on', () => {
  const labels = { BOLL: 'BOLL 布林带', MA: 'MA 均线', VOL: '成交量', PIVOT: '枢轴点', ZIGZAG: 'ZigZag', DIV: 'RSI/MFI 背离' };
  const defaults = { BOLL: { period: 20, mult: 2 }, MA: { p1: 5, p2: 10, p3: 20 }, VOL: { opacity: 35 }, ZIGZAG: { depth: 12 }, DIV: { source: 'rsi', period: 14, left: 5, right: 5, mode: 'both' } };
  const rows = L.classicRows({
    labels,
    instances: [
      { id: 'BOLL#2', key: 'BOLL', on: true, params: { period: 30, mult: 2.5 } },
      { id: 'MA#1', key: 'MA', on: false, params: { p1: 7 } },
      { id: 'ZIGZAG#1', key: 'ZIGZAG', on: true, params: {} },
      { id: 'DIV#3', key: 'DIV', on: true, params: { source: 'mfi' } },
      { key: 'MA' },
    ],
    active: { VOL: true, PIVOT: true, SESSION: false, MA: true, CAMARILLA: 'yes' },
    params: (k) => defaults[k],
  });
  assert.deepEqual(plain(rows), [
    { kind: 'instance', id: 'BOLL#2', key: 'BOLL', on: true, text: 'BOLL 布林带 #2', summary: '30 / 2.5' },
    { kind: 'instance', id: 'MA#1', key: 'MA', on: false, text: 'MA 均线 #1', summary: '7 / 10 / 20' },
    { kind: 'instance', id: 'ZIGZAG#1', key: 'ZIGZAG', on: true, text: 'ZigZag #1', summary: '' },
    { kind: 'instance', id: 'DIV#3', key: 'DIV', on: true, text: 'RSI/MFI 背离 #3', summary: 'mfi / 14 / 5 / 5' },
    { kind: 'single', key: 'VOL', text: '成交量', summary: '透明度 35%' },
    { kind: 'single', key: 'PIVOT', text: '枢轴点', summary: '' },
  ]);
  assert.equal(L.footer(1, 0), '经典 1 · 模块 0');
});

test('summaries per key', () => {
  const cases = [
    ['MACD', { fast: 12, slow: 26, signal: 9, src: 'close' }, '12 / 26 / 9'],
    ['KDJ', { period: 9, kSmooth: 3, dSmooth: 3 }, '9 / 3 / 3'],
    ['PSAR', { afStart: 0.02, afStep: 0.02, afMax: 0.2 }, '0.02 / 0.02 / 0.2'],
    ['NWE', { bandwidth: 8, window: 500, mult: 3 }, '8 / 500 / 3'],
    ['STAI', { atrPeriod: 10, minFactor: 1, maxFactor: 5 }, '10 / 1 / 5'],
    ['ELDER', { period: 13 }, '13'],
    ['VWAP', { anything: 1 }, ''],
    ['__proto__', { period: 1 }, ''],
  ];
  for (const [key, p, want] of cases) assert.equal(L.summary(key, p), want, key);
});

test('module rows follow the menu order, only those on; the first eight are switched off by their toggles', () => {
  const on = new Set(['PSY', 'SESSION', 'SMC', 'XRSI', 'DOJI', 'VPROF']);
  const rows = L.moduleRows((e) => on.has(e.key));
  assert.deepEqual(plain(rows.map((r) => r.text)), ['SMC', 'Volume Profile 量分布', '亚欧美盘时段', 'Doji 十字星', 'RSI 穿越箭头', 'PSY 心理线']);
  assert.equal(L.MODULES.length, 32);
  const offs = L.MODULES.map((e) => (e.off.set ? `${e.module}.${e.off.fn}(${e.arg},false)` : `${e.module}.${e.off.fn}()`));
  assert.deepEqual(plain(offs.slice(0, 8)), ['chartIndicators.toggleSmc()', 'chartIndicators.toggleIct()', 'chartIndicators.toggleSd()',
    'volumeProfile.toggle()', 'kineticStop.toggle()', 'sessions.toggle()', 'signals.togglePinbar()', 'signals.toggleFractal()']);
  assert.equal(offs[8], 'signals.setPattern(ENGULF,false)');
  assert.equal(offs[13], 'signals.setArrow(UTBOT,false)');
  assert.equal(offs[31], 'vipPatterns.set(PSY,false)');
});
