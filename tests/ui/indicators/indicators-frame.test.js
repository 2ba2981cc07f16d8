// The indicator library's frame: how it registers itself, the column bundle and its reuse, chart
// points, the period guard every member shares, empty input, and the bundle form giving the same
// bits as the bar list.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT } = require('../support/load-scripts');
const { loadClassic } = require('../support/indicator-lib');
const { randomBars } = require('../support/indicator-bars');

const FILE = path.join(UI_ROOT, 'js/indicators/classic-core.js');
const SOURCE = fs.readFileSync(FILE, 'utf8');
const classic = loadClassic();

// Every member that takes bars, called with its usual parameters; volumes where it takes them.
const BAR_MEMBERS = {
  atr: (b) => classic.atr(b, 14),
  donchian: (b) => classic.donchian(b, 20),
  keltner: (b) => classic.keltner(b, 20, 10, 2),
  kdj: (b) => classic.kdj(b, 9, 3, 3),
  vwap: (b) => classic.vwap(b, 'hlc3'),
  vwapClose: (b) => classic.vwap(b, 'close'),
  stoch: (b) => classic.stoch(b, 14, 3, 3),
  cci: (b) => classic.cci(b, 20),
  williamsR: (b) => classic.williamsR(b, 14),
  awesomeOsc: (b) => classic.awesomeOsc(b, 5, 34),
  ultimateOsc: (b) => classic.ultimateOsc(b, 7, 14, 28),
  obv: (b, v) => classic.obv(b, v),
  mfi: (b, v) => classic.mfi(b, v, 14),
  cmf: (b, v) => classic.cmf(b, v, 20),
  adl: (b, v) => classic.adl(b, v),
  adx: (b) => classic.adx(b, 14),
  psar: (b) => classic.psar(b, 0.02, 0.02, 0.2),
  ichimoku: (b) => classic.ichimoku(b, 9, 26, 52, 26),
  forceIndex: (b, v) => classic.forceIndex(b, v, 13),
  elderRay: (b) => classic.elderRay(b, 13),
  truerange: (b) => classic.truerange(b),
  appliedPriceSeries: (b) => classic.appliedPriceSeries(b, 'ohlc4'),
  toLineData: (b) => classic.toLineData(b, b.map ? b.map((x) => x.close) : Array.from(b.close)),
};

const CLOSE_MEMBERS = {
  sma: (c) => classic.sma(c, 20),
  ema: (c) => classic.ema(c, 20),
  rsi: (c) => classic.rsi(c, 14),
  bollinger: (c) => classic.bollinger(c, 20, 2),
  macd: (c) => classic.macd(c, 12, 26, 9),
  roc: (c) => classic.roc(c, 12),
  stochRsi: (c) => classic.stochRsi(c, 14, 14, 3, 3),
  bbi: (c) => classic.bbi(c),
  bias: (c) => classic.bias(c, 6),
  psy: (c) => classic.psy(c, 12),
  stdev: (c) => classic.stdev(c, 20),
  emaSkip: (c) => classic.emaSkip(c, 10),
  rmaSkip: (c) => classic.rmaSkip(c, 10),
};

// ---- registering -------------------------------------------------------------------------------

test('loads alone into a worker-like global, adding only ZOLT.indicators.classic', () => {
  const context = vm.createContext({});
  context.self = context;
  context.window = context;
  const before = Object.keys(context).sort();
  vm.runInContext(SOURCE, context, { filename: FILE });
  assert.deepEqual(Object.keys(context).sort(), [...before, 'ZOLT'].sort());
  assert.deepEqual(Object.keys(context.ZOLT), ['indicators']);
  assert.deepEqual(Object.keys(context.ZOLT.indicators), ['classic']);
  assert.deepEqual(Array.from(context.ZOLT.indicators.classic.sma([1, 2, 3], 2)), [null, 1.5, 2.5]);
});

test('joins an existing ZOLT and indicators object without replacing what is there', () => {
  const context = vm.createContext({});
  context.self = context;
  const other = { engine: 1 };
  context.ZOLT = { keep: true, indicators: other };
  vm.runInContext(SOURCE, context, { filename: FILE });
  assert.equal(context.ZOLT.keep, true);
  assert.equal(context.ZOLT.indicators, other);
  assert.equal(other.engine, 1);
  const first = other.classic;
  vm.runInContext(SOURCE, context, { filename: FILE });
  assert.equal(other.classic, first, 'a second load keeps the first library and its extensions');
});

