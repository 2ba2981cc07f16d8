// The chart cell with a stand-in chart library and page, on a fake clock: the bars it hands out are
// copies, guest mode empties both series, a style reset is announced, and the calls it makes on the
// other layers when it creates a chart and when it is resized (with and without a size change),
// including the data window's binding to each chart it creates.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');

const T_END = Date.UTC(2026, 11, 16, 10, 0) / 1000;

function reply(n, step = 300, base = 2650) {
  const d = { opens: [], highs: [], lows: [], closes: [], times: [] };
  for (let i = 0; i < n; i++) {
    const p = base + Math.sin(i) * 3;
    d.opens.push(p); d.closes.push(p + 0.5); d.highs.push(p + 2); d.lows.push(p - 2); d.times.push(T_END - (n - 1 - i) * step);
  }
  return { ok: true, data: d };
}

// ---- a page: the elements the cell reads, each with a size that a test can change

function element(id, size = { width: 0, height: 0 }) {
  const classes = new Set();
  const props = {};
  return {
    id, hidden: false, textContent: '', dataset: {}, size, parentElement: null, props,
    classList: {
      toggle: (c, on) => { const v = on === undefined ? !classes.has(c) : !!on; if (v) classes.add(c); else classes.delete(c); return v; },
      contains: (c) => classes.has(c), add: (c) => classes.add(c), remove: (c) => classes.delete(c),
    },
    style: { setProperty: (k, v) => { props[k] = v; } },
    getBoundingClientRect() { return { width: this.size.width, height: this.size.height }; },
  };
}

function fakePage() {
  const els = {};
  for (const id of ['chartArea', 'chartGuestSplash', 'chartLoadBadge', 'chartDemoBadge', 'chartToast']) els[id] = element(id);
  els.zoltChartMount = element('zoltChartMount', { width: 900, height: 500 });
  els.chartContainer = element('chartContainer', { width: 900, height: 500 });
  const ready = [];
  const document = {
    readyState: 'loading',
    body: { classList: { contains: () => false } },
    getElementById: (id) => els[id] || null,
    querySelector: () => null,
    addEventListener: (type, fn) => { if (type === 'DOMContentLoaded') ready.push(fn); },
  };
  return { els, document, parsed: () => ready.splice(0).forEach((fn) => fn()) };
}

// ---- a chart library that keeps what it was given

function fakeLibrary(log) {
  const charts = [];
  const series = () => {
    let data = [];
    return {
      setData: (d) => { data = d; }, data: () => data, update: () => {}, applyOptions: () => {},
      priceScale: () => ({ applyOptions: () => {} }),
    };
  };
  return {
    charts,
    LightweightCharts: {
      CrosshairMode: { Normal: 0 },
      createChart(mount, opts) {
        const chart = {
          id: charts.length + 1, options: [opts], removed: false,
          applyOptions: (o) => { chart.options.push(o); log('chart.applyOptions', o); },
          addCandlestickSeries: () => (chart.candles = series()),
          addHistogramSeries: () => (chart.volumes = series()),
          timeScale: () => ({
            subscribeVisibleLogicalRangeChange: () => {}, setVisibleLogicalRange: () => {}, getVisibleLogicalRange: () => null,
            fitContent: () => {}, height: () => 28, scrollToRealTime: () => {},
          }),
          priceScale: () => ({ width: () => 64, applyOptions: () => {} }),
          subscribeCrosshairMove: () => {}, unsubscribeCrosshairMove: () => {},
          remove: () => { chart.removed = true; },
        };
        charts.push(chart);
        return chart;
      },
    },
  };
}

