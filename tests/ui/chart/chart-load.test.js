// The chart cell's history load, headless (no library, no document): the retry schedule and the
// acceptance threshold, the first picture of a partial reply, the bridge client's typed cool-down
// (no retry, no toast, no redraw of demo bars already shown), the demo fallback, and an older load
// that finishes after a newer one keeping its bars for the window that asked.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const T_END = Date.UTC(2026, 11, 16, 0, 0) / 1000;

function reply(n, step = 86400, base = 2650) {
  const d = { opens: [], highs: [], lows: [], closes: [], times: [] };
  for (let i = 0; i < n; i++) {
    const p = base + Math.sin(i) * 3;
    d.opens.push(p); d.closes.push(p + 0.5); d.highs.push(p + 2); d.lows.push(p - 2); d.times.push(T_END - (n - 1 - i) * step);
  }
  return { ok: true, data: d };
}
const cooling = (text) => Object.assign(new Error(text), { code: 'bars-cooling' });

// answers: one function per getRateOne call; its result is the reply, a throw a rejection.
function setup({ answers, windows = [{ id: 'w1', symbol: 'XAUUSD', timeframe: 'D1' }] }) {
  const clock = createFakeClock(T_END * 1000);
  const calls = [], logs = [], events = [];
  const ctx = loadWindow(['js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/price-terms.js', 'js/chart/history.js', 'js/chart/demo-bars.js',
    'js/chart/price-format.js'], {
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    Date: clock.Date, CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    dispatchEvent: (e) => { events.push(e.type); return true; },
  });
  const ZOLT = ctx.ZOLT;
  ZOLT.define('mt', [], () => ({
    isConnected: () => true,
    getRateOne: (symbol, tf, count) => {
      calls.push({ at: clock.now(), symbol, tf, count });
      try { return Promise.resolve(answers.shift()(symbol, tf, count)); } catch (e) { return Promise.reject(e); }
    },
    ratesToCandles: (d, tf) => ZOLT.candles.ratesToCandles(d, tf, { repair: false }),
    timeframeMinutes: (tf) => ZOLT.candles.timeframeMinutes(tf),
  }));
  const noop = () => {};
  const live = { hooks: null };
  ZOLT.define('chartLive', [], () => ({
    attach: (hooks) => { live.hooks = hooks; }, onPairChange: noop, updateHeadline: noop, pollLiveQuote: noop, startResyncTimer: noop, subscribeQuotePush: noop,
    migrateStyleSwitch: noop, INDICATOR_LAYERS: Object.freeze([]),
  }));
  ZOLT.define('chartWindows', [], () => ({
    getWindows: () => windows.map((w) => ({ ...w })), getActiveWindowId: () => windows[0].id, activeWindow: () => ({ ...windows[0] }),
    scheduleWarmWindows: noop,
  }));
  ZOLT.define('indLog', [], () => ({ log: (tag, text) => logs.push(text), warn: (tag, text) => logs.push('warn ' + text) }));
  runInto(ctx, ['js/chart/chart-series.js', 'js/chart/chart-cell.js']);
  const chart = ZOLT.chart;
  const gaps = () => calls.slice(1).map((c, i) => c.at - calls[i].at);
  return { chart, clock, calls, logs, events, gaps, live };
}

// Runs a load to its end on the fake clock.
async function settle(clock, p) {
  let done = false;
  p.then(() => { done = true; }, () => { done = true; });
  for (let i = 0; i < 200 && !done; i++) await clock.advance(100);
  return p;
}

describe('retries and acceptance', () => {
  test('a D1 load short of 40 bars shows them at once, retries after 600/1200/1800/2400 ms and then accepts them', async () => {
    const s = setup({ answers: Array.from({ length: 5 }, () => () => reply(35)) });
    const p = s.chart.loadChartData('XAUUSD', 'D1', 'w1');
    await s.clock.advance(1);
    assert.equal(s.chart.getCandles().length, 35, 'the first picture, while the retries go on');
    assert.equal(s.chart.getSource(), 'live');
    assert.equal(await settle(s.clock, p), true);
    assert.equal(s.calls.length, 5);
    assert.deepEqual(s.gaps(), [600, 1200, 1800, 2400]);
    assert.ok(s.calls.every((c) => c.count === 260));
    assert.ok(s.logs.includes('warn K线重试后仍不完整：接受 35/260 根（服务器历史有限）'));
    assert.equal(s.chart.getCandles().length, 35);
    assert.equal(s.chart.isLoadBusy(), false);
  });

  test('W1 accepts 16 bars at once', async () => {
    const s = setup({ answers: [() => reply(16, 604800)], windows: [{ id: 'w1', symbol: 'XAUUSD', timeframe: 'W1' }] });
    assert.equal(await settle(s.clock, s.chart.loadChartData('XAUUSD', 'W1', 'w1')), true);
    assert.equal(s.calls.length, 1);
    assert.equal(s.calls[0].count, 120);
    assert.ok(s.logs.includes('K线加载完成：16/120 根'));
  });
});