test('extend adds members and refuses a name that exists, leaving the library as it was', () => {
  const context = vm.createContext({});
  context.self = context;
  vm.runInContext(SOURCE, context, { filename: FILE });
  const lib = context.ZOLT.indicators.classic;
  const zigzag = () => [];
  lib.extend({ zigzag });
  assert.equal(lib.zigzag, zigzag);
  assert.throws(() => lib.extend({ newOne: () => 1, sma: () => 'other' }), /sma already exists/);
  assert.equal(lib.newOne, undefined, 'a refused call adds nothing');
  assert.throws(() => lib.extend({ zigzag: () => 1 }), /zigzag already exists/);
  assert.throws(() => { 'use strict'; lib.sma = null; }, TypeError);
  assert.equal(typeof lib.sma, 'function');
});

test('colsAware is a frozen list naming the column-aware members', () => {
  assert.ok(Array.isArray(classic.colsAware) && Object.isFrozen(classic.colsAware));
  assert.equal(new Set(classic.colsAware).size, classic.colsAware.length);
  for (const name of ['atr', 'kdj', 'vwap', 'ichimoku', 'stoch', 'obv', 'adx', 'psar', 'toLineData', 'forceIndex', 'elderRay']) {
    assert.ok(classic.colsAware.includes(name), name);
  }
  // members taking closes are computed on the page thread
  for (const name of ['sma', 'ema', 'bollinger', 'rsi', 'macd', 'roc', 'stochRsi']) assert.ok(!classic.colsAware.includes(name), name);
});

// ---- the column bundle -------------------------------------------------------------------------

test('columnsOf builds the six columns once per list and returns a bundle as it is', () => {
  const bars = [
    { time: 100, open: 1, high: 3, low: 0.5, close: 2, volume: 7 },
    { time: 160, open: 2, high: 4, low: 1, close: 3 },
    { time: 220, open: 3, high: 5, low: 2, close: 4, volume: -2 },
    { time: 280, open: 4, high: 6, low: 3, close: 5, volume: NaN },
  ];
  const cols = classic.columnsOf(bars);
  assert.equal(cols.__cols, true);
  assert.equal(cols.n, 4);
  assert.ok(classic.isCols(cols));
  for (const k of ['time', 'open', 'high', 'low', 'close', 'volume']) assert.ok(cols[k] instanceof Float64Array && cols[k].length === 4, k);
  assert.deepEqual(Array.from(cols.time), [100, 160, 220, 280]);
  assert.deepEqual(Array.from(cols.low), [0.5, 1, 2, 3]);
  assert.deepEqual(Array.from(cols.volume), [7, 0, 0, 0], 'volume only where above 0');
  assert.equal(classic.columnsOf(bars), cols, 'the same list object reuses its bundle');
  assert.equal(classic.columnsOf(cols), cols);
  assert.notEqual(classic.columnsOf(bars.slice()), cols, 'a fresh list gets its own bundle');
});

test('a list grown or shrunk in place is not served its stale bundle', () => {
  const bars = randomBars(50, 2);
  const first = classic.columnsOf(bars);
  bars.push({ time: bars[49].time + 300, open: 2, high: 3, low: 1, close: 2.5, volume: 1 });
  const grown = classic.columnsOf(bars);
  assert.equal(grown.n, 51);
  assert.equal(grown.close[50], 2.5);
  assert.equal(classic.atr(bars, 5).length, 51);
  bars.length = 10;
  assert.equal(classic.columnsOf(bars).n, 10);
  assert.equal(classic.sma(classic.appliedPriceSeries(bars, 'close'), 3).length, 10);
  assert.notEqual(first, grown);
});

test('isCols and columnsOf on what is not a bundle or a non-empty list', () => {
  for (const x of [null, undefined, 0, 'bars', {}, { __cols: 'yes' }, []]) {
    assert.equal(classic.columnsOf(x), null, String(x));
  }
  assert.equal(classic.isCols({ __cols: true }), true);
  for (const x of [null, undefined, [], { __cols: 1 }, 'x']) assert.equal(classic.isCols(x), false);
});

// ---- chart points ------------------------------------------------------------------------------

