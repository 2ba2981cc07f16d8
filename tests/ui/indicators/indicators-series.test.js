// The standard series against small hand-worked fixtures and, on 10,000 seeded random bars,
// against plain references written from each definition (a scan per window, a sum per window).
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadClassic } = require('../support/indicator-lib');
const { randomBars } = require('../support/indicator-bars');

const classic = loadClassic();
const BARS = randomBars(10000, 19);
const CLOSES = BARS.map((b) => b.close);
const VOLS = BARS.map((b) => b.volume);

// ---- small plain references ------------------------------------------------------------------

const windowOf = (arr, i, p) => arr.slice(Math.max(0, i - p + 1), i + 1);
const maxOf = (a) => a.reduce((m, x) => (x > m ? x : m), -Infinity);
const minOf = (a) => a.reduce((m, x) => (x < m ? x : m), Infinity);
const sumOf = (a) => a.reduce((s, x) => s + x, 0);
const meanOf = (a) => sumOf(a) / a.length;
const col = (bars, k) => bars.map((b) => b[k]);
const volOf = (v) => (typeof v === 'number' && v > 0 ? v : 1);

// A series from a function of the index, null before `from`.
function seriesFrom(n, from, at) {
  return Array.from({ length: n }, (_, i) => (i < from ? null : at(i)));
}

const refSma = (v, p) => seriesFrom(v.length, p - 1, (i) => meanOf(windowOf(v, i, p)));
const refStdev = (v, p) => seriesFrom(v.length, p - 1, (i) => {
  const w = windowOf(v, i, p);
  const m = meanOf(w);
  return Math.sqrt(sumOf(w.map((x) => (x - m) ** 2)) / p);
});
const refHigh = (v, p) => seriesFrom(v.length, p - 1, (i) => maxOf(windowOf(v, i, p)));
const refLow = (v, p) => seriesFrom(v.length, p - 1, (i) => minOf(windowOf(v, i, p)));
function refEma(v, p, from = 0) {
  const out = v.map(() => null);
  if (v.length - from < p) return out;
  const k = 2 / (p + 1);
  let prev = meanOf(v.slice(from, from + p));
  out[from + p - 1] = prev;
  for (let i = from + p; i < v.length; i++) out[i] = prev = v[i] * k + prev * (1 - k);
  return out;
}
const refTrueRange = (bars) => bars.map((b, i) => (i === 0 ? b.high - b.low
  : Math.max(b.high - b.low, Math.abs(b.high - bars[i - 1].close), Math.abs(b.low - bars[i - 1].close))));
const refRsv = (bars, p) => seriesFrom(bars.length, p - 1, (i) => {
  const w = windowOf(bars, i, p);
  const h = maxOf(col(w, 'high'));
  const l = minOf(col(w, 'low'));
  return h === l ? 50 : ((bars[i].close - l) / (h - l)) * 100;
});
function refRsi(c, p) {
  const out = c.map(() => null);
  if (c.length < p + 1) return out;
  const ch = (i) => c[i] - c[i - 1];
  let g = 0;
  let l = 0;
  for (let i = 1; i <= p; i++) (ch(i) >= 0 ? (g += ch(i)) : (l -= ch(i)));
  g /= p;
  l /= p;
  const value = () => (l === 0 ? 100 : 100 - 100 / (1 + g / l));
  out[p] = value();
  for (let i = p + 1; i < c.length; i++) {
    g = (g * (p - 1) + Math.max(ch(i), 0)) / p;
    l = (l * (p - 1) + Math.max(-ch(i), 0)) / p;
    out[i] = value();
  }
  return out;
}

// Same length, null exactly where expected, numbers within tol (relative above 1, absolute below).
function near(actual, expected, tol, label) {
  assert.equal(actual.length, expected.length, `${label}: length`);
  for (let i = 0; i < expected.length; i++) {
    const a = actual[i];
    const e = expected[i];
    if (e === null || a === null) {
      assert.equal(a, e, `${label}[${i}]`);
      continue;
    }
    const ok = Math.abs(a - e) <= tol * Math.max(1, Math.abs(e));
    if (!ok) assert.fail(`${label}[${i}]: ${a} against ${e}`);
  }
}

const firstIndex = (s) => s.findIndex((v) => v !== null);

// ---- the first defined index of every line -------------------------------------------------

