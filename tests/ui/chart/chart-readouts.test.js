// The chart readouts' rules: the bar under the crosshair, shapes in pips (from the price terms,
// broker figures included), the data window's rows and place, the indicator rows' cache, one
// crosshair subscription per chart, the bar statistics and their tick count, the scrolling band's
// state and geometry, and the open-price lines' fetch rule, labels and label boxes.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const fresh = () => loadScripts(['js/bridge/fields.js', 'js/bridge/price-terms.js', 'js/indicators/classic-core.js',
  'js/indicators/classic-levels.js', 'js/indicators/classic-patterns.js', 'js/chart/chart-readouts-logic.js']);
const plain = (v) => JSON.parse(JSON.stringify(v));
// Results come from another realm (the vm context): compared as plain data.
const same = (actual, want, message) => assert.deepEqual(plain(actual), want, message);
const valueOf = (rows, key) => rows.find((r) => r.key === key)?.value;

describe('the bar under the crosshair', () => {
  const L = fresh().readoutsLogic;
  const bars = [100, 200, 300, 600].map((time) => ({ time }));
  for (const [time, want, why] of [
    [200, 1, 'a bar opening at that time'],
    [250, 1, 'between two bars: the earlier'],
    [599, 2, 'across a gap in the times'],
    [900, 3, 'after the newest: the newest'],
    [99, -1, 'before the first: none'],
    [100, 0, 'the first'],
    [NaN, -1, 'no time'],
  ]) test(why, () => assert.equal(L.barIndexAt(bars, time), want));
  test('no bars', () => assert.equal(L.barIndexAt([], 100), -1));
});

describe('shapes in pips come from the price terms, broker figures included', () => {
  // symbol, broker figures or null, bar, range row, upper wick row, body row
  const cases = [
    ['EURUSD', null, { open: 1.1, high: 1.1012, low: 1.0995, close: 1.1005 }, '17 pips', '7.0 · 41.2%', '5.0 · 29.4%'],
    ['USDJPY', null, { open: 150, high: 150.12, low: 149.95, close: 150.05 }, '17 pips', '7.0 · 41.2%', '5.0 · 29.4%'],
    ['XAUUSD', null, { open: 2000, high: 2001.2, low: 1999.5, close: 2000.5 }, '170 pips', '70.0 · 41.2%', '50.0 · 29.4%'],
    // Names the price terms know and an older table did not (SOL, a ".b" gold with three digits).
    ['SOLUSD', null, { open: 100, high: 101.2, low: 99.5, close: 100.5 }, '17 pips', '7.0 · 41.2%', '5.0 · 29.4%'],
    ['XAUUSD.b', { digits: 3 }, { open: 2000, high: 2001.2, low: 1999.5, close: 2000.5 }, '170 pips', '70.0 · 41.2%', '50.0 · 29.4%'],
    // The broker's digits win over the name: an index quoted with 2 digits has a pip of 0.01.
    ['US30', { digits: 2, point: 0.01 }, { open: 40000, high: 40012, low: 39995, close: 40005 }, '1700 pips', '700 · 41.2%', '500 · 29.4%'],
  ];
  for (const [symbol, broker, bar, range, upper, body] of cases) {
    test(`${symbol}${broker ? ' with broker figures' : ''}`, () => {
      const Z = fresh();
      if (broker) Z.priceSpec.setBrokerSpec(symbol, broker);
      const rows = Z.readoutsLogic.dataWindowRows({ symbol, timeframe: 'M5', bar: { time: 0, ...bar } });
      assert.equal(valueOf(rows, 'cdw.range'), range);
      assert.equal(valueOf(rows, 'cdw.upperShadow'), upper);
      assert.equal(valueOf(rows, 'cdw.body'), body);
      const stats = Z.readoutsLogic.barStatsFigures(bar, 0, symbol);
      assert.equal(stats.maxPips, Z.priceSpec.priceDiffToPips(bar.high - bar.low, symbol, broker || undefined));
    });
  }

  test('a bar whose high equals its low shows no shares', () => {
    const rows = fresh().readoutsLogic.dataWindowRows({ symbol: 'EURUSD', bar: { time: 0, open: 1.1, high: 1.1, low: 1.1, close: 1.1 } });
    assert.equal(valueOf(rows, 'cdw.range'), '0 pips');
    for (const key of ['cdw.upperShadow', 'cdw.lowerShadow', 'cdw.body']) assert.equal(valueOf(rows, key), '0.0 · —');
  });

  test('pip figures: whole from 100 up, one decimal below', () => {
    const L = fresh().readoutsLogic;
    same([99.94, 100, 1234.5, -150.4, NaN].map(L.formatPips), ['99.9', '100', '1235', '-150', '—']);
  });
});

