// The data window's binding to the chart on a fake clock: the chart cell's call binds the chart it
// is given, and the script itself looks for a changed chart after 500 ms, 1200 ms and then every
// 3000 ms; the chart's own events do not bind it in between.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

function fakeChart(name) {
  const chart = {
    name, handlers: new Set(),
    subscribeCrosshairMove: (fn) => chart.handlers.add(fn),
    unsubscribeCrosshairMove: (fn) => chart.handlers.delete(fn),
  };
  return chart;
}

function setup() {
  const clock = createFakeClock();
  const listeners = new Map();
  const ctx = loadWindow(['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/indicators/classic-core.js', 'js/chart/chart-readouts-logic.js'], {
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    requestAnimationFrame: clock.requestAnimationFrame, Date: clock.Date,
    addEventListener: (type, fn) => { if (!listeners.has(type)) listeners.set(type, []); listeners.get(type).push(fn); },
    document: { readyState: 'complete', body: { classList: { contains: () => false } }, getElementById: () => null, addEventListener: () => {} },
    localStorage: { getItem: () => null, setItem: () => {} },
  });
  const ZOLT = ctx.ZOLT;
  const cell = { chart: fakeChart('A') };
  ZOLT.define('chart', [], () => ({ getChart: () => cell.chart, getCandles: () => [], getVolumes: () => [] }));
  ZOLT.define('i18n', [], () => ({ t: (k, fallback) => fallback, getLocale: () => 'zh-CN' }));
  ZOLT.define('classicIndicators', [], () => ({ getActive: () => [], getInstances: () => [], getParams: () => ({}) }));
  runInto(ctx, ['js/chart/chart-data-window.js']);
  const emit = (type, detail) => (listeners.get(type) || []).forEach((fn) => fn({ type, detail }));
  const t0 = clock.now();
  // Runs the clock up to `ms` after the start.
  const to = (ms) => clock.advance(t0 + ms - clock.now());
  return { dw: ZOLT.chartDataWindow, clock, cell, emit, to };
}

const bound = (chart) => chart.handlers.size === 1;

test('a rebuilt chart is bound at the checks after 500 ms, 1200 ms and then every 3000 ms, not on zolt:chart-ready', async () => {
  const s = setup();
  const a = s.cell.chart;
  await s.to(499);
  assert.equal(bound(a), false, 'nothing before the first check');
  await s.to(500);
  assert.equal(bound(a), true, 'the check after 500 ms');

  const b = (s.cell.chart = fakeChart('B'));
  s.emit('zolt:chart-ready', { symbol: 'XAUUSD', timeframe: 'M5' });
  await s.to(1199);
  assert.equal(bound(b), false, 'zolt:chart-ready binds nothing');
  await s.to(1200);
  assert.equal(bound(b), true, 'the check after 1200 ms');
  assert.equal(bound(a), false, 'the old subscription is removed');

  const c = (s.cell.chart = fakeChart('C'));
  await s.to(2999);
  assert.equal(bound(c), false);
  await s.to(3000);
  assert.equal(bound(c), true, 'the check every 3000 ms');
  assert.equal(bound(b), false);
});

test('bind(chart), the chart cell\'s call, binds the chart it is given at once, once', async () => {
  const s = setup();
  const d = fakeChart('D');
  assert.equal(s.dw.bind(d), true);
  assert.equal(bound(d), true);
  s.dw.bind(d);
  assert.equal(d.handlers.size, 1, 'binding the same chart again adds no subscription');
});