test('each line is null through its warm-up and defined from its first index on', () => {
  const bars = BARS.slice(0, 200);
  const c = CLOSES.slice(0, 200);
  const v = VOLS.slice(0, 200);
  const ichimoku = classic.ichimoku(bars, 9, 26, 52, 26);
  const rows = [
    ['sma 20', classic.sma(c, 20), 19], ['ema 20', classic.ema(c, 20), 19], ['atr 14', classic.atr(bars, 14), 13],
    ['rsi 14', classic.rsi(c, 14), 14], ['bollinger 20', classic.bollinger(c, 20, 2).upper, 19],
    ['donchian 20', classic.donchian(bars).mid, 19], ['keltner upper', classic.keltner(bars, 20, 30, 2).upper, 29],
    ['keltner mid', classic.keltner(bars, 20, 30, 2).mid, 19],
    ['macd line', classic.macd(c, 12, 26, 9).macd, 25], ['macd signal', classic.macd(c, 12, 26, 9).signal, 25],
    ['macd hist', classic.macd(c, 12, 26, 9).hist, 25], ['kdj j', classic.kdj(bars, 9, 3, 3).j, 8],
    ['stoch k', classic.stoch(bars).k, 15], ['stoch d', classic.stoch(bars).d, 17], ['cci', classic.cci(bars), 19],
    ['williamsR', classic.williamsR(bars), 13], ['roc', classic.roc(c), 12], ['stochRsi k', classic.stochRsi(c).k, 16],
    ['stochRsi d', classic.stochRsi(c).d, 16], ['awesomeOsc', classic.awesomeOsc(bars), 33],
    ['ultimateOsc', classic.ultimateOsc(bars), 27], ['obv', classic.obv(bars, v), 0], ['mfi', classic.mfi(bars, v), 14],
    ['cmf', classic.cmf(bars, v), 19], ['adl', classic.adl(bars, v), 0], ['vwap', classic.vwap(bars), 0],
    ['adx +DI', classic.adx(bars, 14).plusDI, 14], ['adx', classic.adx(bars, 14).adx, 27], ['adx 14.9', classic.adx(bars, 14.9).adx, 27],
    ['psar', classic.psar(bars).sar, 1], ['psar dir', classic.psar(bars).dir, 1],
    ['tenkan', ichimoku.tenkan, 8], ['kijun', ichimoku.kijun, 25], ['bbi', classic.bbi(c), 23], ['bias 6', classic.bias(c, 6), 5],
    ['psy 12', classic.psy(c, 12), 12], ['forceIndex', classic.forceIndex(bars, v), 12], ['elderRay', classic.elderRay(bars).bull, 12],
    ['emaSkip after nulls', classic.emaSkip([null, null, ...c.slice(2)], 3), 4],
    ['rmaSkip after NaN', classic.rmaSkip([NaN, ...c.slice(1)], 4), 4],
    ['stdev 20', classic.stdev(c, 20), 19],
  ];
  for (const [label, series, first] of rows) {
    assert.equal(series.length, 200, label);
    assert.equal(firstIndex(series), first, label);
    assert.ok(series.slice(first).every((x) => Number.isFinite(x)), `${label}: defined from ${first} on`);
  }
});

test('short inputs: ema longer than the data, rsi with period and period + 1 closes', () => {
  assert.deepEqual(classic.ema([1, 2, 3], 4), [null, null, null]);
  assert.deepEqual(classic.sma([1, 2, 3], 4), [null, null, null]);
  assert.deepEqual(classic.rsi([1, 2, 3], 3), [null, null, null]);
  assert.deepEqual(classic.rsi([1, 2, 3, 2], 3), [null, null, null, 100 - 100 / (1 + (2 / 3) / (1 / 3))]);
  assert.deepEqual(classic.psar(BARS.slice(0, 2)), { sar: [null, null], dir: [null, null] });
  assert.deepEqual(classic.adx(BARS.slice(0, 14), 14).plusDI, new Array(14).fill(null));
  assert.deepEqual(classic.forceIndex(BARS.slice(0, 1), [5]), [null]);
  assert.deepEqual(classic.emaSkip([null, null, 1, 2], 3), [null, null, null, null]);
});

// ---- hand-worked values --------------------------------------------------------------------

// Four bars whose true ranges are 2, 2, 3, 1 (bar 0's is high - low), and a fifth with range 4.
const HAND = [
  { time: 0, open: 9, high: 10, low: 8, close: 9 },
  { time: 60, open: 9, high: 11, low: 9, close: 10 },
  { time: 120, open: 10, high: 12, low: 9, close: 11 },
  { time: 180, open: 11, high: 11, low: 8, close: 9 },
  { time: 240, open: 9, high: 13, low: 10, close: 12 },
];

test('hand-worked values of the averages, RSI and ATR', () => {
  near(classic.sma([2, 4, 6, 8, 12], 3), [null, null, 4, 6, 26 / 3], 1e-15, 'sma');
  assert.deepEqual(classic.ema([2, 4, 6, 8, 12], 3), [null, null, 4, 6, 9]);
  // changes +1, -1, +2, 0: seed gain 1 and loss 1 over 2; a change of 0 counts as a gain of 0
  near(classic.rsi([1, 2, 1, 3, 3], 2), [null, null, 50, 100 - 100 / 6, 100 - 100 / 6], 1e-12, 'rsi');
  assert.deepEqual(classic.truerange(HAND), [2, 2, 3, 3, 4]);
  // ATR is the EMA of the true range (k = 2/3 here), not Wilder's average: 2, then 3·2/3 + 2/3
  near(classic.atr(HAND, 2), [null, 2, 8 / 3, 3 * (2 / 3) + (8 / 3) * (1 / 3), 4 * (2 / 3) + (26 / 9) * (1 / 3)], 1e-12, 'atr');
  const tr = refTrueRange(BARS.slice(0, 40));
  assert.equal(classic.atr(BARS.slice(0, 40), 14)[13], meanOf(tr.slice(0, 14)), 'seed: the mean of the first 14 ranges');
});