// session: whether the bridge client is connected; answers: one function per getRateOne call.
function setup({ session = true, answers = [] } = {}) {
  const clock = createFakeClock(T_END * 1000);
  const calls = [];
  const at = (name, detail) => calls.push({ name, at: clock.now() - t0, detail });
  let t0 = clock.now();
  const page = fakePage();
  const lib = fakeLibrary(at);
  const events = [];
  const store = new Map();
  const ctx = loadWindow(['js/shell/first-paint.js', 'js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/price-terms.js', 'js/chart/history.js', 'js/chart/demo-bars.js',
    'js/chart/price-format.js'], {
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    requestAnimationFrame: clock.requestAnimationFrame, Date: clock.Date,
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    dispatchEvent: (e) => { events.push({ type: e.type, detail: e.detail }); return true; },
    addEventListener: () => {},
    document: page.document,
    localStorage: { getItem: (k) => (store.has(k) ? store.get(k) : null), setItem: (k, v) => store.set(k, String(v)), removeItem: (k) => store.delete(k) },
    LightweightCharts: lib.LightweightCharts,
  });
  const ZOLT = ctx.ZOLT;
  const mt = { connected: session };
  ZOLT.define('mt', [], () => ({
    isConnected: () => mt.connected,
    getRateOne: () => { try { return Promise.resolve(answers.shift()()); } catch (e) { return Promise.reject(e); } },
    ratesToCandles: (d, tf) => ZOLT.candles.ratesToCandles(d, tf, { repair: false }),
    timeframeMinutes: (tf) => ZOLT.candles.timeframeMinutes(tf),
  }));
  const noop = () => {};
  const hooks = {};
  ZOLT.define('chartLive', [], () => ({
    attach: (h) => { hooks.live = h; }, start: noop, onPairChange: noop, updateHeadline: noop, pollLiveQuote: noop, startResyncTimer: noop,
    subscribeQuotePush: noop, migrateStyleSwitch: noop, INDICATOR_LAYERS: Object.freeze(['classicIndicators', 'chartIndicators']),
  }));
  const windows = [{ id: 'w1', symbol: 'XAUUSD', timeframe: 'M5' }];
  ZOLT.define('chartWindows', [], () => ({
    getWindows: () => windows.map((w) => ({ ...w })), getActiveWindowId: () => 'w1', activeWindow: () => ({ ...windows[0] }),
    scheduleWarmWindows: noop, ensureChartAfterLogin: noop,
  }));
  ZOLT.define('activity', [], () => ({ register: noop }));
  ZOLT.define('i18n', [], () => ({ dateLocale: () => 'zh-CN' }));
  runInto(ctx, ['js/chart/chart-series.js', 'js/chart/chart-cell.js']);
  // The layers the cell calls, loaded after it as in the page; each call is kept with its time.
  const layer = (name, members) => ZOLT.define(name, [], () => Object.fromEntries(members.map((m) => [m, (...args) => at(`${name}.${m}`, args[0])])));
  layer('classicIndicators', ['refresh']);
  layer('chartIndicators', ['refresh']);
  layer('chartMarks', ['reload', 'scheduleSync']);
  layer('chartSkin', ['scheduleDraw', 'retheme']);
  layer('overlays', ['relayoutDefaults', 'clampAllToPlot']);
  layer('eaChartDraw', ['scheduleDraw']);
  layer('chartDataWindow', ['bind']);
  const restart = () => { t0 = clock.now(); calls.length = 0; };
  // The times (ms after the restart) at which a layer's member was called.
  const times = (name) => calls.filter((c) => c.name === name).map((c) => c.at);
  const axes = [];
  const box = page.els.chartContainer;
  const setProperty = box.style.setProperty;
  box.style.setProperty = (k, v) => { if (k === '--chart-price-axis-w') axes.push(clock.now() - t0); setProperty(k, v); };
  return { chart: ZOLT.chart, clock, calls, times, restart, page, lib, events, store, mt, axes, restartAxes: () => { axes.length = 0; }, hooks };
}

async function settle(clock, p) {
  let done = false;
  p.then(() => { done = true; }, () => { done = true; });
  for (let i = 0; i < 200 && !done; i++) await clock.advance(100);
  return p;
}

