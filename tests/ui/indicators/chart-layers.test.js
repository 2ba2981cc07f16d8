// The session, volume-profile and kinetic-stop layers wired to a fake chart: the session merge gap
// taken from the chart's timeframe (never from the bars), results computed on refresh only and
// kept by their data key while repaints draw the kept result, the stored settings, the window
// scope and the menu entries; a pop-out stores nothing.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createWindow, el } = require('../support/dom');

const plain = (v) => JSON.parse(JSON.stringify(v));
const utc = (y, mo, d, h = 0) => Date.UTC(y, mo - 1, d, h) / 1000;

function fakeCtx(log) {
  return new Proxy({}, {
    get: (t, k) => (k in t ? t[k] : k === 'measureText' ? () => ({ width: 20 }) : (...a) => { log.push(k); }),
    set: (t, k, v) => { t[k] = v; return true; },
  });
}

function page({ stored = {}, popout = false, bars = [], tf = 'M15' } = {}) {
  const win = createWindow({ storage: stored });
  win.Intl = Intl;
  const doc = win.document;
  if (popout) doc.body.classList.add('zolt-popout');
  const mount = el(doc, 'div', { id: 'zoltChartMount' });
  // No layout here: the mount's size is given.
  Object.defineProperties(mount, { clientWidth: { value: 800 }, clientHeight: { value: 500 } });
  const menu = el(doc, 'div', { id: 'chartIndMenuList' },
    ...['SESSION', 'VPROF', 'KTS'].map((k) => el(doc, 'button', { 'data-key': k })));
  doc.body.append(el(doc, 'div', { id: 'chartContainer' }, mount), menu);
  const frames = [];
  win.requestAnimationFrame = (fn) => frames.push(fn);
  const drawn = [];
  const make = doc.createElement.bind(doc);
  doc.createElement = (tag) => {
    const node = make(tag);
    if (tag === 'canvas') node.getContext = () => fakeCtx(drawn);
    return node;
  };
  const context = loadWindow([], win);
  const ZOLT = context.ZOLT;
  const state = { bars, tf };
  const kts = [];
  const scope = {};
  const touched = [];
  ZOLT.chart = {
    getChart: () => ({
      timeScale: () => ({ subscribeVisibleLogicalRangeChange() {}, getVisibleLogicalRange: () => ({ from: 0, to: state.bars.length }), logicalToCoordinate: (i) => i * 4, timeToCoordinate: () => null }),
      subscribeCrosshairMove() {},
    }),
    getCandleSeries: () => ({ priceToCoordinate: (p) => 500 - p * 100 }),
    getCandles: () => state.bars, getVolumes: () => [], getTimeframe: () => state.tf,
    getPlotInsets: () => ({ left: 0, top: 0, right: 56, bottom: 26 }),
  };
  ZOLT.overlayCanvas = {
    fit: (c, box) => { c.width = box.clientWidth; c.height = box.clientHeight; return { w: c.width, h: c.height, ratio: 1 }; },
    release: (c) => { c.width = 0; c.height = 0; },
  };
  ZOLT.windowScope = { register: (id, capture, apply) => { scope[id] = { capture, apply }; }, touch: () => touched.push(1) };
  ZOLT.indicators = { classic: { kineticStop: (b, ...p) => { kts.push([b.length, ...p]); return { stop: b.map((x) => x.close - 0.1), dir: b.map(() => 1), buy: [], sell: [], legs: [] }; } } };
  runInto(context, ['js/bridge/fields.js', 'js/bridge/candles.js', 'js/indicators/layer-host.js', 'js/indicators/module-layers-logic.js',
    'js/indicators/sessions.js', 'js/indicators/volume-profile.js', 'js/indicators/kinetic-stop.js']);
  const flush = () => { const f = frames.splice(0); f.forEach((fn) => fn()); return f.length; };
  const active = () => ['SESSION', 'VPROF', 'KTS'].filter((k) => menu.querySelector(`[data-key="${k}"]`).classList.contains('active'));
  return { ZOLT, win: context, state, kts, scope, touched, flush, drawn, active, storage: context.localStorage };
}

// H4 bars from a Friday evening over a weekend to Wednesday: the first two bars are 52 hours apart.
function h4Bars() {
  const times = [utc(2026, 1, 9, 20)];
  for (let t = utc(2026, 1, 12); t < utc(2026, 1, 15); t += 4 * 3600) times.push(t);
  return times.map((time, i) => ({ time, open: 1, high: 1.2, low: 0.8, close: 1 + (i % 5) / 100 }));
}

test('session bands merge by the chart\'s timeframe step, whatever the first two bars are', () => {
  const p = page({ bars: h4Bars(), tf: 'H4', stored: { zolt_chart_sessions_v1: JSON.stringify({ enabled: true }) } });
  p.ZOLT.sessions.refresh();
  let c = p.ZOLT.sessions.cachedBands();
  assert.equal(c.gap, 4 * 3600);
  assert.deepEqual(plain(c.bands.asia.map((b) => [b.start, b.end])), [
    [utc(2026, 1, 12, 0), utc(2026, 1, 12, 8)], [utc(2026, 1, 13, 0), utc(2026, 1, 13, 8)], [utc(2026, 1, 14, 0), utc(2026, 1, 14, 8)]],
  'one band a day, the weekend never merged');
  // The same bars read as M15 split into an hour's gap: the timeframe is part of the key.
  p.state.tf = 'M15';
  p.ZOLT.sessions.refresh();
  c = p.ZOLT.sessions.cachedBands();
  assert.equal(c.gap, 3600);
  assert.equal(c.bands.asia.length, 9);
});