test('adx: smoothed sums seeded as plain sums, ±DI from bar p, ADX from bar 2p - 1', () => {
  // bars 1..4: TR 2, 3, 3, 4; +DM 1, 1, 0, 2; -DM 0, 0, 1, 0. p = 2.
  // bar 2: sums TR 5, +DM 2, -DM 0 -> +DI 40, DX 100
  // bar 3: TR (5 + 3)/2 = 4, +DM (2 + 0)/2 = 1, -DM 0.5 -> +DI 25, -DI 12.5, DX 100/3; ADX (100 + 100/3)/2
  // bar 4: TR 4, +DM 1.5, -DM 0.25 -> +DI 37.5, -DI 6.25, DX 100·31.25/43.75
  const out = classic.adx(HAND, 2);
  const dx4 = (100 * 31.25) / 43.75;
  const adx3 = (100 + 100 / 3) / 2;
  near(out.plusDI, [null, null, 40, 25, 37.5], 1e-12, '+DI');
  near(out.minusDI, [null, null, 0, 12.5, 6.25], 1e-12, '-DI');
  near(out.adx, [null, null, null, adx3, (adx3 + dx4) / 2], 1e-12, 'adx');
  assert.deepEqual(classic.adx(HAND, 1), out, 'a period of 1 is raised to 2');
});

test('flat market: RSI 100, KDJ and stoch 50, %R -50, CCI and CMF 0, zero widths', () => {
  const flat = Array.from({ length: 60 }, (_, i) => ({ time: i * 60, open: 1.1, high: 1.1, low: 1.1, close: 1.1, volume: 10 }));
  const c = flat.map((b) => b.close);
  const v = flat.map((b) => b.volume);
  const kdj = classic.kdj(flat, 9, 3, 3);
  const bb = classic.bollinger(c, 20, 2);
  const adx = classic.adx(flat, 14);
  const rows = [
    ['rsi', classic.rsi(c, 14), 100], ['kdj k', kdj.k, 50], ['kdj d', kdj.d, 50], ['kdj j', kdj.j, 50],
    ['stoch k', classic.stoch(flat).k, 50], ['stoch d', classic.stoch(flat).d, 50], ['williamsR', classic.williamsR(flat), -50],
    ['cci', classic.cci(flat), 0], ['cmf', classic.cmf(flat, v), 0], ['adl', classic.adl(flat, v), 0], ['obv', classic.obv(flat, v), 0],
    ['mfi: no negative flow', classic.mfi(flat, v), 100], ['atr', classic.atr(flat, 14), 0], ['stdev', classic.stdev(c, 20), 0],
    ['bollinger width', bb.upper.map((x, i) => (x === null ? null : x - bb.lower[i])), 0],
    ['stochRsi', classic.stochRsi(c).k, 50], ['awesomeOsc', classic.awesomeOsc(flat), 0], ['roc', classic.roc(c), 0],
    ['psy', classic.psy(c, 12), 0], ['adx', adx.adx, 0], ['+DI', adx.plusDI, 0], ['force', classic.forceIndex(flat, v), 0],
  ];
  for (const [label, s, want] of rows) {
    const defined = s.filter((x) => x !== null);
    assert.ok(defined.length > 0, label);
    assert.ok(defined.every((x) => x === want), `${label}: ${defined.find((x) => x !== want)}`);
  }
  assert.ok(classic.ultimateOsc(flat).every((x) => x === null), 'ultimateOsc: every range sum is 0');
  assert.ok(classic.vwap(flat).every((x) => Math.abs(x - 1.1) < 1e-15));
});

test('a flat stretch after a volatile one: deviation-based lines are exactly flat again', () => {
  const bars = randomBars(400, 2);
  const last = bars[399];
  for (let i = 0; i < 40; i++) {
    const p = last.close;
    bars.push({ time: last.time + (i + 1) * 300, open: p, high: p, low: p, close: p, volume: 5 });
  }
  const c = bars.map((b) => b.close);
  const sd = classic.stdev(c, 20);
  const bb = classic.bollinger(c, 20, 2);
  const cci = classic.cci(bars, 20);
  for (let i = 420; i < 440; i++) {
    assert.equal(sd[i], 0, `stdev[${i}]`);
    assert.equal(bb.upper[i], bb.lower[i], `bollinger[${i}]`);
    assert.equal(cci[i], 0, `cci[${i}]`);
  }
  assert.equal(classic.ultimateOsc(bars, 7, 14, 28)[439], null, 'no range in any window');
  assert.equal(classic.mfi(bars, null, 14)[439], 100);
  // ranges 0.3, 0.6, 0.1 then none: a sliding float sum of them ends at -1.1e-16, not 0
  const uo = [0.3, 0.6, 0.1, 0, 0, 0].map((r, i) => ({ time: i, open: 1, high: 1 + r / 2, low: 1 - r / 2, close: 1 }));
  assert.equal(classic.ultimateOsc(uo, 3, 3, 3)[5], null);
  assert.ok(Math.abs(classic.ultimateOsc(uo, 3, 3, 3)[3] - 50) < 1e-9);
});

// ---- windows, averages and bands on 10,000 bars ----------------------------------------------

test('windowHighLow equals a scan of every window bit for bit, ties and all', () => {
  const high = col(BARS, 'high');
  const low = col(BARS, 'low');
  for (const p of [1, 2, 5, 14, 52, 300]) {
    const w = classic.windowHighLow(high, low, p);
    const toSeries = (f) => Array.from(f, (x) => (Number.isNaN(x) ? null : x));
    assert.deepEqual(toSeries(w.high), refHigh(high, p), `high ${p}`);
    assert.deepEqual(toSeries(w.low), refLow(low, p), `low ${p}`);
  }
  // a staircase of equal values, where a queue keeping the older of two equals goes wrong on expiry
  const steps = [3, 3, 1, 3, 3, 2, 2, 2, 5, 1, 1, 5];
  const w = classic.windowHighLow(steps, steps, 3);
  assert.deepEqual(Array.from(w.high).slice(2), refHigh(steps, 3).slice(2));
  assert.deepEqual(Array.from(w.low).slice(2), refLow(steps, 3).slice(2));
});