describe('the bars handed out', () => {
  test('getCandles and getVolumes are frozen copies of the bars on screen: writing to them throws and changes nothing', async () => {
    const s = setup({ answers: [() => reply(300)] });
    assert.equal(await settle(s.clock, s.chart.loadChartData('XAUUSD', 'M5', 'w1')), true);
    const before = JSON.stringify([s.chart.getCandles(), s.chart.getVolumes()]);
    const c = s.chart.getCandles();
    const v = s.chart.getVolumes();
    const writes = [
      () => { c[c.length - 1].close = -1; }, () => { c[0].time = 0; }, () => { c.push({ time: 1 }); }, () => { c.length = 0; },
      () => { v[v.length - 1].value = -1; }, () => { v[v.length - 1].color = 'red'; }, () => { v.reverse(); },
    ];
    for (const w of writes) assert.throws(w, { name: 'TypeError' });
    assert.equal(s.chart.getCandles().at(-1).close, reply(300).data.closes.at(-1));
    assert.equal(JSON.stringify([s.chart.getCandles(), s.chart.getVolumes()]), before);
    const shown = s.lib.charts.at(-1);
    assert.equal(shown.candles.data().at(-1).close, reply(300).data.closes.at(-1), 'nor the bars the chart library was given');
    assert.notEqual(shown.volumes.data().at(-1).value, -1);
    assert.equal(s.chart.getBook('w1').candles.at(-1).close, reply(300).data.closes.at(-1), 'nor the window\'s book');
    assert.notEqual(shown.candles.data(), c, 'the library keeps the cell\'s own list, not the copy');
  });

  test('one copy per change of the bars: the same list until a bar is written, a new one after each write', async () => {
    const s = setup({ answers: [() => reply(300)] });
    assert.equal(await settle(s.clock, s.chart.loadChartData('XAUUSD', 'M5', 'w1')), true);
    const live = s.hooks.live;
    assert.ok(live, 'the live path was handed the cell');
    const a = s.chart.getCandles();
    const av = s.chart.getVolumes();
    assert.equal(s.chart.getCandles(), a, 'no change, no new copy');
    assert.equal(s.chart.getVolumes(), av);
    assert.deepEqual([s.chart.getBarCount(), s.chart.getLastBar()], [300, a[299]], 'count and newest bar without a copy of the list');
    const last = a[299];
    const step = [
      // what the live path does         what the newest candle is after it               bars
      ['the forming bar moves', () => live.replaceLastBar({ ...last, close: last.close + 1, high: last.high + 1 }), last.close + 1, 300],
      // the same object written again with other fields: only the revision tells
      ['the forming bar moves again', () => {
        const bar = { ...last, close: last.close + 2 };
        live.replaceLastBar(bar);
        assert.equal(s.chart.getLastBar().close, last.close + 2);
        bar.close = last.close + 3;
        live.replaceLastBar(bar);
      }, last.close + 3, 300],
      ['a new bar opens', () => live.appendBar({ time: last.time + 300, open: 1, high: 2, low: 1, close: 2 }, { time: last.time + 300, value: 1, color: 'x' }), 2, 301],
      ['the bars are replaced', () => live.setBars(a.slice(0, 200).map((b) => ({ ...b })), av.slice(0, 200).map((x) => ({ ...x }))), a[199].close, 200],
    ];
    let prev = a;
    for (const [what, act, close, n] of step) {
      act();
      const now = s.chart.getCandles();
      assert.notEqual(now, prev, `${what}: a new copy`);
      assert.ok(Object.isFrozen(now) && Object.isFrozen(now.at(-1)), `${what}: frozen`);
      assert.deepEqual([now.length, now.at(-1).close, s.chart.getLastBar().close, s.chart.getBarCount()], [n, close, close, n], what);
      assert.equal(s.chart.getCandles(), now, `${what}: then the same copy again`);
      prev = now;
    }
    // The untouched head keeps its records, so readers can tell what changed by identity.
    const b = s.chart.getCandles();
    live.replaceLastBar({ ...b.at(-1), close: 9 });
    const after = s.chart.getCandles();
    assert.equal(after[0], b[0]);
    assert.equal(after[198], b[198]);
    assert.notEqual(after[199], b[199]);
  });

  test('repainted volume colours hand out a new volume list', async () => {
    const s = setup({ answers: [() => reply(300)] });
    assert.equal(await settle(s.clock, s.chart.loadChartData('XAUUSD', 'M5', 'w1')), true);
    const v = s.chart.getVolumes();
    s.chart.applyChartStyle({ up: '#010203', down: '#040506', volumeUp: '#111111', volumeDown: '#222222' });
    const w = s.chart.getVolumes();
    assert.notEqual(w, v);
    assert.deepEqual(w.map((x) => x.color), s.lib.charts.at(-1).volumes.data().map((x) => x.color), 'the copy shows the colours the library shows');
  });
});

