// The structure layer's switches: the stored form (unreadable storage leaves all off), toggles that
// save, tell the window scope and run only the engines switched on, an absent engine drawing
// nothing, the per-window snapshot, and the menu entries following the switches.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

const KEY = 'zolt_chart_inds_smc_ict_v2';
const bars = Array.from({ length: 60 }, (_, i) => ({ time: 1000 + i * 60, open: 1, high: 2, low: 0.5, close: 1.5 }));

function page(stored, { engines = ['smc', 'ict', 'supplyDemand'] } = {}) {
  const win = createWindow({ storage: stored === undefined ? {} : { [KEY]: stored } });
  const doc = win.document;
  const menu = el(doc, 'div', { id: 'chartIndMenuList' },
    el(doc, 'div', { 'data-key': 'SMC' }), el(doc, 'div', { 'data-key': 'ICT' }), el(doc, 'div', { 'data-key': 'SD' }));
  doc.body.appendChild(el(doc, 'div', { id: 'chartContainer' }, el(doc, 'div', { id: 'zoltChartMount' })));
  doc.body.appendChild(menu);
  win.requestAnimationFrame = () => 0;
  const context = loadWindow([], win);
  const ZOLT = context.ZOLT;
  const calls = [];
  const touched = [];
  const scope = {};
  ZOLT.indicators = {};
  for (const name of engines) ZOLT.indicators[name] = { analyze: (b) => { calls.push([name, b.length]); return { name }; } };
  ZOLT.chart = { getCandles: () => bars.slice(), getChart: () => null, getCandleSeries: () => null, getPlotInsets: () => ({ right: 50, bottom: 20 }) };
  ZOLT.windowScope = { register: (id, capture, apply) => { scope[id] = { capture, apply }; }, touch: () => touched.push(1) };
  runInto(context, ['js/indicators/structure-paint.js', 'js/indicators/chart-indicators.js']);
  const active = () => ['SMC', 'ICT', 'SD'].filter((k) => menu.querySelector(`[data-key="${k}"]`).classList.contains('active'));
  return { ZOLT, CI: ZOLT.chartIndicators, win: context, calls, touched, scope, active, stored: () => JSON.parse(win.localStorage.getItem(KEY)) };
}

test('unreadable or foreign stored switches leave everything off', () => {
  for (const stored of ['{not json', '[true]', '"on"', JSON.stringify({ smcOn: 'yes', ictOn: 1 })]) {
    const p = page(stored);
    assert.deepEqual([p.CI.isSmcOn(), p.CI.isIctOn(), p.CI.isSdOn()], [false, false, false], stored);
    assert.equal(p.calls.length, 0);
  }
});

test('stored switches come back at start and run their engines on the chart\'s bars', () => {
  const p = page(JSON.stringify({ smcOn: true, ictOn: false, sdOn: true }));
  assert.deepEqual([p.CI.isSmcOn(), p.CI.isIctOn(), p.CI.isSdOn()], [true, false, true]);
  assert.deepEqual(p.calls.sort(), [['smc', 60], ['supplyDemand', 60]]);
  assert.deepEqual(p.active(), ['SMC', 'SD']);
  assert.equal(p.win.document.getElementById('chartIndicatorLayer').hidden, false);
});

test('a toggle flips, saves, tells the window scope, runs only what is on and syncs the menu', () => {
  const p = page();
  assert.equal(p.win.document.getElementById('chartIndicatorLayer').hidden, true, 'hidden while all are off');
  assert.equal(p.CI.toggleIct(), true);
  assert.deepEqual(p.stored(), { smcOn: false, ictOn: true, sdOn: false });
  assert.deepEqual(p.calls, [['ict', 60]]);
  assert.equal(p.touched.length, 1);
  assert.deepEqual(p.active(), ['ICT']);
  assert.equal(p.CI.toggleIct(), false);
  assert.deepEqual(p.stored(), { smcOn: false, ictOn: false, sdOn: false });
  assert.deepEqual(p.active(), []);
  assert.equal(p.calls.length, 1, 'switched off, the engine does not run');
});

test('an engine whose script is absent yields nothing and breaks nothing', () => {
  const p = page(undefined, { engines: ['smc'] });
  assert.equal(p.CI.setSd(true), true);
  assert.equal(p.CI.setSmc(true), true);
  assert.deepEqual(p.calls, [['smc', 60]]);
});

test('the window snapshot holds the three switches; applying one sets them (missing: off) and saves', () => {
  const p = page(JSON.stringify({ smcOn: true, ictOn: true, sdOn: false }));
  assert.deepEqual(JSON.parse(JSON.stringify(p.scope.smc.capture())), { smcOn: true, ictOn: true, sdOn: false });
  p.scope.smc.apply({ sdOn: true });
  assert.deepEqual(p.stored(), { smcOn: false, ictOn: false, sdOn: true });
  assert.deepEqual(p.active(), ['SD']);
  p.scope.smc.apply(null);
  assert.deepEqual(p.stored(), { smcOn: false, ictOn: false, sdOn: false });
});

test('the layer reads the plot\'s size only once it shows: none at start while all are off', () => {
  const win = createWindow();
  const doc = win.document;
  const mount = el(doc, 'div', { id: 'zoltChartMount' });
  let reads = 0;
  mount.getBoundingClientRect = () => { reads += 1; return { left: 0, top: 0, width: 640, height: 300, right: 640, bottom: 300 }; };
  doc.body.appendChild(el(doc, 'div', { id: 'chartContainer' }, mount));
  win.requestAnimationFrame = () => 0;
  win.devicePixelRatio = 2;
  const context = loadWindow([], win);
  const ZOLT = context.ZOLT;
  ZOLT.indicators = { smc: { analyze: () => ({ name: 'smc' }) } };
  ZOLT.chart = { getCandles: () => bars.slice(), getChart: () => null, getCandleSeries: () => null, getPlotInsets: () => ({ right: 50, bottom: 20 }) };
  ZOLT.windowScope = { register: () => {}, touch: () => {} };
  runInto(context, ['js/indicators/structure-paint.js', 'js/indicators/chart-indicators.js']);
  const layer = doc.getElementById('chartIndicatorLayer');
  assert.deepEqual([reads, layer.hidden, layer.width, layer.height], [0, true, 0, 0]);
  win.dispatchEvent(new win.Event('resize'));
  assert.equal(reads, 0, 'a resize while hidden reads nothing either');
  ZOLT.chartIndicators.setSmc(true);
  assert.ok(reads > 0);
  assert.deepEqual([layer.hidden, layer.width, layer.height, layer.style.width], [false, 1280, 600, '640px']);
  ZOLT.chartIndicators.setSmc(false);
  assert.deepEqual([layer.hidden, layer.width, layer.height], [true, 0, 0]);
});