test('the kinetic stop is computed on refresh when its key changes, never on a repaint', () => {
  const bars = h4Bars();
  const p = page({ bars, stored: { zolt_chart_kts_v1: JSON.stringify({ enabled: true, len: 10 }) } });
  assert.equal(p.kts.length, 1, 'computed once at start');
  assert.deepEqual(plain(p.kts[0]), [bars.length, 10, 1, 2.5, 1, 2]);
  p.ZOLT.kineticStop.refresh();
  p.ZOLT.kineticStop.draw();
  for (let i = 0; i < 5; i++) { p.ZOLT.kineticStop.draw(); p.flush(); }
  assert.equal(p.kts.length, 1, 'repaints and an unchanged refresh reuse the result');
  assert.ok(p.drawn.includes('lineTo'), 'the stop line is drawn');
  p.state.bars = bars.map((b, i) => (i === bars.length - 1 ? { ...b, close: 1.5 } : b));
  p.ZOLT.kineticStop.refresh();
  assert.equal(p.kts.length, 2, 'the forming bar\'s close changed');
  p.ZOLT.kineticStop.setParams({ sensitivity: 2 });
  assert.equal(p.kts.length, 3, 'a parameter changed');
  assert.equal(JSON.parse(p.storage.getItem('zolt_chart_kts_v1')).sensitivity, 2);
  p.ZOLT.kineticStop.setEnabled(false);
  p.state.bars = bars.slice(0, 5);
  p.ZOLT.kineticStop.refresh();
  assert.equal(p.kts.length, 3, 'nothing is computed while off');
});

test('switches save, tell the window scope and mark the menu; a snapshot-less window is off', () => {
  const p = page({ bars: h4Bars() });
  assert.deepEqual(plain(p.active()), []);
  assert.equal(p.ZOLT.sessions.toggle(), true);
  assert.equal(p.ZOLT.volumeProfile.setEnabled(true), true);
  assert.deepEqual(plain(p.active()), ['SESSION', 'VPROF']);
  assert.equal(p.touched.length, 2);
  assert.deepEqual(JSON.parse(p.storage.getItem('zolt_chart_sessions_v1')), { enabled: true, showLabels: true, showDividers: true });
  assert.deepEqual(plain(p.ZOLT.volumeProfile.setParams({ bins: 24 })), { enabled: true, bins: 24, opacity: 0.55, maxBarRatio: 0.32 });
  assert.deepEqual(plain(Object.keys(p.scope).sort()), ['kts', 'sessions', 'vprof']);
  assert.deepEqual(plain(p.scope.vprof.capture()), { enabled: true, bins: 24, opacity: 0.55, maxBarRatio: 0.32 });
  p.scope.sessions.apply({ enabled: true, showLabels: false });
  assert.deepEqual([p.ZOLT.sessions.isEnabled(), p.ZOLT.sessions.isShowLabels(), p.ZOLT.sessions.isShowDividers()], [true, false, true]);
  p.scope.sessions.apply(null);
  p.scope.vprof.apply(undefined);
  assert.deepEqual([p.ZOLT.sessions.isEnabled(), p.ZOLT.sessions.isShowLabels(), p.ZOLT.volumeProfile.getParams().bins], [false, true, 48]);
  assert.deepEqual(plain(p.active()), []);
  p.flush();
  const canvas = (id) => p.win.document.getElementById(id);
  assert.deepEqual(['chartSessionLayer', 'chartVolumeProfileLayer', 'chartKineticStopLayer'].map((id) => canvas(id).hidden), [true, true, true]);
});

test('a layout\'s stored session record is what a later switch starts from', () => {
  const p = page({ bars: h4Bars() });
  p.ZOLT.sessions.setShowLabels(false);
  p.ZOLT.sessions.setShowDividers(false);
  p.storage.setItem('zolt_chart_sessions_v1', JSON.stringify({ enabled: true, showLabels: true, showDividers: true }));
  assert.equal(p.ZOLT.sessions.setEnabled(true), true);
  assert.deepEqual([p.ZOLT.sessions.isShowLabels(), p.ZOLT.sessions.isShowDividers()], [true, true]);
});

test('a pop-out neither stores the switches nor registers with the window scope', () => {
  const p = page({ popout: true, bars: h4Bars() });
  assert.equal(p.ZOLT.sessions.setEnabled(true), true);
  assert.equal(p.ZOLT.kineticStop.setEnabled(true), true);
  assert.equal(p.storage.getItem('zolt_chart_sessions_v1'), null);
  assert.equal(p.storage.getItem('zolt_chart_kts_v1'), null);
  assert.deepEqual(Object.keys(p.scope), []);
  assert.equal(p.touched.length, 0);
});