describe('guest mode', () => {
  test('opening without a session empties both series: no bars, no demo badge, no price', async () => {
    const s = setup({ session: false });
    s.page.parsed();
    await s.clock.advance(1000);
    assert.equal(s.chart.isGuestMode(), true);
    assert.equal(s.chart.getSource(), 'mock');
    assert.equal(s.chart.getCandles().length, 0);
    assert.equal(s.chart.getVolumes().length, 0);
    const shown = s.lib.charts.at(-1);
    assert.ok(shown, 'the chart exists under the splash');
    assert.deepEqual([shown.candles.data().length, shown.volumes.data().length], [0, 0]);
    assert.equal(s.page.els.chartGuestSplash.hidden, false);
    assert.equal(s.page.els.chartDemoBadge.hidden, true, 'no demo bars to mark');
    assert.equal(s.chart.isDemo(), false);
    assert.equal(s.chart.getLastPrice(), 0);
  });

  test('opening without a session: the splash at once, the empty chart under it built after the first paint', async () => {
    const s = setup({ session: false });
    s.page.parsed();
    assert.equal(s.page.els.chartGuestSplash.hidden, false);
    assert.equal(s.chart.isGuestMode(), true);
    assert.deepEqual([s.lib.charts.length, s.chart.getChart()], [0, null], 'no chart built in the document\'s start');
    await s.clock.advance(40);
    assert.equal(s.lib.charts.length, 1);
    assert.equal(s.chart.getChart(), s.lib.charts[0]);
    // A session that came first built the chart itself: the late build adds none.
    const t = setup({ session: false });
    t.page.parsed();
    t.mt.connected = true;
    t.chart.setGuestMode(false);
    t.chart.ensureChart();
    await t.clock.advance(40);
    assert.equal(t.lib.charts.length, 1);
  });

  test('entering guest mode after live bars empties both series, hides the loading badge and outdates the load in flight', async () => {
    let release;
    const gate = new Promise((r) => { release = r; });
    const s = setup({ answers: [() => reply(300), () => gate] });
    await settle(s.clock, s.chart.loadChartData('XAUUSD', 'M5', 'w1'));
    assert.equal(s.chart.getSource(), 'live');
    const pending = s.chart.loadChartData('XAUUSD', 'M5', 'w1');
    await s.clock.advance(1);
    assert.equal(s.page.els.chartLoadBadge.hidden, false, 'the load shows its badge');
    s.mt.connected = false;
    s.chart.setGuestMode(true);
    assert.equal(s.page.els.chartLoadBadge.hidden, true);
    assert.equal(s.chart.getSource(), 'mock');
    const shown = s.lib.charts.at(-1);
    assert.deepEqual([s.chart.getCandles().length, s.chart.getVolumes().length], [0, 0]);
    assert.deepEqual([shown.candles.data().length, shown.volumes.data().length], [0, 0]);
    release(reply(300));
    assert.equal(await settle(s.clock, pending), false, 'the older load draws nothing');
    assert.deepEqual([shown.candles.data().length, s.chart.getCandles().length], [0, 0]);
  });
});

describe('the chart style', () => {
  test('resetChartStyle deletes the key and sends zolt:chart-style-change with the defaults', () => {
    const s = setup();
    s.chart.applyChartStyle({ openLineColor: '#ff0000', bg: '#123456' });
    assert.equal(JSON.parse(s.store.get('zolt_chart_style')).openLineColor, '#ff0000');
    s.events.length = 0;
    const applied = s.chart.resetChartStyle();
    assert.equal(s.store.has('zolt_chart_style'), false);
    const sent = s.events.filter((e) => e.type === 'zolt:chart-style-change');
    assert.equal(sent.length, 1);
    assert.equal(sent[0].detail.openLineColor, '#7eb6ff');
    assert.equal(sent[0].detail.bg, '#0b0e11');
    assert.deepEqual(sent[0].detail, applied);
  });
});