test('toLineData and toHistData keep the bars whose value is a number', () => {
  const bars = [10, 20, 30, 40].map((time) => ({ time, open: 1, high: 1, low: 1, close: 1 }));
  const values = [null, 1.5, NaN, 0];
  assert.deepEqual(classic.toLineData(bars, values), [{ time: 20, value: 1.5 }, { time: 40, value: 0 }]);
  const colour = (v, i) => `${v}@${i}`;
  assert.deepEqual(classic.toHistData(bars, values, colour), [
    { time: 20, value: 1.5, color: '1.5@1' }, { time: 40, value: 0, color: '0@3' },
  ]);
  assert.deepEqual(classic.toHistData(bars, values), [
    { time: 20, value: 1.5, color: undefined }, { time: 40, value: 0, color: undefined },
  ]);
  assert.deepEqual(classic.toLineData(classic.columnsOf(bars), values), classic.toLineData(bars, values));
  assert.deepEqual(classic.toLineData(bars, [1]), [{ time: 10, value: 1 }], 'values shorter than the bars');
  assert.deepEqual(classic.toLineData([], values), []);
  assert.deepEqual(classic.toLineData(bars, null), []);
});

// ---- the period guard --------------------------------------------------------------------------

test('periodOf: the integer part, raised to the minimum; null for what cannot be a period', () => {
  const rows = [
    [14, 1, 14], [14.9, 1, 14], [1, 1, 1], [1, 2, 2], [1.5, 2, 2], [3, 2, 3],
    [0, 1, null], [0.5, 1, null], [-3, 2, null], [NaN, 1, null], [Infinity, 1, null], [-Infinity, 1, null],
    ['14', 1, null], [null, 1, null], [undefined, 1, null], [true, 1, null],
  ];
  for (const [value, min, want] of rows) assert.equal(classic.periodOf(value, min), want, `${String(value)} / ${min}`);
});

// Every series of a member's result, flattened: a list, or each list of an object.
function seriesOf(result) {
  if (Array.isArray(result)) return [result];
  return Object.values(result).filter(Array.isArray);
}

test('a zero, negative or non-finite period gives all null from every member, never Infinity or NaN', () => {
  const bars = randomBars(120, 11);
  const closes = bars.map((b) => b.close);
  const vols = bars.map((b) => b.volume);
  const calls = {
    sma: (p) => classic.sma(closes, p), ema: (p) => classic.ema(closes, p), atr: (p) => classic.atr(bars, p),
    rsi: (p) => classic.rsi(closes, p), bollinger: (p) => classic.bollinger(closes, p, 2),
    macdFast: (p) => classic.macd(closes, p, 26, 9), macdSignal: (p) => classic.macd(closes, 12, 26, p),
    kdj: (p) => classic.kdj(bars, p, 3, 3), kdjK: (p) => classic.kdj(bars, 9, p, 3), kdjD: (p) => classic.kdj(bars, 9, 3, p),
    stoch: (p) => classic.stoch(bars, p, 3, 3), stochD: (p) => classic.stoch(bars, 14, p, 3), stochSmooth: (p) => classic.stoch(bars, 14, 3, p),
    cci: (p) => classic.cci(bars, p), williamsR: (p) => classic.williamsR(bars, p), roc: (p) => classic.roc(closes, p),
    stochRsi: (p) => classic.stochRsi(closes, p, 14, 3, 3), stochRsiK: (p) => classic.stochRsi(closes, 14, 14, p, 3),
    awesomeOsc: (p) => classic.awesomeOsc(bars, p, 34), ultimateOsc: (p) => classic.ultimateOsc(bars, 7, p, 28),
    mfi: (p) => classic.mfi(bars, vols, p), cmf: (p) => classic.cmf(bars, vols, p),
    ichimoku: (p) => classic.ichimoku(bars, p, 26, 52, 26), bias: (p) => classic.bias(closes, p), psy: (p) => classic.psy(closes, p),
    stdev: (p) => classic.stdev(closes, p), emaSkip: (p) => classic.emaSkip(closes, p), rmaSkip: (p) => classic.rmaSkip(closes, p),
  };
  for (const [name, call] of Object.entries(calls)) {
    for (const p of [0, -5, NaN, Infinity, 0.4]) {
      for (const s of seriesOf(call(p))) {
        assert.equal(s.length, 120, `${name}(${p})`);
        assert.ok(s.every((v) => v === null), `${name}(${p}) is all null`);
      }
    }
    // and a good period still gives finite numbers after the warm-up
    const good = seriesOf(call(5));
    assert.ok(good.every((s) => s.every((v) => v === null || Number.isFinite(v))), `${name}(5) finite`);
    assert.ok(good.every((s) => s.some((v) => v !== null)), `${name}(5) defined somewhere`);
  }
  const win = classic.windowHighLow(closes, closes, 0);
  assert.ok(win.high.every(Number.isNaN) && win.low.every(Number.isNaN));
});