test('window extremes skip NaN entries: the extreme of the numbers in each window, NaN where there are none', () => {
  const values = [5, NaN, 3, NaN, NaN, NaN, 2, 7, NaN, 1];
  const scan = (better) => values.map((_, i) => {
    if (i < 2) return NaN;
    const nums = values.slice(i - 2, i + 1).filter((x) => !Number.isNaN(x));
    return nums.length === 0 ? NaN : nums.reduce((m, x) => (better(x, m) ? x : m));
  });
  const w = classic.windowHighLow(values, values, 3);
  assert.deepEqual(Array.from(w.high), scan((x, m) => x > m));
  assert.deepEqual(Array.from(w.low), scan((x, m) => x < m));
  // one NaN in long random columns: only the windows holding it read around it
  const high = col(BARS, 'high').slice(0, 500);
  high[250] = NaN;
  const got = classic.windowHighLow(high, high, 14).high;
  const want = refHigh(high.map((x) => (Number.isNaN(x) ? -Infinity : x)), 14);
  assert.deepEqual(Array.from(got).slice(13), want.slice(13));
  // the stochastic reads its extremes its own way; a bar with a NaN high or low is skipped there too,
  // at the last bar of a block of 14 as in the middle of one
  for (const [at, field] of [[153, 'high'], [200, 'low'], [13, 'low']]) {
    const bars = BARS.slice(0, 300).map((b, i) => (i === at ? { ...b, [field]: NaN } : b));
    const raw = refRsv(bars, 14);
    const k = seriesFrom(300, 15, (i) => meanOf(windowOf(raw, i, 3)));
    near(classic.stoch(bars, 14, 3, 3).k, k, 1e-12, `stoch k around a NaN ${field} at ${at}`);
  }
});

test('sma, ema, stdev, bollinger, donchian and keltner against their definitions', () => {
  for (const p of [1, 3, 20, 200]) {
    near(classic.sma(CLOSES, p), refSma(CLOSES, p), 1e-12, `sma ${p}`);
    near(classic.ema(CLOSES, p), refEma(CLOSES, p), 1e-12, `ema ${p}`);
    near(classic.stdev(CLOSES, p), refStdev(CLOSES, p), 1e-9, `stdev ${p}`);
  }
  const bb = classic.bollinger(CLOSES, 20, 2.5);
  const mid = refSma(CLOSES, 20);
  const sd = refStdev(CLOSES, 20);
  near(bb.mid, mid, 1e-12, 'bollinger mid');
  near(bb.upper, mid.map((m, i) => (m === null ? null : m + 2.5 * sd[i])), 1e-12, 'bollinger upper');
  near(bb.lower, mid.map((m, i) => (m === null ? null : m - 2.5 * sd[i])), 1e-12, 'bollinger lower');

  const dc = classic.donchian(BARS, 20.4);
  const hi = refHigh(col(BARS, 'high'), 20);
  const lo = refLow(col(BARS, 'low'), 20);
  assert.deepEqual(dc.upper, hi);
  assert.deepEqual(dc.lower, lo);
  assert.deepEqual(dc.mid, hi.map((h, i) => (h === null ? null : (h + lo[i]) / 2)));
  assert.deepEqual(classic.donchian(BARS, 1).upper, refHigh(col(BARS, 'high'), 2), 'at least 2');
  assert.deepEqual(classic.donchian(BARS), dc, 'default 20');

  const kc = classic.keltner(BARS, 20, 10, -1);
  const kMid = refEma(CLOSES, 20);
  const kAtr = refEma(refTrueRange(BARS), 10);
  near(kc.mid, kMid, 1e-12, 'keltner mid');
  near(kc.upper, kMid.map((m, i) => (m === null ? null : m + 2 * kAtr[i])), 1e-12, 'keltner upper (mult not positive: 2)');
  near(classic.atr(BARS, 14), refEma(refTrueRange(BARS), 14), 1e-12, 'atr');
});

test('emaSkip and rmaSkip start after the leading nulls, seeded with a plain mean', () => {
  const lead = [null, null, null, ...CLOSES.slice(3, 500)];
  near(classic.emaSkip(lead, 10), refEma(lead, 10, 3), 1e-12, 'emaSkip');
  const rma = classic.rmaSkip(lead, 10);
  assert.equal(firstIndex(rma), 12);
  assert.equal(rma[12], meanOf(lead.slice(3, 13)));
  assert.equal(rma[13], (rma[12] * 9 + lead[13]) / 10);
  assert.deepEqual(classic.emaSkip([null, 2, 4, 6, 8], 2), [null, null, 3, 5, 7]);
  assert.deepEqual(classic.appliedPriceSeries(HAND, 'hl2'), HAND.map((b) => (b.high + b.low) / 2));
  const sources = [['open', (b) => b.open], ['high', (b) => b.high], ['low', (b) => b.low], ['median', (b) => (b.high + b.low) / 2],
    ['typical', (b) => (b.high + b.low + b.close) / 3], ['hlc3', (b) => (b.high + b.low + b.close) / 3],
    ['weighted', (b) => (b.open + b.high + b.low + b.close) / 4], ['ohlc4', (b) => (b.open + b.high + b.low + b.close) / 4],
    ['close', (b) => b.close], ['anything', (b) => b.close], [undefined, (b) => b.close]];
  for (const [source, f] of sources) assert.deepEqual(classic.appliedPriceSeries(HAND, source), HAND.map(f), String(source));
});