describe('the data window rows', () => {
  const L = fresh().readoutsLogic;
  const bar = { time: Date.UTC(2026, 11, 16, 9, 5) / 1000, open: 1.1, high: 1.1012, low: 1.0995, close: 1.1005 };

  test('order, title, prices in the symbol digits (2..5), the time in UTC fields', () => {
    const rows = L.dataWindowRows({ symbol: 'EURUSD', timeframe: 'M5', bar, volume: 12.4, lang: 'zh-CN' });
    same(rows.map((r) => r.label), ['数据窗口 · EURUSD · M5', '时间', '开', '高', '低', '收', '波幅', '上影线', '下影线', '实体', '成交量']);
    assert.equal(valueOf(rows, 'cdw.time'), '12/16 09:05');
    assert.equal(valueOf(rows, 'cdw.high'), '1.10120');
    assert.equal(valueOf(rows, 'cdw.volume'), '12');
    const btc = L.dataWindowRows({ symbol: 'BTCUSD', bar: { ...bar, open: 60000.25 } });
    assert.equal(valueOf(btc, 'cdw.open'), '60000.25', 'one-digit symbols still show two');
  });

  test('no volume row unless positive; indicator rows after a separator and heading', () => {
    const rows = L.dataWindowRows({ symbol: 'EURUSD', bar, volume: 0, indicatorRows: [{ key: 'x', label: 'RSI #1', value: '55.00' }] });
    same(rows.slice(-4).map((r) => [r.kind, r.label]), [['row', '实体'], ['sep', ''], ['head', '指标'], ['row', 'RSI #1']]);
  });

  test('locale tags of the interface languages', () => {
    same(['zh-TW', 'zh-CN', 'zh', 'ja', 'ko', 'en', ''].map(L.localeTag), ['zh-TW', 'zh-CN', 'zh-CN', 'ja-JP', 'ko-KR', 'en-US', 'en-US']);
  });

  test('placement beside the point, flipped at the edges, kept 10 px inside', () => {
    // point x, y, box w, h, container w, h -> left, top
    for (const [args, want] of [
      [[100, 100, 200, 150, 1000, 600], { left: 114, top: 114 }],
      [[900, 100, 200, 150, 1000, 600], { left: 686, top: 114 }],
      [[100, 500, 200, 150, 1000, 600], { left: 114, top: 336 }],
      [[100, 100, 200, 700, 1000, 600], { left: 114, top: 10 }],
      [[5, 5, 200, 150, 150, 600], { left: 10, top: 19 }],
    ]) same(L.placeBox(...args), want, JSON.stringify(args));
  });
});

describe('indicator rows: cached per instance by the data fingerprint', () => {
  const bars = Array.from({ length: 120 }, (_, i) => ({ time: 1e6 + i * 60, open: 1 + i / 1e4, high: 1.001 + i / 1e4, low: 0.999 + i / 1e4, close: 1.0004 + i / 1e4 }));
  const instances = [
    { id: 'RSI#1', key: 'RSI', on: true, params: { period: 14 } },
    { id: 'RSI#2', key: 'RSI', on: true, params: { period: 7 } },
    { id: 'MA#3', key: 'MA', on: true, params: { p1: 10, p2: 0, p3: 0 } },
    { id: 'BOLL#1', key: 'BOLL', on: false, params: {} },
  ];

  test('rows carry the instance number; hidden instances give none', () => {
    const L = fresh().readoutsLogic;
    const cache = L.createIndicatorCache();
    const rows = L.indicatorRowsAt(cache.rowsFor(L.indicatorSources({}, instances, () => ({})), bars, []), 119, 5);
    same(rows.map((r) => r.label), ['RSI #1', 'RSI #2', 'MA10 #3']);
    assert.equal(rows[2].value, (bars.slice(110).reduce((s, b) => s + b.close, 0) / 10).toFixed(5));
  });

  test('computed once per instance while the fingerprint holds; a new close, new parameters or a gone instance count', () => {
    const L = fresh().readoutsLogic;
    const cache = L.createIndicatorCache();
    const sources = L.indicatorSources({}, instances, () => ({}));
    cache.rowsFor(sources, bars, []);
    assert.equal(cache.computed(), 3);
    for (let i = 0; i < 50; i++) cache.rowsFor(sources, bars.slice(), []);  // crosshair moves: new lists, same data
    assert.equal(cache.computed(), 3);
    const ticked = bars.slice(0, -1).concat({ ...bars[119], close: 1.02 });
    cache.rowsFor(sources, ticked, []);
    assert.equal(cache.computed(), 6);
    const changed = L.indicatorSources({}, [{ ...instances[0], params: { period: 21 } }, instances[1]], () => ({}));
    cache.rowsFor(changed, ticked, []);
    assert.equal(cache.computed(), 7, 'only the edited instance');
    assert.equal(cache.size(), 2, 'MA#3 no longer shown');
  });

  test('switched-on keys use the template; the pivots need days of bars', () => {
    const L = fresh().readoutsLogic;
    const src = L.indicatorSources({ PIVOT: true, VOL: true, MA: false }, [], (key) => ({ key }));
    same(src, [{ id: 'PIVOT', key: 'PIVOT', params: { key: 'PIVOT' }, suffix: '' }]);
    const rows = L.indicatorRowsAt(L.createIndicatorCache().rowsFor(src, bars, []), 5, 5);
    same(rows.map((r) => r.label), ['PP', 'R1', 'S1']);
  });
});