describe('the calls of creating a chart', () => {
  test('indicator refreshes at 250 and 280 ms, the data window bound with the chart at 300 ms, the floats re-laid out with the axes at 200 ms', async () => {
    const s = setup();
    s.restart();
    s.restartAxes();
    assert.equal(s.chart.ensureChart(), true);
    const made = s.lib.charts.at(-1);
    assert.deepEqual(s.times('chartMarks.reload'), [0], 'the marks bound at once');
    await s.clock.advance(1000);
    // The resizes after 0, 50 and 200 ms run on the next frame (16 ms): the first gives the chart
    // its size, the others find it unchanged and only re-synchronise the layers.
    assert.deepEqual(s.axes, [0, 16, 50, 200], 'axis sizes published now, after 50 and after 200 ms (and with the new size)');
    assert.deepEqual(s.times('chartIndicators.refresh'), [16, 250, 280]);
    assert.deepEqual(s.times('classicIndicators.refresh'), [16, 250, 280]);
    assert.deepEqual(s.times('chartDataWindow.bind'), [300]);
    assert.equal(s.calls.find((c) => c.name === 'chartDataWindow.bind').detail, made, 'bound with the new chart');
    assert.deepEqual(s.times('overlays.relayoutDefaults'), [16, 66, 200, 216]);
    assert.deepEqual(s.times('overlays.clampAllToPlot'), [16, 66, 200, 216]);
    assert.deepEqual(s.times('chartMarks.scheduleSync'), [16, 66, 216]);
    assert.deepEqual(s.times('eaChartDraw.scheduleDraw'), [16, 66, 216]);
  });

  test('hardRecreate binds the data window to the rebuilt chart 300 ms later, never to the removed one', async () => {
    const s = setup({ answers: [() => reply(300)] });
    s.chart.ensureChart();
    const first = s.lib.charts.at(-1);
    s.restart();
    await s.clock.advance(100);
    const done = s.chart.hardRecreate();
    const rebuilt = s.lib.charts.at(-1);
    assert.notEqual(rebuilt, first);
    assert.equal(first.removed, true);
    assert.equal(await settle(s.clock, done), true);
    await s.clock.advance(1000);
    const binds = s.calls.filter((c) => c.name === 'chartDataWindow.bind');
    assert.deepEqual(binds.map((c) => c.at), [400]);
    assert.equal(binds[0].detail, rebuilt);
  });
});

describe('the calls of a resize', () => {
  const LAYERS = ['chartMarks.scheduleSync', 'chartSkin.scheduleDraw', 'overlays.relayoutDefaults', 'overlays.clampAllToPlot', 'eaChartDraw.scheduleDraw'];
  const sizeOptions = (s) => s.calls.filter((c) => c.name === 'chart.applyOptions' && c.detail && 'width' in c.detail).map((c) => c.detail);

  async function ready() {
    const s = setup();
    s.chart.ensureChart();
    await s.clock.advance(1000);
    s.restart();
    return s;
  }

  test('an unchanged size only re-synchronises the dependent layers (marks, skin, floats, EA drawing)', async () => {
    const s = await ready();
    s.chart.resize();
    for (const name of LAYERS) assert.equal(s.times(name).length, 1, name);
    assert.deepEqual(sizeOptions(s), [], 'the chart keeps its size');
    assert.deepEqual([s.times('chartIndicators.refresh'), s.times('classicIndicators.refresh')], [[], []], 'no indicator redraw');
  });

  test('a new size: the chart takes it with a right offset of 4 bars, then the same layers plus the indicator layers redraw', async () => {
    const s = await ready();
    s.page.els.zoltChartMount.size = { width: 700.6, height: 420 };
    s.chart.resize();
    const [json] = sizeOptions(s).map((o) => JSON.stringify(o));
    assert.equal(json, JSON.stringify({ width: 700, height: 420, timeScale: { rightOffset: 4 } }));
    for (const name of [...LAYERS, 'chartIndicators.refresh', 'classicIndicators.refresh']) assert.equal(s.times(name).length, 1, name);
  });
});
