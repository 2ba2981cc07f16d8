// The drag of a pending-order line through the module itself, over a fake chart and broker: a drag
// without the broker's figures is refused unsent; while a modify awaits its answer the line stays
// where it was dropped and another drag of the same order is refused; an unknown outcome is told as
// such and followed by a sync, never by a second modify.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');

const ORDER = { ticket: 7, symbol: 'EURUSD', type: 'BUY LIMIT', volume: 0.1, price: 1.1, sl: 1.09, tp: 0, magic: 0, expiration: '' };
// 2000 px per 1.0 of price: 1.1000 sits at y = 200, one pixel is 50 points.
const yOf = (p) => (1.2 - p) * 2000;

function setup() {
  const handlers = {};
  const toasts = [];
  const calls = { modify: [], syncPending: 0, patched: [] };
  let answer = null;     // {resolve, reject} of the modify awaiting its answer
  const el = (extra = {}) => ({
    classList: { toggle() {}, contains: () => false }, style: {}, clientWidth: 800, clientHeight: 600,
    appendChild() {}, setAttribute() {}, contains: () => true, closest: () => null,
    getBoundingClientRect: () => ({ left: 0, top: 0, width: 800, height: 600 }), ...extra,
  });
  const nodes = { zoltChartMount: el(), chartContainer: el(), chartArea: el() };
  const win = loadWindow(['js/module-registry.js', 'js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/trading/position-lines-logic.js'], {
    document: { readyState: 'complete', getElementById: (id) => nodes[id] || null, createElement: () => el({ getContext: () => null }), addEventListener() {} },
    addEventListener: (type, fn) => { handlers[type] = fn; },
    dispatchEvent() {}, CustomEvent: class { constructor(t, i) { this.type = t; this.detail = i && i.detail; } },
    requestAnimationFrame: () => 0, setTimeout: () => 0, setInterval: () => 0, clearInterval() {},
  });
  const ZOLT = win.ZOLT;
  let pending = [{ ...ORDER }];
  const lines = [];
  const series = {
    createPriceLine(opts) { const o = { ...opts }; const h = { applyOptions: (x) => Object.assign(o, x), options: () => o }; lines.push(h); return h; },
    removePriceLine(h) { lines.splice(lines.indexOf(h), 1); },
    priceToCoordinate: yOf,
    coordinateToPrice: (y) => 1.2 - y / 2000,
  };
  const chartObj = { timeScale: () => ({ subscribeVisibleLogicalRangeChange() {} }), subscribeCrosshairMove() {} };
  ZOLT.define('chart', [], () => ({
    getSymbol: () => 'EURUSD', getCandleSeries: () => series, getChart: () => chartObj, getPlotInsets: () => ({ right: 56, bottom: 26 }),
    getBid: () => 1.102, getAsk: () => 1.1021, showToast: (t) => toasts.push(t),
  }));
  ZOLT.define('positions', [], () => ({
    getAll: () => [], getPending: () => pending.map((o) => ({ ...o })),
    patchPending: (t, f) => { calls.patched.push([t, f]); pending = pending.map((o) => (o.ticket === t ? { ...o, ...f } : o)); },
    syncPendingFromMt: async () => { calls.syncPending += 1; },
    syncFromMt: async () => {},
  }));
  ZOLT.define('mt', [], () => ({
    isConnected: () => true,
    getSymbolTrade: async () => ({ ok: false, error: 'not now' }),
    orderModify: (req) => { calls.modify.push(req); return new Promise((resolve, reject) => { answer = { resolve, reject }; }); },
  }));
  ZOLT.define('activity', [], () => ({ register() {}, getActive: () => 'chart' }));
  ZOLT.define('orderHold', [], () => ({ isUnknownOutcome: (t) => String(t).includes('订单结果未知') }));
  runInto(win, ['js/trading/position-lines.js']);
  const P = ZOLT.positionLines;
  P.refresh();

  const ev = (y) => ({ button: 0, clientX: 300, clientY: y, target: nodes.zoltChartMount, preventDefault() {}, stopPropagation() {} });
  async function dragLine(fromY, toY) {
    handlers.mousedown(ev(fromY));
    for (let y = fromY; y !== toY; y += Math.sign(toY - fromY)) handlers.mousemove(ev(y));
    handlers.mousemove(ev(toY));
    handlers.mouseup(ev(toY));
    await new Promise((r) => setImmediate(r));
  }
  const priceOf = (kind) => P.getLines().find((l) => l.source === 'pending' && l.kind === kind)?.price;
  return { ZOLT, P, toasts, calls, dragLine, priceOf, answer: () => answer };
}

test('without the broker\'s figures for the symbol a drag is refused and nothing is sent', async () => {
  const t = setup();
  await t.dragLine(yOf(1.1), yOf(1.1) + 20);
  assert.equal(t.calls.modify.length, 0);
  assert.equal(t.toasts.at(-1), '挂单价未能修改：缺少该品种的价格规格');
  assert.equal(t.priceOf('pending'), 1.1, 'the line is back');
});

test('one modify per order at a time: the line waits at its new price, a second drag of the order is refused', async () => {
  const t = setup();
  t.ZOLT.priceSpec.setBrokerSpec('EURUSD', { digits: 5, point: 0.00001 });
  await t.dragLine(yOf(1.1), yOf(1.1) + 20);          // 0.0100 down
  assert.equal(t.calls.modify.length, 1);
  assert.deepEqual([t.calls.modify[0].price, t.calls.modify[0].sl, t.calls.modify[0].orderType], [1.09, 1.08, 'BUY_LIMIT']);
  assert.equal(t.priceOf('pending'), 1.09, 'the line stays where it was dropped while the answer is awaited');
  assert.equal(t.priceOf('sl'), 1.08);
  await t.dragLine(yOf(1.09), yOf(1.09) + 20);
  assert.equal(t.calls.modify.length, 1, 'no second modify while the first is open');
  assert.equal(t.toasts.at(-1), '#7 正在修改中，请稍候');
  t.answer().resolve({ ok: true, data: { ticket: 7 } });
  await new Promise((r) => setImmediate(r));
  assert.equal(t.toasts.at(-1), '#7 挂单价已改为 1.09000，止损止盈已同步');
  assert.equal(t.calls.patched.length, 1);
  assert.equal(t.calls.syncPending, 1);
});

test('an unknown outcome is told as such and followed by a sync, never by a second modify', async () => {
  const t = setup();
  t.ZOLT.priceSpec.setBrokerSpec('EURUSD', { digits: 5, point: 0.00001 });
  await t.dragLine(yOf(1.1), yOf(1.1) + 20);
  // The broker's list, read by the sync, still holds the old price.
  t.answer().reject(new Error('订单结果未知：等待超时'));
  await new Promise((r) => setImmediate(r));
  await new Promise((r) => setImmediate(r));
  assert.equal(t.calls.modify.length, 1);
  assert.equal(t.calls.syncPending, 1);
  assert.equal(t.calls.patched.length, 0, 'nothing is patched on a guess');
  assert.equal(t.toasts.at(-1), '挂单价修改结果未知，正在同步确认');
  assert.deepEqual([t.priceOf('pending'), t.priceOf('sl')], [1.1, 1.09], 'the lines follow the broker\'s list, not the guess');
});