describe('one crosshair subscription per chart object', () => {
  const fakeChart = () => {
    const handlers = new Set();
    return { handlers, subscribeCrosshairMove: (h) => handlers.add(h), unsubscribeCrosshairMove: (h) => handlers.delete(h) };
  };
  test('binding the same chart again does nothing; a new chart takes the handler from the old', () => {
    const L = fresh().readoutsLogic;
    const handler = () => {};
    const b = L.crosshairBinder(handler);
    const a = fakeChart(), c = fakeChart();
    assert.equal(b.bind(a), true);
    assert.equal(b.bind(a), false);
    assert.equal(a.handlers.size, 1);
    assert.equal(b.bind(c), true);
    assert.equal(a.handlers.size, 0, 'the old chart keeps no handler');
    assert.ok(c.handlers.size === 1 && c.handlers.has(handler));
    b.unbind();
    assert.equal(c.handlers.size, 0);
  });
  test('a removed chart that throws on unsubscribe does not stop the rebind', () => {
    const L = fresh().readoutsLogic;
    const b = L.crosshairBinder(() => {});
    b.bind({ subscribeCrosshairMove() {}, unsubscribeCrosshairMove() { throw new Error('Object is disposed'); } });
    const c = fakeChart();
    assert.equal(b.bind(c), true);
    assert.equal(c.handlers.size, 1);
  });
});

describe('bar statistics', () => {
  const L = fresh().readoutsLogic;

  test('ticks: changed positive prices count, a new bar and a reset restart', () => {
    const c = L.createTickCounter();
    c.onBar(100);
    for (const p of [1.1, 1.1, 1.1, 0, -1, NaN, 1.2, 1.1]) c.onTick(p);
    assert.equal(c.count(), 3, 'three equal prices are one tick');
    assert.equal(c.onBar(100), false);
    assert.equal(c.count(), 3);
    assert.equal(c.onBar(160), true);
    assert.equal(c.count(), 0);
    c.onTick(1.3);
    c.reset();
    assert.equal(c.count(), 0);
  });

  test('figures: the Fibo position by direction, clamped; a missing close takes the last price, else the open', () => {
    // bar, last price -> fibo, rising, upper %, lower %
    for (const [bar, last, want] of [
      [{ open: 1, high: 2, low: 0, close: 1.5 }, 0, [75, true, 25, 50]],
      [{ open: 1.5, high: 2, low: 0, close: 0.5 }, 0, [75, false, 25, 25]],
      [{ open: 1, high: 2, low: 0 }, 1.8, [90, true, 10, 50]],
      [{ open: 1, high: 2, low: 0 }, 0, [50, true, 50, 50]],
      [{ open: 1, high: 1, low: 1, close: 1 }, 0, [0, true, 0, 0]],
    ]) {
      const f = L.barStatsFigures(bar, last, 'EURUSD');
      same([f.fibo, f.rising, f.upperPct, f.lowerPct].map((v) => (typeof v === 'number' ? Number(v.toFixed(6)) : v)), want, JSON.stringify(bar));
    }
  });

  test('placement beside the newest bar', () => {
    // x, high y, box w, h, container w -> left, top
    for (const [args, want] of [
      [[400, 200, 150, 100, 1000], { left: 410, top: 90 }],
      [[850, 200, 150, 100, 1000], { left: 690, top: 90 }],
      [[NaN, 200, 150, 100, 1000], { left: 780, top: 90 }],
      [[1200, 200, 150, 100, 1000], { left: 780, top: 90 }],
      [[400, 60, 150, 100, 1000], { left: 410, top: 84 }],
      [[400, NaN, 150, 100, 1000], { left: 410, top: 48 }],
    ]) same(L.placeStatsBox(...args), want, JSON.stringify(args));
  });
});