test('donchian, keltner, adx, forceIndex and elderRay: a period of 0 or below is used as 2, a non-finite one gives all null', () => {
  const bars = randomBars(120, 11);
  const vols = bars.map((b) => b.volume);
  const calls = {
    donchian: (p) => classic.donchian(bars, p), keltnerMid: (p) => classic.keltner(bars, p, 10, 2),
    keltnerAtr: (p) => classic.keltner(bars, 20, p, 2), adx: (p) => classic.adx(bars, p),
    forceIndex: (p) => classic.forceIndex(bars, vols, p), elderRay: (p) => classic.elderRay(bars, p),
  };
  for (const [name, call] of Object.entries(calls)) {
    const two = call(2);
    assert.ok(seriesOf(two).every((s) => s.slice(30).every(Number.isFinite)), `${name}(2) has values`);
    for (const p of [1, 0.4, 0, -0.6, -5]) assert.deepEqual(call(p), two, `${name}(${p}) is ${name}(2)`);
    for (const p of [NaN, Infinity, -Infinity, '5']) {
      for (const s of seriesOf(call(p))) {
        assert.equal(s.length, 120, `${name}(${p})`);
        assert.ok(s.every((v) => v === null), `${name}(${p}) is all null`);
      }
    }
  }
  // adx with a period of 0 is adx with 2: ±DI from bar 2, ADX from bar 3.
  const adx0 = classic.adx(bars, 0);
  assert.deepEqual([adx0.plusDI.findIndex((v) => v !== null), adx0.adx.findIndex((v) => v !== null)], [2, 3]);
});

// ---- empty input and the two bar forms ---------------------------------------------------------

test('an empty list gives empty series and empty objects of series from every member', () => {
  const members = { ...BAR_MEMBERS, ...CLOSE_MEMBERS };
  for (const [name, call] of Object.entries(members)) {
    const out = call([], []);
    for (const s of seriesOf(out)) assert.deepEqual(s, [], name);
  }
  assert.equal(classic.ichimoku([], 9, 26, 52, 26).displacement, 26);
  for (const x of [null, undefined, 'bars']) assert.deepEqual(classic.atr(x, 14), [], String(x));
});

test('the bundle and the bar list give the same bits from every member, with and without volume lists', () => {
  const bars = randomBars(3000, 21);
  const cols = classic.columnsOf(bars);
  const vols = bars.map((b, i) => (i % 17 === 0 ? 0 : b.volume));
  for (const [name, call] of Object.entries(BAR_MEMBERS)) {
    assert.deepStrictEqual(call(cols, vols), call(bars, vols), name);
    assert.deepStrictEqual(call(cols), call(bars), `${name} without volumes`);
  }
  for (const [name, call] of Object.entries(CLOSE_MEMBERS)) {
    assert.deepStrictEqual(call(cols.close), call(bars.map((b) => b.close)), `${name} on a Float64Array`);
  }
});

test('every series is a plain list as long as the input, null or a finite number', () => {
  const bars = randomBars(2000, 8);
  const closes = bars.map((b) => b.close);
  const vols = bars.map((b) => b.volume);
  for (const [name, call] of Object.entries({ ...BAR_MEMBERS, ...CLOSE_MEMBERS })) {
    if (name === 'toLineData') continue;
    const arg = Object.hasOwn(CLOSE_MEMBERS, name) ? closes : bars;
    for (const s of seriesOf(call(arg, vols))) {
      assert.ok(Array.isArray(s), name);
      assert.equal(s.length, 2000, name);
      assert.ok(s.every((v) => v === null || Number.isFinite(v)), `${name}: null or finite`);
    }
  }
});