// ---- oscillators on 10,000 bars ----------------------------------------------------------------

test('rsi, macd, kdj and stoch against their definitions', () => {
  for (const p of [2, 14, 50]) near(classic.rsi(CLOSES, p), refRsi(CLOSES, p), 1e-11, `rsi ${p}`);

  const m = classic.macd(CLOSES, 12, 26, 9);
  const f = refEma(CLOSES, 12);
  const s = refEma(CLOSES, 26);
  const line = f.map((x, i) => (x === null || s[i] === null ? null : x - s[i]));
  near(m.macd, line, 1e-12, 'macd line');
  // the signal is the EMA of the line with its warm-up counted as 0, shown where the line is
  const sig = refEma(line.map((x) => x ?? 0), 9).map((x, i) => (line[i] === null ? null : x));
  near(m.signal, sig, 1e-12, 'macd signal');
  near(m.hist, line.map((x, i) => (x === null ? null : x - sig[i])), 1e-12, 'macd hist');
  // every entry before 25 counts as 0, so the signal's first value is the line's times k = 0.2
  assert.equal(m.signal[25], m.macd[25] * 0.2 + 0 * (1 - 0.2));

  const rsv = refRsv(BARS, 9);
  let K = 50;
  let D = 50;
  const kdjK = [];
  const kdjD = [];
  const kdjJ = [];
  rsv.forEach((r) => {
    if (r === null) return kdjK.push(null) && kdjD.push(null) && kdjJ.push(null);
    K = (2 * K + r) / 3;
    D = (2 * D + K) / 3;
    kdjK.push(K);
    kdjD.push(D);
    kdjJ.push(3 * K - 2 * D);
  });
  const kdj = classic.kdj(BARS, 9, 3, 3);
  near(kdj.k, kdjK, 1e-12, 'kdj k');
  near(kdj.d, kdjD, 1e-12, 'kdj d');
  near(kdj.j, kdjJ, 1e-12, 'kdj j');

  const raw = refRsv(BARS, 14);
  const k = seriesFrom(raw.length, 13 + 2, (i) => meanOf(windowOf(raw, i, 3)));
  const d = seriesFrom(raw.length, 13 + 2 + 4, (i) => meanOf(windowOf(k, i, 5)));
  const st = classic.stoch(BARS, 14, 5, 3);
  near(st.k, k, 1e-12, 'stoch k');
  near(st.d, d, 1e-12, 'stoch d');
});

test('macd, stoch and bollinger for any order of periods and any length, against their definitions', () => {
  // MACD: the fast period above the slow one, the signal longer than both, lengths at each start
  for (const [f, sl, g, n] of [[12, 26, 9, 400], [26, 12, 9, 400], [5, 8, 30, 400], [3, 3, 1, 60], [1, 2, 2, 60],
    [12, 26, 9, 26], [12, 26, 9, 25], [12, 26, 40, 39], [12, 26, 40, 40]]) {
    const c = CLOSES.slice(0, n);
    const fast = refEma(c, f);
    const slow = refEma(c, sl);
    const line = fast.map((x, i) => (x === null || slow[i] === null ? null : x - slow[i]));
    const sig = refEma(line.map((x) => x ?? 0), g).map((x, i) => (line[i] === null ? null : x));
    const m = classic.macd(c, f, sl, g);
    const label = `macd ${f}/${sl}/${g} over ${n}`;
    near(m.macd, line, 1e-12, label);
    near(m.signal, sig, 1e-12, `${label} signal`);
    near(m.hist, line.map((x, i) => (x === null || sig[i] === null ? null : x - sig[i])), 1e-12, `${label} hist`);
  }
  // Stochastic: windows of 1, windows as long as the data, long smoothing
  for (const [kp, dp, sk, n] of [[1, 1, 1, 50], [14, 3, 3, 14], [14, 3, 3, 15], [5, 9, 7, 300], [40, 2, 1, 300], [300, 3, 3, 300]]) {
    const bars = BARS.slice(0, n);
    const raw = refRsv(bars, kp);
    const k = seriesFrom(n, kp - 1 + sk - 1, (i) => meanOf(windowOf(raw, i, sk)));
    const d = seriesFrom(n, kp - 1 + sk - 1 + dp - 1, (i) => meanOf(windowOf(k, i, dp)));
    const st = classic.stoch(bars, kp, dp, sk);
    near(st.k, k, 1e-12, `stoch ${kp}/${dp}/${sk} over ${n} k`);
    near(st.d, d, 1e-12, `stoch ${kp}/${dp}/${sk} over ${n} d`);
  }
  // Bollinger: a window of 1 (no width), one as long as the data
  for (const [p, n] of [[1, 30], [20, 20], [20, 19], [7, 300]]) {
    const c = CLOSES.slice(0, n);
    const mid = refSma(c, p);
    const sd = refStdev(c, p);
    const bb = classic.bollinger(c, p, 2);
    near(bb.mid, mid, 1e-12, `bollinger ${p} over ${n} mid`);
    near(bb.upper, mid.map((x, i) => (x === null ? null : x + 2 * sd[i])), 1e-9, `bollinger ${p} over ${n} upper`);
    near(bb.lower, mid.map((x, i) => (x === null ? null : x - 2 * sd[i])), 1e-9, `bollinger ${p} over ${n} lower`);
  }
});

