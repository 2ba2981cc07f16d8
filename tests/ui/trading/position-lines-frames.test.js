// When the position lines' label layer asks for a frame: not while there is nothing to label and
// nothing drawn to take away; at once when a position opens, and once more to clear its labels
// when it closes.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');

const POSITION = { ticket: 11, symbol: 'EURUSD', type: 'BUY', volume: 0.1, openPrice: 1.1, sl: 0, tp: 0, profit: 2.5, swap: 0 };

function setup() {
  const frames = [];
  const canvases = [];
  const handlers = {};
  const el = (extra = {}) => ({
    classList: { toggle() {}, contains: () => false }, style: {}, clientWidth: 800, clientHeight: 600,
    appendChild(c) { c.parentNode = this; }, setAttribute() {}, contains: () => true, closest: () => null,
    getBoundingClientRect: () => ({ left: 0, top: 0, width: 800, height: 600 }), ...extra,
  });
  const drawn = [];
  const g = { setTransform() {}, clearRect() { drawn.push('clear'); }, measureText: (t) => ({ width: t.length * 6 }), fillRect() {}, strokeRect() {}, fillText: (t) => drawn.push(t) };
  const nodes = { zoltChartMount: el(), chartContainer: el(), chartArea: el() };
  const win = loadWindow(['js/module-registry.js', 'js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/trading/position-lines-logic.js'], {
    document: {
      readyState: 'complete', getElementById: (id) => nodes[id] || null, addEventListener() {},
      createElement: () => { const c = el({ getContext: () => g }); canvases.push(c); return c; },
    },
    addEventListener: (type, fn) => { handlers[type] = fn; },
    dispatchEvent() {}, CustomEvent: class { constructor(t, i) { this.type = t; this.detail = i && i.detail; } },
    requestAnimationFrame: (fn) => frames.push(fn), setTimeout: () => 0, setInterval: () => 0, clearInterval() {},
  });
  const ZOLT = win.ZOLT;
  let positions = [];
  let scale = 2000;
  const series = {
    createPriceLine(opts) { return { applyOptions() {}, options: () => opts }; },
    removePriceLine() {},
    priceToCoordinate: (p) => (1.2 - p) * scale,
    coordinateToPrice: (y) => 1.2 - y / scale,
  };
  const rangeSubs = [];
  const chartObj = { timeScale: () => ({ subscribeVisibleLogicalRangeChange: (fn) => rangeSubs.push(fn) }), subscribeCrosshairMove: (fn) => rangeSubs.push(fn) };
  ZOLT.define('chart', [], () => ({
    getSymbol: () => 'EURUSD', getCandleSeries: () => series, getChart: () => chartObj, getPlotInsets: () => ({ right: 56, bottom: 26 }),
    getBid: () => 1.102, getAsk: () => 1.1021, showToast() {},
  }));
  ZOLT.define('positions', [], () => ({ getAll: () => positions.map((p) => ({ ...p })), getPending: () => [] }));
  ZOLT.define('mt', [], () => ({ isConnected: () => false }));
  ZOLT.define('activity', [], () => ({ register() {}, getActive: () => 'chart' }));
  ZOLT.define('orderHold', [], () => ({ isUnknownOutcome: () => false }));
  runInto(win, ['js/trading/position-lines.js']);
  const P = ZOLT.positionLines;
  const flush = () => { const f = frames.splice(0); f.forEach((fn) => fn()); return f.length; };
  // An idle tick: the refresh timer, a positions render and the chart's range and crosshair callbacks.
  const idle = () => { P.refresh(); handlers['zolt:positions-rendered']?.(); rangeSubs.forEach((fn) => fn()); };
  return { P, frames, flush, idle, drawn, canvases, open: (p) => { positions = [p]; }, close: () => { positions = []; }, rescale: (s) => { scale = s; } };
}

test('no position and nothing drawn: idle ticks ask for no frame; an open position is drawn in the next frame, and cleared once when it closes', () => {
  const t = setup();
  for (let i = 0; i < 3; i++) t.idle();
  assert.equal(t.frames.length, 0, 'nothing to draw, nothing to clear');
  t.open(POSITION);
  t.P.refresh();
  assert.equal(t.flush(), 1, 'the position opening asks for a frame at once');
  const c = t.canvases[0];
  assert.equal(c.hidden, false);
  assert.ok(t.drawn.includes('11_0.10'), 'its label is painted');
  assert.ok(t.P.getLines().some((l) => l.ticket === 11 && l.price === 1.1), 'its line is on the chart at its price');
  t.close();
  t.P.refresh();
  assert.equal(t.flush(), 1, 'the close asks for one frame to take the label away');
  assert.deepEqual([c.hidden, c.width, c.height, t.P.getLines().length], [true, 0, 0, 0]);
  for (let i = 0; i < 3; i++) t.idle();
  assert.equal(t.frames.length, 0, 'cleared already: no frame');
});

test('an open position\'s labels are painted again only when what they show moves', () => {
  const t = setup();
  t.open(POSITION);
  t.P.refresh();
  t.flush();
  const painted = () => t.drawn.filter((x) => x === 'clear').length;
  const first = painted();
  t.idle(); t.flush();
  assert.equal(painted(), first, 'the same labels at the same places: the canvas is left as it is');
  t.rescale(1000);           // the axis rescaled: the label moves with its price
  t.idle(); t.flush();
  assert.equal(painted(), first + 1);
  t.open({ ...POSITION, profit: -1 });
  t.idle(); t.flush();
  assert.equal(painted(), first + 2, 'a new profit figure is drawn');
  assert.ok(t.drawn.includes('-1.00'));
});