describe('the typed cool-down', () => {
  test('a load refused by the cool-down makes no further attempt and shows demo bars without a toast', async () => {
    const s = setup({ answers: [() => { throw cooling('K 线拉取失败'); }, () => { throw cooling('K 线拉取失败'); }] });
    assert.equal(await settle(s.clock, s.chart.loadChartData('XAUUSD', 'D1', 'w1')), false);
    assert.equal(s.calls.length, 1);
    assert.equal(s.chart.getSource(), 'mock');
    assert.equal(s.chart.getCandles().length, 121);
    assert.equal(s.chart.isDemo(), true);
    assert.ok(!s.logs.some((l) => l.startsWith('行情失败')), 'no toast for a cool-down');
    const shown = s.chart.getCandles();
    await settle(s.clock, s.chart.loadChartData('XAUUSD', 'D1', 'w1'));
    assert.equal(s.calls.length, 2);
    assert.deepEqual(s.chart.getCandles(), shown, 'demo bars already shown are not redrawn');
  });

  test('a real failure followed by the cool-down it started: one request, the failure in the toast', async () => {
    const s = setup({ answers: [() => ({ ok: false, error: 'symbol not found: NOPE' }), () => { throw cooling('symbol not found: NOPE'); }] });
    await settle(s.clock, s.chart.loadChartData('NOPE', 'D1', 'w1'));
    assert.equal(s.calls.length, 2, 'the retry meets the cool-down (no bridge request behind it)');
    assert.deepEqual(s.gaps(), [600]);
    assert.ok(s.logs.includes('行情失败（演示波形）: symbol not found: NOPE'));
    assert.equal(s.chart.getSource(), 'mock');
    assert.equal(s.chart.getLastPrice(), 0, 'demo bars give no price');
  });
});

describe('the price of the pair', () => {
  test('a load of another pair forgets the last pair\'s price until its own bars or quote come', async () => {
    let release;
    const gate = new Promise((r) => { release = r; });
    const windows = [{ id: 'w1', symbol: 'XAUUSD', timeframe: 'D1' }, { id: 'w2', symbol: 'EURUSD', timeframe: 'D1' }];
    const s = setup({ windows, answers: [() => reply(260), () => gate] });
    await settle(s.clock, s.chart.loadChartData('XAUUSD', 'D1', 'w1'));
    assert.ok(s.chart.getLastPrice() > 0, 'the loaded pair has its price');
    const next = s.chart.loadChartData('EURUSD', 'D1', 'w2');
    await s.clock.advance(1);
    assert.equal(s.chart.getSymbol(), 'EURUSD');
    assert.equal(s.chart.getLastPrice(), 0, 'no price of XAUUSD read as EURUSD\'s');
    release(reply(260));
    await settle(s.clock, next);
    assert.ok(s.chart.getLastPrice() > 0);
  });
  test('a window shown from its cached bars forgets the other pair\'s price too', async () => {
    const windows = [{ id: 'w1', symbol: 'XAUUSD', timeframe: 'D1' }, { id: 'w2', symbol: 'EURUSD', timeframe: 'D1' }];
    const s = setup({ windows, answers: [() => reply(260), () => reply(260, 86400, 10)] });
    await settle(s.clock, s.chart.loadChartData('XAUUSD', 'D1', 'w1'));
    await settle(s.clock, s.chart.loadChartData('EURUSD', 'D1', 'w2'));
    assert.ok(s.chart.getLastPrice() < 20, 'EURUSD has its own price');
    Object.assign(s.live.hooks.state, { currentBid: 10.08, currentAsk: 10.09, quoteSynthetic: false });   // a quote of EURUSD
    assert.equal(s.chart.getBid(), 10.08);
    assert.ok(s.chart.showCachedWindow('w1'), 'w1 comes back from its book');
    assert.equal(s.chart.getSymbol(), 'XAUUSD');
    const price = s.chart.getLastPrice();
    assert.ok(price === 0 || price > 2000, `no price of EURUSD read as XAUUSD's (${price})`);
    assert.deepEqual([s.chart.getBid(), s.chart.getAsk()], [0, 0], 'no bid or ask of EURUSD read as XAUUSD\'s');
  });
});

describe('overlapping loads', () => {
  test('an older load never replaces the newer pair\'s bars but is kept for its window', async () => {
    let release;
    const gate = new Promise((r) => { release = r; });
    const windows = [{ id: 'w1', symbol: 'XAUUSD', timeframe: 'D1' }, { id: 'w2', symbol: 'EURUSD', timeframe: 'D1' }];
    const s = setup({ windows, answers: [() => gate, () => reply(260)] });
    const older = s.chart.loadChartData('XAUUSD', 'D1', 'w1');
    await s.clock.advance(1);
    await settle(s.clock, s.chart.loadChartData('EURUSD', 'D1', 'w2'));
    release(reply(250));
    assert.equal(await settle(s.clock, older), false);
    assert.equal(s.chart.getSymbol(), 'EURUSD');
    assert.equal(s.chart.getCandles().length, 260);
    assert.equal(s.chart.getBook('w1').candles.length, 250, 'the older bars went to the window that asked');
    assert.equal(s.chart.getBook('w1').source, 'live');
    assert.equal(s.chart.isLoadBusy(), false);
  });
});