test('results share no storage: a later call, or a caller writing into a result, changes no other result', () => {
  const bars = BARS.slice(0, 600);
  const c = CLOSES.slice(0, 600);
  const first = { sma: classic.sma(c, 10), stoch: classic.stoch(bars, 14, 3, 3), macd: classic.macd(c, 12, 26, 9), kdj: classic.kdj(bars, 9, 3, 3) };
  const copy = structuredClone(first);
  // other calls on other data, through the same inner work arrays, and a caller scribbling over its lists
  classic.stoch(BARS.slice(600, 1800), 5, 3, 3);
  classic.williamsR(BARS.slice(0, 900), 30);
  classic.sma(CLOSES.slice(100, 2000), 3).fill(7);
  classic.macd(c, 5, 8, 3).signal.fill(7);
  assert.deepStrictEqual(first, copy);
  assert.ok(classic.sma(c, 700).every((x) => x === null), 'a fresh warm-up is null, not a number left by a caller');
  assert.deepStrictEqual(classic.stoch(bars, 14, 3, 3), copy.stoch);
});

test('cci, williamsR, roc, awesomeOsc and ultimateOsc against their definitions', () => {
  const tp = BARS.map((b) => (b.high + b.low + b.close) / 3);
  const cci = seriesFrom(tp.length, 19, (i) => {
    const w = windowOf(tp, i, 20);
    const m = meanOf(w);
    const dev = meanOf(w.map((x) => Math.abs(x - m)));
    return dev === 0 ? 0 : (tp[i] - m) / (0.015 * dev);
  });
  near(classic.cci(BARS, 20), cci, 1e-8, 'cci');

  const wr = seriesFrom(BARS.length, 13, (i) => {
    const w = windowOf(BARS, i, 14);
    const h = maxOf(col(w, 'high'));
    const l = minOf(col(w, 'low'));
    return h === l ? -50 : ((h - BARS[i].close) / (h - l)) * -100;
  });
  near(classic.williamsR(BARS), wr, 1e-12, 'williamsR');
  assert.ok(classic.williamsR(BARS).every((x) => x === null || (x <= 0 && x >= -100)));

  near(classic.roc(CLOSES, 12), seriesFrom(CLOSES.length, 12, (i) => ((CLOSES[i] - CLOSES[i - 12]) / CLOSES[i - 12]) * 100), 1e-12, 'roc');
  assert.deepEqual(classic.roc([0, 1, 2, 3], 1), [null, 0, 100, 50], 'an older close of 0 gives 0');

  const med = BARS.map((b) => (b.high + b.low) / 2);
  const a5 = refSma(med, 5);
  const a34 = refSma(med, 34);
  near(classic.awesomeOsc(BARS), a34.map((x, i) => (x === null ? null : a5[i] - x)), 1e-12, 'awesomeOsc');

  const prev = (i) => (i === 0 ? BARS[0].close : BARS[i - 1].close);
  const bp = BARS.map((b, i) => b.close - Math.min(b.low, prev(i)));
  const tr = BARS.map((b, i) => Math.max(b.high, prev(i)) - Math.min(b.low, prev(i)));
  const avg = (i, p) => sumOf(windowOf(bp, i, p)) / sumOf(windowOf(tr, i, p));
  const uo = seriesFrom(BARS.length, 27, (i) => ((4 * avg(i, 7) + 2 * avg(i, 14) + avg(i, 28)) / 7) * 100);
  near(classic.ultimateOsc(BARS), uo, 1e-9, 'ultimateOsc');
});

test('stochRsi over the defined RSI values of each window, smoothed over defined entries', () => {
  const r = refRsi(CLOSES, 14);
  const raw = r.map((x, i) => {
    if (x === null || i < 13) return null;
    const w = windowOf(r, i, 14).filter((y) => y !== null);
    const h = maxOf(w);
    const l = minOf(w);
    return h === l ? 50 : ((x - l) / (h - l)) * 100;
  });
  const k = raw.map((_, i) => {
    const w = windowOf(raw, i, 3).filter((y) => y !== null);
    return w.length > 0 && w.length >= Math.min(3, i + 1) ? meanOf(w) : null;
  });
  const d = k.map((x, i) => (x === null ? null : meanOf(windowOf(k, i, 3).filter((y) => y !== null))));
  const out = classic.stochRsi(CLOSES, 14, 14, 3, 3);
  near(out.k, k, 1e-9, 'stochRsi k');
  near(out.d, d, 1e-9, 'stochRsi d');
  // the first raw value stands on a window holding one RSI value: a zero range, so 50
  assert.equal(classic.stochRsi(CLOSES, 14, 14, 1, 1).k[14], 50);
});

// ---- volume studies on 10,000 bars -------------------------------------------------------------