describe('the scrolling band', () => {
  const L = fresh().readoutsLogic;

  test('the stored state is repaired', () => {
    const s = L.readScrollState({ text: 'x'.repeat(120), color: 'red;background:url(x)', speed: 99, size: 5, x: 2, y: -1, w: 'a', on: true });
    assert.equal(s.text.length, 80);
    const { text, ...rest } = s;
    same(rest, { color: '#f5e6c8', speed: 28, size: 28, x: 1, y: 0, w: 0.52, on: true });
    same(L.readScrollState('garbage'), plain(L.SCROLL_DEFAULTS));
    assert.equal(L.readScrollState({ color: '#7EC8FF' }).color, '#7ec8ff');
  });

  test('geometry from the fractions within the limits', () => {
    // state, container w, h -> box
    for (const [st, w, h, want] of [
      [{ x: 0.12, y: 0.28, w: 0.52 }, 1000, 600, { left: 120, top: 168, width: 520 }],
      [{ x: 0.99, y: 0.99, w: 1 }, 1000, 600, { left: 920, top: 552, width: 984 }],
      [{ x: 0, y: 0, w: 0.05 }, 1000, 600, { left: 8, top: 8, width: 180 }],
    ]) same(L.bandGeometry(st, w, h), want);
  });

  test('the corner handle and the wheel', () => {
    same(L.resizeBand(84, 500, 100, 20, 1000), { size: 112, width: 600 });
    same(L.resizeBand(84, 500, -1000, -900, 1000), { size: 28, width: 180 });
    same(L.resizeBand(170, 900, 200, 0, 1000), { size: 180, width: 984 });
    same([L.wheelSize(84, -1), L.wheelSize(84, 1), L.wheelSize(178, -1), L.wheelSize(30, 1)], [90, 78, 180, 28]);
  });
});

describe('open-price lines', () => {
  const L = fresh().readoutsLogic;
  const at = 1_000_000_000;

  test('the fetch rule', () => {
    const day = 86400 * 20000;
    // entry, now, open of the bar holding now -> due
    for (const [entry, now, barNow, want, why] of [
      [null, at, day, true, 'missing'],
      [{ open: 1, time: day, fetchedAt: at - 5000 }, at, day, false, 'fresh'],
      [{ open: 1, time: day, fetchedAt: at - 59000 }, at, day, false, 'under a minute, same bar'],
      [{ open: 1, time: day, fetchedAt: at - 61000 }, at, day, true, 'over a minute'],
      [{ open: 1, time: day, fetchedAt: at - 9000 }, at, day + 86400, true, 'a new day began, over 8 s'],
      [{ open: 1, time: day, fetchedAt: at - 5000 }, at, day + 86400, false, 'a new day began, under 8 s'],
      [{ open: 1, time: day, fetchedAt: at - 9000 }, at, day + 1, false, 'a second later is the same bar'],
      [{ open: 1, time: day, fetchedAt: at - 9000 }, at, null, false, 'server clock unknown'],
      [{ open: NaN, time: 0, fetchedAt: at - 9000, failed: true }, at, day, true, 'failed, over 8 s'],
      [{ open: NaN, time: 0, fetchedAt: at - 3000, failed: true }, at, day, false, 'failed, under 8 s'],
    ]) assert.equal(L.openFetchDue(entry, now, barNow), want, why);
  });

  test('labels: signed delta in the symbol digits and signed quote points', () => {
    const Z = fresh();
    const O = Z.readoutsLogic;
    assert.equal(O.openLabel('H1', 1.1, 1.10831, 'EURUSD'), 'H1 | +0.00831 | +831');
    assert.equal(O.openLabel('D1', 2010, 2000.11, 'XAUUSD'), 'D1 | -9.89 | -989');
    assert.equal(O.openLabel('M5', 150, 150, 'USDJPY'), 'M5 | +0.000 | +0');
    Z.priceSpec.setBrokerSpec('XAUUSD', { digits: 3 });
    assert.equal(O.openLabel('D1', 2010, 2000.11, 'XAUUSD'), 'D1 | -9.890 | -9890');
  });

  test('label boxes stay 2 px apart and below the top', () => {
    const tops = L.stackLabels([{ tf: 'a', y: 100 }, { tf: 'b', y: 105 }, { tf: 'c', y: 5 }, { tf: 'd', y: 300 }]).map((b) => [b.tf, b.top]);
    same(tops, [['c', 2], ['a', 83], ['b', 101], ['d', 283]]);
  });

  test('stored timeframes: the seven codes once each, W1 refused', () => {
    same(L.readOpenTfs(['d1', 'W1', 'M5', 'M5', 'MN1', 3]), ['M5', 'D1']);
    same(L.readOpenTfs('H1'), []);
    assert.equal(L.isOpenTf('W1'), false);
  });
});