test('obv, mfi, cmf and adl against their definitions; bad volume entries count as 1', () => {
  const vols = VOLS.map((v, i) => (i % 97 === 0 ? undefined : i % 89 === 0 ? 'x' : i % 83 === 0 ? -4 : v));
  const vol = (i) => volOf(vols[i]);
  let total = 0;
  const obv = BARS.map((b, i) => {
    if (i > 0 && b.close > BARS[i - 1].close) total += vol(i);
    else if (i > 0 && b.close < BARS[i - 1].close) total -= vol(i);
    return total;
  });
  assert.deepEqual(classic.obv(BARS, vols), obv);

  const tp = BARS.map((b) => (b.high + b.low + b.close) / 3);
  const flow = (i, sign) => (i > 0 && Math.sign(tp[i] - tp[i - 1]) === sign ? tp[i] * vol(i) : 0);
  const mfi = seriesFrom(BARS.length, 14, (i) => {
    let pos = 0;
    let neg = 0;
    for (let j = i - 13; j <= i; j++) {
      pos += flow(j, 1);
      neg += flow(j, -1);
    }
    return neg === 0 ? 100 : 100 - 100 / (1 + pos / neg);
  });
  near(classic.mfi(BARS, vols, 14), mfi, 1e-9, 'mfi');

  const mult = BARS.map((b) => (b.high === b.low ? 0 : (2 * b.close - b.low - b.high) / (b.high - b.low)));
  const cmf = seriesFrom(BARS.length, 19, (i) => {
    let m = 0;
    let v = 0;
    for (let j = i - 19; j <= i; j++) {
      m += mult[j] * vol(j);
      v += vol(j);
    }
    return m / v;
  });
  near(classic.cmf(BARS, vols, 20), cmf, 1e-9, 'cmf');
  let ad = 0;
  near(classic.adl(BARS, vols), BARS.map((_, i) => (ad += mult[i] * vol(i))), 1e-9, 'adl');
  const step = (i) => Math.sign(BARS[i].close - BARS[i - 1].close);
  assert.deepEqual(classic.obv(BARS.slice(0, 3)), [0, step(1), step(1) + step(2)], 'no volume list: each bar counts 1');
});

test('vwap restarts at 00:00 UTC, whatever the bars step over', () => {
  const dayOf = (t) => { const d = new Date(t * 1000); return `${d.getUTCFullYear()}-${d.getUTCMonth()}-${d.getUTCDate()}`; };
  for (const [source, price] of [['hlc3', (b) => (b.high + b.low + b.close) / 3], ['close', (b) => b.close],
    ['ohlc4', (b) => (b.open + b.high + b.low + b.close) / 4], [undefined, (b) => (b.high + b.low + b.close) / 3]]) {
    let pv = 0;
    let vs = 0;
    const want = BARS.map((b, i) => {
      if (i === 0 || dayOf(b.time) !== dayOf(BARS[i - 1].time)) pv = vs = 0;
      pv += price(b) * volOf(b.volume);
      vs += volOf(b.volume);
      return pv / vs;
    });
    near(classic.vwap(BARS, source), want, 1e-12, `vwap ${source}`);
  }
  // 23:55 and 00:00 UTC: the second bar starts a day of its own
  const midnight = Date.UTC(2024, 2, 10) / 1000;
  const two = [
    { time: midnight - 300, open: 1, high: 3, low: 1, close: 2, volume: 10 },
    { time: midnight, open: 5, high: 6, low: 4, close: 5, volume: 0 },
    { time: midnight + 300, open: 5, high: 8, low: 5, close: 8, volume: 3 },
  ];
  assert.deepEqual(classic.vwap(two, 'close'), [2, 5, (5 * 1 + 8 * 3) / 4]);
});

test('forceIndex uses the list entry, else the bar volume, else 1; elderRay around its EMA', () => {
  const bars = BARS.slice(0, 500).map((b, i) => ({ ...b, volume: i % 7 === 0 ? 0 : b.volume }));
  const list = bars.map((b, i) => (i % 5 === 0 ? null : i * 2));
  const volume = (b, i) => (list[i] > 0 ? list[i] : volOf(b.volume));
  const raw = bars.map((b, i) => (i === 0 ? 0 : volume(b, i) * (b.close - bars[i - 1].close)));
  near(classic.forceIndex(bars, list, 13), refEma(raw, 13), 1e-12, 'forceIndex');
  near(classic.forceIndex(bars, list, 1), refEma(raw, 2), 1e-12, 'forceIndex period at least 2');
  const basis = refEma(col(bars, 'close'), 13);
  const er = classic.elderRay(bars);
  near(er.bull, basis.map((x, i) => (x === null ? null : bars[i].high - x)), 1e-12, 'bull');
  near(er.bear, basis.map((x, i) => (x === null ? null : bars[i].low - x)), 1e-12, 'bear');
});

// ---- parabolic stop --------------------------------------------------------------------------

test('psar fixtures: a low equal to the SAR holds, an outside bar flips once, the next SAR clears two bars', () => {
  const bar = (high, low, close) => ({ time: 0, open: close, high, low, close });
  // start long at bar 1: SAR low[0] = 9, EP 11. Bar 2: 9 + 0.02·2 = 9.04, lowered to low[0] = 9.
  const touch = [bar(10, 9, 9.5), bar(11, 10, 10.8), bar(10.5, 9, 10)];
  assert.deepEqual(classic.psar(touch), { sar: [null, 9, 9], dir: [null, 1, 1] }, 'a low equal to the SAR does not reverse');
  // bar 2 makes a new high (EP 12, AF 0.04); bar 3 reaches below the SAR and above the EP at once
  const outside = [bar(10, 9, 9.5), bar(11, 10, 10.8), bar(12, 10.5, 11.5), bar(13, 9, 10), bar(12.5, 11, 11.2)];
  const out = classic.psar(outside);
  assert.deepEqual(out.dir, [null, 1, 1, -1, -1], 'flips to short once');
  assert.equal(out.sar[3], 12, 'the SAR of the reversal is the old EP');
  // bar 4: 12 + 0.02·(9 − 12) = 11.94, raised to the two previous highs (13)
  assert.equal(out.sar[4], 13);
});

test('psar parameters and invariants on 10,000 bars', () => {
  const ref = (start, step, cap) => {
    const { high, low, close } = { high: col(BARS, 'high'), low: col(BARS, 'low'), close: col(BARS, 'close') };
    let long = close[1] >= close[0];
    let sar = long ? low[0] : high[0];
    let ep = long ? Math.max(high[0], high[1]) : Math.min(low[0], low[1]);
    let af = start;
    const out = [null, sar];
    for (let i = 2; i < BARS.length; i++) {
      sar += af * (ep - sar);
      sar = long ? Math.min(sar, low[i - 1], low[i - 2]) : Math.max(sar, high[i - 1], high[i - 2]);
      if (long && low[i] < sar) [long, sar, ep, af] = [false, ep, low[i], start];
      else if (!long && high[i] > sar) [long, sar, ep, af] = [true, ep, high[i], start];
      else if (long ? high[i] > ep : low[i] < ep) [ep, af] = [long ? high[i] : low[i], Math.min(af + step, cap)];
      out.push(sar);
    }
    return out;
  };
  const rows = [
    [[0.02, 0.02, 0.2], [0.02, 0.02, 0.2]],
    [[undefined, undefined, undefined], [0.02, 0.02, 0.2]],
    [[0, -1, NaN], [0.02, 0.02, 0.2]],
    [[0.01, 0.005, 0.05], [0.01, 0.005, 0.05]],
    [[0.05, 0.01, 0.05], [0.05, 0.01, 0.2]], // a cap not above the start: 0.2
    [[0.3, 0.02, 0.1], [0.3, 0.02, 0.3]], // 0.2 is below the start: the start caps
  ];
  for (const [args, resolved] of rows) assert.deepEqual(classic.psar(BARS, ...args).sar, ref(...resolved), args.join());

  const { sar, dir } = classic.psar(BARS);
  let flips = 0;
  for (let i = 2; i < BARS.length; i++) {
    const b = BARS[i];
    if (dir[i] !== dir[i - 1]) {
      flips++;
      continue;
    }
    if (dir[i] === 1) assert.ok(sar[i] <= b.low && sar[i] <= BARS[i - 1].low && sar[i] <= BARS[i - 2].low, `long SAR below the lows at ${i}`);
    else assert.ok(sar[i] >= b.high && sar[i] >= BARS[i - 1].high && sar[i] >= BARS[i - 2].high, `short SAR above the highs at ${i}`);
  }
  assert.ok(flips > 100, 'the random walk reverses often');
});

// ---- Ichimoku and the composites ---------------------------------------------------------------

test('ichimoku: lines from window midpoints, spans shifted forward only inside the series', () => {
  const bars = BARS.slice(0, 100);
  const out = classic.ichimoku(bars, 9, 26, 52, 26);
  const line = (p) => {
    const h = refHigh(col(bars, 'high'), p);
    const l = refLow(col(bars, 'low'), p);
    return h.map((x, i) => (x === null ? null : (x + l[i]) / 2));
  };
  const t = line(9);
  const k = line(26);
  const b = line(52);
  assert.deepEqual(out.tenkan, t);
  assert.deepEqual(out.kijun, k);
  assert.deepEqual(out.spanA, bars.map((_, i) => (i < 51 ? null : (t[i - 26] + k[i - 26]) / 2)));
  assert.deepEqual(out.spanB, bars.map((_, i) => (i < 77 ? null : b[i - 26])));
  assert.deepEqual(out.chikou, bars.map((_, i) => (i > 73 ? null : bars[i + 26].close)));
  assert.equal(out.displacement, 26);
  const same = classic.ichimoku(bars, 26, 26, 26, 0);
  assert.deepEqual(same.spanA, k, 'equal lengths share one line; no displacement');
  assert.deepEqual(same.chikou, col(bars, 'close'));
});

test('bbi, bias and psy against their definitions', () => {
  const s = [3, 6, 12, 24].map((p) => refSma(CLOSES, p));
  near(classic.bbi(CLOSES), CLOSES.map((_, i) => (i < 23 ? null : (s[0][i] + s[1][i] + s[2][i] + s[3][i]) / 4)), 1e-12, 'bbi');
  const m = refSma(CLOSES, 6);
  near(classic.bias(CLOSES, 6), m.map((x, i) => (x === null ? null : ((CLOSES[i] - x) / x) * 100)), 1e-9, 'bias');
  assert.deepEqual(classic.bias([0, 0, 0, 1], 2), [null, null, null, 100], 'no value where the average is 0');
  const psy = seriesFrom(CLOSES.length, 12, (i) => {
    let up = 0;
    for (let j = i - 11; j <= i; j++) if (CLOSES[j] > CLOSES[j - 1]) up++;
    return (up / 12) * 100;
  });
  assert.deepEqual(classic.psy(CLOSES, 12), psy);
  assert.deepEqual(classic.psy([1, 2, 2, 3, 1], 2), [null, null, 50, 50, 50]);
});
