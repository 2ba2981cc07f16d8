// Trend, channel and level members of the classic library: hand-worked fixtures for the pinned
// rules, and plain references written from each definition (bar objects, a scan per window) on
// 10,000 seeded random bars.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadClassic } = require('../support/indicator-lib');
const { randomBars, seededRandom } = require('../support/indicator-bars');

const classic = loadClassic(['js/indicators/classic-levels.js']);
const BARS = randomBars(10000, 23);
const CLOSES = BARS.map((b) => b.close);

// ---- helpers ---------------------------------------------------------------------------------

const nullsOf = (n) => new Array(n).fill(null);
const sumOf = (a) => a.reduce((s, x) => s + x, 0);
const meanOf = (a) => sumOf(a) / a.length;

// Same length, null exactly where expected, numbers equal within a relative tolerance.
function near(actual, expected, tol, label) {
  assert.equal(actual.length, expected.length, `${label}: length`);
  for (let i = 0; i < expected.length; i++) {
    const a = actual[i];
    const e = expected[i];
    if (e === null || a === null) {
      assert.equal(a, e, `${label}[${i}]`);
      continue;
    }
    const scale = Math.max(1, Math.abs(e));
    assert.ok(Math.abs(a - e) <= tol * scale, `${label}[${i}]: ${a} vs ${e}`);
  }
}

// Bars on a path of prices: open = high = low = close = the price unless a range is given.
function pathBars(prices, { range = 0, time = 1700000000, step = 300 } = {}) {
  return prices.map((p, i) => ({ time: time + i * step, open: p, high: p + range / 2, low: p - range / 2, close: p, volume: 1 }));
}

function flatBars(n, { high = 2, low = 1, close = 1.5 } = {}) {
  return Array.from({ length: n }, (_, i) => ({ time: 1700000000 + i * 60, open: close, high, low, close, volume: 1 }));
}

// ---- plain references ------------------------------------------------------------------------

function refSupertrend(bars, atr, mult) {
  const line = nullsOf(bars.length);
  const dir = bars.map(() => 0);
  let prev = null; // { upper, lower, dir }
  bars.forEach((b, i) => {
    if (atr[i] === null) return;
    const mid = (b.high + b.low) / 2;
    let upper = mid + mult * atr[i];
    let lower = mid - mult * atr[i];
    let d = 1;
    if (prev) {
      const pc = bars[i - 1].close;
      if (!(lower > prev.lower || pc < prev.lower)) lower = prev.lower;
      if (!(upper < prev.upper || pc > prev.upper)) upper = prev.upper;
      if (prev.dir === -1) d = b.close > upper ? 1 : -1;
      else d = b.close < lower ? -1 : 1;
    }
    prev = { upper, lower, dir: d };
    line[i] = d === 1 ? lower : upper;
    dir[i] = d;
  });
  return { line, dir };
}

function refKMeans(values, k) {
  const n = values.length;
  k = Math.min(n, Math.max(1, k));
  const sorted = [...values].sort((a, b) => a - b);
  const centres = Array.from({ length: k }, (_, c) => sorted[Math.min(n - 1, Math.floor(((c + 0.5) * n) / k))]);
  const assign = values.map(() => 0);
  let counts = [];
  for (let iter = 0; iter < 16; iter++) {
    let changed = false;
    values.forEach((v, j) => {
      let best = 0;
      for (let c = 1; c < k; c++) if (Math.abs(v - centres[c]) < Math.abs(v - centres[best])) best = c;
      if (best !== assign[j]) changed = true;
      assign[j] = best;
    });
    counts = centres.map((_, c) => assign.filter((a) => a === c).length);
    centres.forEach((_, c) => {
      const members = values.filter((_, j) => assign[j] === c);
      if (members.length) centres[c] = sumOf(members) / members.length;
    });
    if (!changed) break;
  }
  return { assign, centres, counts };
}

function refSupertrendAI(bars, atrPeriod, factors, perfMem) {
  const n = bars.length;
  const out = { line: nullsOf(n), dir: nullsOf(n), factor: nullsOf(n), osc: nullsOf(n) };
  const atr = classic.atr(bars, atrPeriod);
  const runs = factors.map((f) => refSupertrend(bars, atr, f));
  const perf = runs.map((r) => classic.ema(bars.map((b, i) => {
    if (i === 0 || !(atr[i] > 0) || Math.abs(r.dir[i]) !== 1) return 0;
    return (r.dir[i] * (b.close - bars[i - 1].close)) / atr[i];
  }), perfMem));
  for (let i = 1; i < n; i++) {
    const values = perf.map((p) => p[i - 1]);
    if (values.some((v) => v === null || !Number.isFinite(v))) continue;
    const km = refKMeans(values, Math.min(3, factors.length));
    let best = -1;
    km.centres.forEach((c, j) => { if (km.counts[j] > 0 && (best < 0 || c > km.centres[best])) best = j; });
    const members = factors.map((f, j) => j).filter((j) => km.assign[j] === best);
    const target = meanOf(members.map((j) => factors[j]));
    let chosen = members[0];
    for (const j of members) if (Math.abs(factors[j] - target) < Math.abs(factors[chosen] - target)) chosen = j;
    out.factor[i] = factors[chosen];
    const line = runs[chosen].line[i];
    if (line === null) continue;
    out.line[i] = line;
    out.dir[i] = runs[chosen].dir[i];
    out.osc[i] = atr[i] > 0 ? (bars[i].close - line) / atr[i] : null;
  }
  return out;
}

// The running value and its marks; values of 0 or below stay undrawn (null), and the state
// before any cross is neutral so that the first cross of either kind is marked.
function refAlphaTrend(bars, len, mult, useVolume) {
  const n = bars.length;
  const out = { alpha: nullsOf(n), offset: nullsOf(n), dir: bars.map(() => 0), buy: nullsOf(n), sell: nullsOf(n) };
  if (n <= len + 1) return out;
  const atr = classic.sma(classic.truerange(bars), len);
  const osc = useVolume ? classic.mfi(bars, bars.map((b) => b.volume), len) : classic.rsi(bars.map((b) => b.close), len);
  const v = bars.map(() => 0);
  for (let i = len + 1; i < n; i++) {
    const up = bars[i].low - atr[i] * mult;
    const down = bars[i].high + atr[i] * mult;
    v[i] = (osc[i] ?? 0) >= 50 ? Math.max(up, v[i - 1]) : Math.min(down, v[i - 1]);
  }
  for (let i = len + 1; i < n; i++) {
    out.alpha[i] = v[i];
    out.offset[i] = v[i - 2];
    out.dir[i] = out.alpha[i] >= out.offset[i] ? 1 : -1;
  }
  // Crosses need alpha and offset on the bar before as well.
  const cross = (i, kind) => i >= len + 2 && (kind > 0
    ? out.alpha[i] > out.offset[i] && out.alpha[i - 1] <= out.offset[i - 1]
    : out.alpha[i] < out.offset[i] && out.alpha[i - 1] >= out.offset[i - 1]);
  // Bars since a cross, counted back over bars without one; bar index + 1 when there was none.
  const since = (i, kind) => {
    for (let j = i; j >= 0; j--) if (cross(j, kind)) return i - j;
    return i + 1;
  };
  const state = bars.map((_, i) => (since(i, 1) > since(i, -1) ? 1 : -1));
  for (let i = 1; i < n; i++) {
    if (state[i - 1] === 1 && state[i] === -1) out.buy[i] = out.offset[i];
    if (state[i - 1] === -1 && state[i] === 1) out.sell[i] = out.offset[i];
  }
  return out;
}

// Reversed order (s = 0 newest). Centred means are the mean of the entries that exist; the belt
// EMA starts from its first non-zero value.
function refShenlong(bars, N, P, ext) {
  const n = bars.length;
  const keys = ['lo', 'hi', 'stopLo', 'stopHi', 'beltUp', 'beltDn', 'regime', 'buy', 'sell', 'closeBuy', 'closeSell'];
  const out = Object.fromEntries(keys.map((k) => [k, nullsOf(n)]));
  const rev = (k) => bars.map((b) => b[k]).reverse();
  const half = Math.floor((N - 1) / 2);
  const centred = (src) => src.map((_, s) => meanOf(src.slice(Math.max(0, s - half), Math.min(n - 1, s + half) + 1)));
  const belt = (src) => src.map((_, s) => {
    if (s + 20 > n - 1) return 0;
    let sum = src[s + 20];
    for (let k = 0; k <= 18; k++) sum += (20 - k) * src[s + k];
    return sum / 210;
  });
  const ema = (b) => {
    const e = nullsOf(n);
    let prev = null;
    for (let s = n - 1; s >= 0; s--) {
      if (prev === null) { if (b[s] !== 0) prev = b[s]; } else prev = (2 * b[s] + (P - 1) * prev) / (P + 1);
      e[s] = prev;
    }
    return e;
  };
  const xh = centred(centred(rev('high')));
  const xl = centred(centred(rev('low')));
  const eh = ema(belt(rev('high')));
  const el = ema(belt(rev('low')));
  for (let i = 20; i < n; i++) {
    const s = n - 1 - i;
    out.lo[i] = 2 * xl[s] - xh[s];
    out.hi[i] = 2 * xh[s] - xl[s];
    out.stopHi[i] = xh[s] + ext * (xh[s] - xl[s]);
    out.stopLo[i] = xl[s] - ext * (xh[s] - xl[s]);
    if (i < P) continue;
    if (eh[s] !== null) {
      out.beltUp[i] = eh[s];
      out.beltDn[i] = el[s];
      const w = eh[s] - el[s];
      const ou = eh[s] + 2 * w;
      const od = el[s] - 2 * w;
      const { hi, lo } = { hi: out.hi[i], lo: out.lo[i] };
      out.regime[i] = hi > ou && lo > od ? 1 : hi < ou && lo < od ? -1 : hi < ou && lo > od ? 0 : null;
    }
    if (i === 20) continue;
    const lowX = out.lo[i - 1] < bars[i - 1].low && out.lo[i] > bars[i].low;
    const highX = bars[i - 1].high < out.hi[i - 1] && bars[i].high > out.hi[i];
    const r = out.regime[i];
    if (lowX && (r === 1 || r === 0)) out.buy[i] = bars[i].low;
    else if (lowX) out.closeSell[i] = bars[i].low;
    if (highX && (r === -1 || r === 0)) out.sell[i] = bars[i].high;
    else if (highX) out.closeBuy[i] = bars[i].high;
  }
  return out;
}

// Least squares through centred x: a different order of arithmetic than the member's sums.
function refLine(ys) {
  const p = ys.length;
  const mx = (p - 1) / 2;
  const my = meanOf(ys);
  let sxy = 0;
  let sxx = 0;
  ys.forEach((y, x) => { sxy += (x - mx) * (y - my); sxx += (x - mx) ** 2; });
  const slope = sxx === 0 ? 0 : sxy / sxx;
  return (x) => my + slope * (x - mx);
}

function refRegression(closes, p, mult) {
  const n = closes.length;
  const out = { mid: nullsOf(n), upper: nullsOf(n), lower: nullsOf(n) };
  for (let i = p - 1; i < n; i++) {
    const ys = closes.slice(i - p + 1, i + 1);
    const line = refLine(ys);
    const dev = Math.sqrt(sumOf(ys.map((y, x) => (y - line(x)) ** 2)) / p);
    out.mid[i] = line(p - 1);
    out.upper[i] = line(p - 1) + mult * dev;
    out.lower[i] = line(p - 1) - mult * dev;
  }
  return out;
}

function refParallel(bars, p) {
  const n = bars.length;
  const out = { mid: nullsOf(n), upper: nullsOf(n), lower: nullsOf(n) };
  for (let i = p - 1; i < n; i++) {
    const w = bars.slice(i - p + 1, i + 1);
    const line = refLine(w.map((b) => b.close));
    const up = Math.max(0, ...w.map((b, x) => b.high - line(x)));
    const dn = Math.min(0, ...w.map((b, x) => b.low - line(x)));
    out.mid[i] = line(p - 1);
    out.upper[i] = line(p - 1) + up;
    out.lower[i] = line(p - 1) + dn;
  }
  return out;
}

function refNadaraya(bars, bw, alpha, W, mult) {
  const out = { mid: [], upper: [], lower: [] };
  bars.forEach((_, i) => {
    const js = [];
    for (let j = Math.max(0, i - W + 1); j <= i; j++) js.push(j);
    const w = js.map((j) => (1 + (i - j) ** 2 / (2 * alpha * bw * bw)) ** -alpha);
    const sw = sumOf(w);
    const est = sumOf(js.map((j, k) => w[k] * bars[j].close)) / sw;
    const err = sumOf(js.map((j, k) => w[k] * Math.abs(bars[j].close - est))) / sw;
    out.mid.push(est);
    out.upper.push(est + mult * err);
    out.lower.push(est - mult * err);
  });
  return out;
}

function refTrendlines(bars, pivotLen, minTouches, atrMult, lookback) {
  const n = bars.length;
  const lb = Math.max(60, Math.min(n - 1, lookback));
  const from = Math.max(pivotLen, n - lb);
  const atr = classic.atr(bars, 14);
  const pos = (a) => a.filter((v) => v > 0);
  const band0 = pos(atr.slice(Math.max(0, n - 20)));
  const curAtr = band0.length ? meanOf(band0) : 0;
  const highs = [];
  const lows = [];
  for (let i = from; i <= n - pivotLen - 1; i++) {
    const others = [];
    for (let j = i - pivotLen; j <= i + pivotLen; j++) if (j !== i) others.push(bars[j]);
    if (others.every((b) => b.high < bars[i].high)) highs.push({ i, price: bars[i].high });
    if (others.every((b) => b.low > bars[i].low)) lows.push({ i, price: bars[i].low });
  }
  const last = bars[n - 1].close;
  const best = (pivots, sup) => {
    let win = null;
    let top = -Infinity;
    pivots.forEach((p1, a) => pivots.forEach((p2, b) => {
      if (b <= a || (sup ? p2.price < p1.price : p2.price > p1.price)) return;
      const span = p2.i - p1.i;
      if (span < pivotLen) return;
      const stride = Math.max(1, Math.floor(span / 40));
      const samples = [];
      for (let i = p1.i; i <= p2.i; i += stride) if (atr[i] > 0) samples.push(atr[i]);
      const tol = samples.length ? atrMult * meanOf(samples) : Math.abs(p1.price) * 0.001;
      if (!(tol > 0)) return;
      const at = (i) => p1.price + ((p2.price - p1.price) / span) * (i - p1.i);
      const touches = 2 + pivots.filter((q, t) => t > a && t < b && Math.abs(q.price - at(q.i)) <= tol).length;
      if (touches < minTouches) return;
      let bad = 0;
      for (let i = p1.i + 1; i < p2.i; i++) if (sup ? bars[i].close < at(i) - tol : bars[i].close > at(i) + tol) bad++;
      if (span - 1 > 4 && bad > 0.25 * (span - 1)) return;
      const yNow = at(n - 1);
      const band = curAtr > 0 ? curAtr : tol;
      const distance = Math.abs(last - yNow);
      if (distance > 6 * band) return;
      if (sup ? yNow > last + 2 * band : yNow < last - 2 * band) return;
      let breakIndex = -1;
      for (let i = p2.i + 1; i < n && breakIndex < 0; i++) if (sup ? bars[i].close < at(i) : bars[i].close > at(i)) breakIndex = i;
      const score = touches / (1 + (n - 1 - p2.i) / 36) / (1 + distance / Math.max(band, tol))
        * (0.6 + (0.4 * Math.min(span, 80)) / 80) * (breakIndex >= 0 ? 0.45 : 1);
      if (score > top) {
        top = score;
        win = { p1: { ...p1 }, p2: { ...p2 }, touches, broken: breakIndex >= 0, breakIndex, kind: sup ? 'sup' : 'res' };
      }
    }));
    return win;
  };
  return { support: best(lows, true), resistance: best(highs, false) };
}

function refZigzag(bars, depth, devPoints, backstep, point) {
  const n = bars.length;
  const dev = devPoints * point;
  const lowMap = nullsOf(n);
  const highMap = nullsOf(n);
  let lastLow = null;
  let lastHigh = null;
  for (let i = depth; i < n; i++) {
    const w = bars.slice(i - depth + 1, i + 1);
    const lv = Math.min(...w.map((b) => b.low));
    if (lv !== lastLow) {
      lastLow = lv;
      if (!(bars[i].low - lv > dev)) {
        for (let k = 1; k <= backstep; k++) if (lowMap[i - k] !== null && lowMap[i - k] > lv) lowMap[i - k] = null;
        if (bars[i].low === lv) lowMap[i] = lv;
      }
    }
    const hv = Math.max(...w.map((b) => b.high));
    if (hv !== lastHigh) {
      lastHigh = hv;
      if (!(hv - bars[i].high > dev)) {
        for (let k = 1; k <= backstep; k++) if (highMap[i - k] !== null && highMap[i - k] < hv) highMap[i - k] = null;
        if (bars[i].high === hv) highMap[i] = hv;
      }
    }
  }
  const points = new Map();
  let state = 'search';
  let low = null; // { i, v }
  let high = null;
  for (let i = depth; i < n; i++) {
    const l = lowMap[i];
    const h = highMap[i];
    if (state === 'search') {
      if (h !== null) { high = { i, v: h }; points.set(i, h); state = 'high'; }
      if (l !== null) { low = { i, v: l }; points.set(i, l); state = 'low'; }
    } else if (state === 'low') {
      if (l !== null && l < low.v && h === null) { points.delete(low.i); low = { i, v: l }; points.set(i, l); }
      if (h !== null && l === null) { high = { i, v: h }; points.set(i, h); state = 'high'; }
    } else {
      if (h !== null && h > high.v && l === null) { points.delete(high.i); high = { i, v: h }; points.set(i, h); }
      if (l !== null && h === null) { low = { i, v: l }; points.set(i, l); state = 'low'; }
    }
  }
  return [...points.keys()].sort((a, b) => a - b).map((i) => ({
    index: i, time: bars[i].time, price: points.get(i),
    kind: highMap[i] === points.get(i) && lowMap[i] !== points.get(i) ? 'high' : 'low',
  }));
}

// ---- both input forms ----------------------------------------------------------------------

test('every member gives the same bits from a bar list and from its column bundle', () => {
  const bars = BARS.slice(0, 3000);
  const cols = classic.columnsOf(bars.map((b) => ({ ...b })));
  const vols = bars.map((b) => b.volume);
  const calls = [
    ['supertrend', [10, 3]], ['supertrendAI', [10, 1, 5, 0.5, 20]], ['alphaTrend', [14, 1, false, 'hlc3']],
    ['alphaTrend', [14, 1, true, 'close']], ['shenlongChannel', [25, 90, 3.9]], ['parallelChannel', [50]],
    ['nadarayaWatson', [8, 8, 128, 3]], ['autoTrendlines', [8, 2, 0.6, 200]], ['zigzag', [12, 5, 3, 0.00001]],
    ['prevDay', []], ['classicPivots', []], ['camarillaPivots', []], ['woodiePivots', []], ['fibPivots', []],
    ['dwOpen', []], ['sessionBands', []], ['confluence', [vols]], ['endTimeOf', []],
  ];
  for (const [name, args] of calls) {
    assert.deepEqual(classic[name](cols, ...args), classic[name](bars, ...args), name);
  }
  assert.deepEqual(classic.supertrendFromAtr(cols, classic.atr(bars, 7), 2), classic.supertrendFromAtr(bars, classic.atr(bars, 7), 2));
});

test('no bars give empty results rather than failures', () => {
  assert.deepEqual(classic.supertrend([], 10, 3), { line: [], dir: [] });
  assert.deepEqual(classic.supertrendAI([]), { line: [], dir: [], factor: [], osc: [] });
  assert.deepEqual(classic.alphaTrend([]).alpha, []);
  assert.deepEqual(classic.shenlongChannel([]).lo, []);
  assert.deepEqual(classic.regressionChannel([]), { mid: [], upper: [], lower: [] });
  assert.deepEqual(classic.nadarayaWatson([]).mid, []);
  assert.deepEqual(classic.autoTrendlines([]), { support: null, resistance: null });
  assert.deepEqual(classic.zigzag([], 12, 5, 3, 0.01), []);
  for (const name of ['prevDay', 'classicPivots', 'camarillaPivots', 'woodiePivots', 'fibPivots', 'dwOpen']) {
    assert.equal(classic[name]([]), null, name);
  }
  assert.deepEqual(classic.sessionBands([]), []);
  assert.deepEqual(classic.confluence([]), []);
  assert.equal(classic.endTimeOf([]), 0);
});

// ---- SuperTrend ------------------------------------------------------------------------------

test('supertrend: the bands ratchet, and a close on the ratcheted upper band keeps the trend down', () => {
  // mult 1 on a hand-set ATR of 1: bar 2 breaks down; bar 3 closes exactly on the held upper band.
  const bars = [
    { time: 1, open: 10, high: 10, low: 10, close: 10 },
    { time: 2, open: 10, high: 11, low: 9, close: 10 },
    { time: 3, open: 9, high: 9, low: 7, close: 7.5 },
    { time: 4, open: 8, high: 10, low: 8, close: 9 },
    { time: 5, open: 9, high: 10, low: 9, close: 9.5 },
  ];
  const st = classic.supertrendFromAtr(bars, [null, 1, 1, 1, 1], 1);
  assert.deepEqual(st.dir, [0, 1, -1, -1, 1]);
  // Bar 3's lower band restarts (bar 2 closed below the held 9); bar 4's rises from 8 to 8.5.
  assert.deepEqual(st.line, [null, 9, 9, 9, 8.5]);
});

test('supertrend equals the plain reference on random bars, and (10, 3) starts at index 9', () => {
  for (const [p, m] of [[10, 3], [3, 1.5], [1, 0.5]]) {
    const got = classic.supertrend(BARS, p, m);
    assert.deepEqual(got, refSupertrend(BARS, classic.atr(BARS, p), m), `${p},${m}`);
  }
  const st = classic.supertrend(BARS, 10, 3);
  assert.equal(st.line.findIndex((v) => v !== null), 9);
  assert.equal(st.dir[8], 0);
  assert.deepEqual(classic.supertrend(BARS.slice(0, 50), 0, 3).line, nullsOf(50), 'a zero period draws nothing');
});

// ---- adaptive SuperTrend ---------------------------------------------------------------------

test('factorGrid: step, bounds and the 40-factor cap', () => {
  const range = (from, count, step) => Array.from({ length: count }, (_, k) => Math.round((from + k * step) * 1000) / 1000);
  const cases = [
    [[1, 5, 0.5], range(1, 9, 0.5)],
    [[1, 5, 0.05], range(1, 40, 0.1)], // step raised to 0.1, capped at 40 factors: 1.0 … 4.9
    [[5, 1, 0.5], range(1, 9, 0.5)], // bounds swapped
    [[0, -2, 'x'], range(1, 9, 0.5)], // not positive: 1 and 5; not a number: 0.5
    [[2, 2.25, 0.1], [2, 2.1, 2.2]], // 2.3 lies beyond the upper bound
    [[1, 1.3, 0.1], [1, 1.1, 1.2, 1.3]], // 1 + 3 × 0.1 rounds to 1.3, within the bound
    [[4.9999, 4.9999, 0.5], [3]], // the only factor rounds above the bound: the grid falls back to 3
  ];
  for (const [args, want] of cases) assert.deepEqual(classic.factorGrid(...args), want, JSON.stringify(args));
});

test('kMeans1D: initial centres, ties to the lower cluster, empty clusters keep their centre', () => {
  const cases = [
    [[[1, 2, 10, 11, 20, 21], 3], { assign: [0, 0, 1, 1, 2, 2], centres: [1.5, 10.5, 20.5], counts: [2, 2, 2] }],
    [[[1, 3, 2], 2], { assign: [0, 1, 0], centres: [1.5, 3], counts: [2, 1] }], // 2 is as near 1 as 3
    [[[4, 8], 5], { assign: [0, 1], centres: [4, 8], counts: [1, 1] }], // k clipped to the two values
    [[[5, 5, 5], 3], { assign: [0, 0, 0], centres: [5, 5, 5], counts: [3, 0, 0] }],
  ];
  for (const [[values, k], want] of cases) {
    assert.deepEqual(classic.kMeans1D(values, k), want, JSON.stringify(values));
    assert.deepEqual(refKMeans(values, k), want, `reference ${JSON.stringify(values)}`);
  }
});

test('supertrendAI equals the plain reference on random bars and lags its choice one bar', () => {
  const bars = BARS.slice(0, 4000);
  const got = classic.supertrendAI(bars, 10, 1, 5, 0.5, 20);
  assert.deepEqual(got, refSupertrendAI(bars, 10, classic.factorGrid(1, 5, 0.5), 20));
  // The performances (ema over 20 of moves from bar 0) exist from index 19: the first choice is at 20.
  assert.equal(got.factor.findIndex((v) => v !== null), 20);
  const wide = classic.supertrendAI(bars.slice(0, 1500), 7, 1, 5, 0.05, 10);
  assert.deepEqual(wide, refSupertrendAI(bars.slice(0, 1500), 7, classic.factorGrid(1, 5, 0.05), 10), '40 factors');
  assert.deepEqual(classic.supertrendAI(bars.slice(0, 4)).line, nullsOf(4), 'fewer than 5 bars');
});

// ---- Alpha Trend -----------------------------------------------------------------------------

test('alphaTrend: a bearish start yields alpha 0, the first buy cross is no mark, later turns are marked at the offset', () => {
  // 25 bars falling by 1, 20 rising by 1.2, 12 falling by 2, 15 rising by 2; length 14.
  const prices = [];
  for (let i = 0; i < 25; i++) prices.push(100 - i);
  for (let k = 1; k <= 20; k++) prices.push(76 + 1.2 * k);
  for (let k = 1; k <= 12; k++) prices.push(100 - 2 * k);
  for (let k = 1; k <= 15; k++) prices.push(76 + 2 * k);
  const bars = pathBars(prices, { range: 1 });
  const at = classic.alphaTrend(bars, 14, 1, false, 'close');
  // Up to index length nothing; from length + 1 the running value, which holds 0 while the RSI
  // stays below 50, and the offset two bars behind it, 0 as well; alpha ≥ offset there: dir +1.
  for (let i = 0; i <= 14; i++) assert.deepEqual([at.alpha[i], at.offset[i], at.dir[i]], [null, null, 0], `bar ${i}`);
  for (let i = 15; i <= 32; i++) assert.deepEqual([at.alpha[i], at.offset[i], at.dir[i]], [0, 0, 1], `bar ${i}`);
  assert.ok(at.alpha[33] > 0 && at.offset[33] === 0);
  // Bar 33 is the first buy cross; the state was already -1 (no cross of either kind yet), so no mark.
  assert.equal(at.buy[33], null);
  // The fall makes a sell cross (state -1 to +1), the rise after it a buy cross (+1 to -1): each
  // marked once, at the offset value of its bar.
  const marks = (list) => list.map((v, i) => (v === null ? null : i)).filter((i) => i !== null);
  const sells = marks(at.sell);
  const buys = marks(at.buy);
  assert.equal(sells.length, 1);
  assert.equal(buys.length, 1);
  assert.ok(sells[0] > 45 && buys[0] > sells[0], `sell ${sells[0]}, buy ${buys[0]}`);
  assert.equal(at.sell[sells[0]], at.offset[sells[0]]);
  assert.equal(at.buy[buys[0]], at.offset[buys[0]]);
  assert.ok(at.alpha.slice(15).every((v, k) => at.dir[15 + k] === (v >= at.offset[15 + k] ? 1 : -1)), 'dir +1 where alpha ≥ offset, else -1');
  assert.deepEqual(at, refAlphaTrend(bars, 14, 1, false));
});

test('alphaTrend equals the plain reference on random bars (RSI and MFI), and short inputs stay empty', () => {
  for (const [len, mult, vol] of [[14, 1, false], [5, 0.5, true], [1, 0.1, false]]) {
    const got = classic.alphaTrend(BARS, len, mult, vol, 'close');
    assert.deepEqual(got, refAlphaTrend(BARS, len, mult, vol), `${len},${mult},${vol}`);
    assert.ok(got.buy.some((v) => v !== null) && got.sell.some((v) => v !== null));
  }
  const short = classic.alphaTrend(BARS.slice(0, 15), 14);
  assert.deepEqual(short.alpha, nullsOf(15));
  assert.deepEqual(short.dir, new Array(15).fill(0));
  // atrMult below 0.1 is raised to 0.1.
  assert.deepEqual(classic.alphaTrend(BARS.slice(0, 500), 14, 0.01), classic.alphaTrend(BARS.slice(0, 500), 14, 0.1));
});

// ---- Shenlong channel --------------------------------------------------------------------------

test('shenlongChannel on flat bars: exact centre lines for odd and even periods, belt from the first value', () => {
  // high 2, low 1 everywhere: every centred mean and every belt value is exactly 2 or 1.
  for (const xma of [25, 24]) {
    const sl = classic.shenlongChannel(flatBars(120), xma, 90, 3.9);
    for (let i = 20; i < 120; i++) {
      assert.equal(sl.hi[i], 3, `hi[${i}] xma ${xma}`);
      assert.equal(sl.lo[i], 0, `lo[${i}] xma ${xma}`);
    }
    assert.equal(sl.stopHi[50], 2 + 3.9);
    assert.equal(sl.stopLo[50], 1 - 3.9);
    assert.equal(sl.lo[19], null);
    // The belt EMA starts from the oldest belt value, not from 0: at index 90 it is already 2 and 1.
    assert.equal(sl.beltUp[89], null);
    assert.equal(sl.beltUp[90], 2);
    assert.equal(sl.beltDn[90], 1);
    assert.equal(sl.regime[90], 0); // hi 3 and lo 0 lie inside the outer belt (4, -1)
  }
});

test('shenlongChannel: start indexes, fewer than 30 bars, and the plain reference on random bars', () => {
  assert.ok(Object.values(classic.shenlongChannel(BARS.slice(0, 29))).every((s) => s.every((v) => v === null)));
  const hundred = classic.shenlongChannel(BARS.slice(0, 100));
  assert.equal(hundred.lo.findIndex((v) => v !== null), 20);
  assert.equal(hundred.beltUp.findIndex((v) => v !== null), 90);
  assert.ok(hundred.regime.slice(0, 90).every((v) => v === null));
  const bars = BARS.slice(0, 3000);
  for (const [xma, belt, ext] of [[25, 90, 3.9], [10, 30, 2], [4, 2, 1]]) {
    const got = classic.shenlongChannel(bars, xma, belt, ext);
    const want = refShenlong(bars, xma, belt, ext);
    for (const key of Object.keys(want)) near(got[key], want[key], 1e-12, `${key} ${xma},${belt}`);
  }
  const signals = classic.shenlongChannel(bars);
  assert.ok(['buy', 'sell', 'closeBuy', 'closeSell'].every((k) => signals[k].some((v) => v !== null)));
});

// ---- regression channels ---------------------------------------------------------------------

test('regressionChannel and parallelChannel on an exact line: zero deviation, offsets from the wicks', () => {
  const closes = Array.from({ length: 12 }, (_, i) => 2 + 0.5 * i);
  const rc = classic.regressionChannel(closes, 5, 2);
  assert.deepEqual(rc.mid.slice(0, 4), nullsOf(4));
  for (let i = 4; i < 12; i++) {
    assert.equal(rc.mid[i], closes[i]);
    assert.equal(rc.upper[i], closes[i]);
    assert.equal(rc.lower[i], closes[i]);
  }
  const bars = closes.map((c, i) => ({ time: i, open: c, close: c, high: c + (i === 9 ? 1 : 0.25), low: c - 0.5 }));
  const pc = classic.parallelChannel(bars, 5);
  assert.equal(pc.mid[11], closes[11]);
  assert.equal(pc.upper[11], closes[11] + 1); // the tallest wick of the window, bar 9
  assert.equal(pc.upper[7], closes[7] + 0.25);
  assert.equal(pc.lower[11], closes[11] - 0.5);
});

test('regression channels equal a centred least-squares reference; periods are rounded and clamped', () => {
  near(classic.regressionChannel(CLOSES, 100, 2).upper, refRegression(CLOSES, 100, 2).upper, 1e-9, 'upper');
  near(classic.regressionChannel(CLOSES, 100, 2).lower, refRegression(CLOSES, 100, 2).lower, 1e-9, 'lower');
  near(classic.regressionChannel(CLOSES, 7.4, 1.5).mid, refRegression(CLOSES, 7, 1.5).mid, 1e-9, 'rounded');
  const cases = [[3, 5], [undefined, 100]];
  for (const [p, want] of cases) {
    assert.deepEqual(classic.regressionChannel(CLOSES.slice(0, 300), p, 0), classic.regressionChannel(CLOSES.slice(0, 300), want, 2), `${p}`);
  }
  assert.deepEqual(classic.regressionChannel(CLOSES.slice(0, 50), 0).mid, nullsOf(50), 'a zero period draws nothing');
  // Bars and bundles stand for their closes.
  assert.deepEqual(classic.regressionChannel(BARS, 100, 2), classic.regressionChannel(CLOSES, 100, 2), 'bar list');
  assert.deepEqual(classic.regressionChannel(classic.columnsOf(BARS), 100, 2), classic.regressionChannel(CLOSES, 100, 2), 'bundle');
  // A quiet market far from zero: window sums taken at the price level would cancel its residuals away.
  const rand = seededRandom(3);
  let level = 50000;
  const quiet = Array.from({ length: 3000 }, () => (level += (rand() - 0.5) * 0.002));
  for (const key of ['upper', 'lower']) near(classic.regressionChannel(quiet, 100, 2)[key], refRegression(quiet, 100, 2)[key], 1e-9, `quiet ${key}`);
  const bars = BARS.slice(0, 3000);
  for (const p of [50, 5]) {
    const got = classic.parallelChannel(bars, p);
    const want = refParallel(bars, p);
    for (const key of ['mid', 'upper', 'lower']) near(got[key], want[key], 1e-9, `parallel ${key} ${p}`);
  }
});

// ---- Nadaraya–Watson -------------------------------------------------------------------------

test('nadarayaWatson: defined from bar 0, flat closes give a zero-width envelope, the reference agrees', () => {
  const flat = classic.nadarayaWatson(flatBars(40));
  assert.deepEqual(flat.mid, new Array(40).fill(1.5));
  assert.deepEqual(flat.upper, flat.mid);
  assert.deepEqual(classic.nadarayaWatson(BARS.slice(0, 2)).mid, [null, null]);
  const bars = BARS.slice(0, 2000);
  for (const [bw, al, w, m, asW] of [[8, 8, 128, 3, 128], [0.5, 0.1, 1000, -1, 500], [3, 2, 3, 1, 8]]) {
    const got = classic.nadarayaWatson(bars, bw, al, w, m);
    // Bandwidth at least 1, alpha at least 0.25, window 8 … 500, mult positive else 3.
    const want = refNadaraya(bars, Math.max(1, bw), Math.max(0.25, al), asW, m > 0 ? m : 3);
    for (const key of ['mid', 'upper', 'lower']) near(got[key], want[key], 1e-12, `${key} ${bw},${al},${w}`);
  }
});

// ---- automatic trend lines -------------------------------------------------------------------

test('autoTrendlines: a rising support through three lows, the middle one a touch', () => {
  // V-shaped swings whose lows (bars 20, 40 and 60) lie on the line 100 + 0.1 x (less half the range).
  const prices = Array.from({ length: 64 }, (_, i) => 100 + 0.1 * i + Math.min(i % 20, 20 - (i % 20)) * 0.5);
  const bars = pathBars(prices, { range: 0.2 });
  const { support } = classic.autoTrendlines(bars, 3, 3, 0.6, 200);
  assert.equal(support.kind, 'sup');
  assert.deepEqual([support.p1.i, support.p2.i, support.touches], [20, 60, 3]);
  assert.equal(support.broken, false);
  assert.equal(support.breakIndex, -1);
  assert.deepEqual(classic.autoTrendlines(bars.slice(0, 19)), { support: null, resistance: null });
});

test('autoTrendlines equals the plain reference, short inputs scanning with a lookback of 60', () => {
  const cases = [
    [BARS.slice(0, 40), [8, 2, 0.6, 200]], // fewer than 60 bars: the scan starts at pivotLen
    [BARS.slice(0, 400), [5, 2, 0.6, 200]],
    [BARS.slice(0, 3000), [3, 3, 1, 800]],
    [BARS, [8, 2, 0.6, 200]],
  ];
  let found = 0;
  for (const [bars, [pl, mt, am, lb]] of cases) {
    const got = classic.autoTrendlines(bars, pl, mt, am, lb);
    assert.deepEqual(got, refTrendlines(bars, pl, mt, am, lb), `${bars.length} bars`);
    found += (got.support ? 1 : 0) + (got.resistance ? 1 : 0);
  }
  assert.ok(found >= 4, 'the cases find lines');
});

// ---- ZigZag ----------------------------------------------------------------------------------

test('zigzag: a valley, a peak and a valley, and the inputs that give no result', () => {
  const mid = [5, 4, 3, 2, 3, 4, 5, 6, 5, 4, 3];
  const bars = mid.map((m, i) => ({ time: 100 + i, open: m, high: m + 0.5, low: m - 0.5, close: m }));
  assert.deepEqual(classic.zigzag(bars, 3, 0, 1, 0.01), [
    { index: 3, time: 103, price: 1.5, kind: 'low' },
    { index: 7, time: 107, price: 6.5, kind: 'high' },
    { index: 10, time: 110, price: 2.5, kind: 'low' },
  ]);
  assert.deepEqual(classic.zigzag(bars, 3, 0, 3, 0.01), [], 'backstep equal to depth');
  assert.deepEqual(classic.zigzag(bars.slice(0, 3), 3, 0, 1, 0.01), [], 'no more bars than depth');
  assert.deepEqual(classic.zigzag(bars, 0, 0, 0, 0.01), [], 'a zero depth');
});

test('zigzag equals the plain reference; a deviation that is not a number is 5 points', () => {
  const bars = BARS.slice(0, 4000);
  for (const [d, dev, b, pt] of [[12, 5, 3, 0.00001], [5, 0, 2, 0.01], [2, 30, 1, 0.00001], [20, 100, 0, 0.00001]]) {
    const got = classic.zigzag(bars, d, dev, b, pt);
    assert.deepEqual(got, refZigzag(bars, d, dev, b, pt), `${d},${dev},${b}`);
    assert.ok(got.length > 10);
  }
  const five = classic.zigzag(bars, 12, 5, 3, 0.001);
  assert.deepEqual(classic.zigzag(bars, 12, NaN, 3, 0.001), five);
  assert.deepEqual(classic.zigzag(bars, 12, 5, 3, -1), classic.zigzag(bars, 12, 5, 3, 0.01), 'a point not positive is 0.01');
});

// ---- daily levels ----------------------------------------------------------------------------

const DAY0 = 1699920000; // 2023-11-14 00:00 UTC, a Tuesday
const HOUR = 3600;

// Hourly bars: [dayOffset, hour, open, high, low, close].
function hourly(rows) {
  return rows.map(([d, h, open, high, low, close]) => ({ time: DAY0 + d * 86400 + h * HOUR, open, high, low, close }));
}

test('prevDay: the last but one UTC day, or the first part of a single day', () => {
  const twoDays = hourly([
    [0, 1, 10, 11, 9.5, 10.5], [0, 5, 10.5, 12, 10, 11], [0, 9, 11, 11.5, 10.2, 11.2], [0, 23, 11.2, 11.4, 10.9, 11],
    [1, 0, 11, 11.1, 10.8, 10.9], [1, 1, 10.9, 11, 10.7, 10.8], [1, 2, 10.8, 10.9, 10.6, 10.7], [1, 3, 10.7, 10.8, 10.5, 10.6],
    [1, 4, 10.6, 10.7, 10.4, 10.5], [1, 5, 10.5, 10.6, 10.3, 10.4],
  ]);
  assert.deepEqual(classic.prevDay(twoDays), { high: 12, low: 9.5, close: 11, open: 10, startTime: DAY0 + 86400 });
  // Three days: the middle one is the previous day.
  const threeDays = [...hourly([[-1, 10, 50, 60, 40, 55]]), ...twoDays];
  assert.deepEqual(classic.prevDay(threeDays), { high: 12, low: 9.5, close: 11, open: 10, startTime: DAY0 + 86400 });
  // One day of 12 bars: the first max(5, 6) = 6 bars stand in for the previous day.
  const oneDay = hourly(Array.from({ length: 12 }, (_, h) => [0, h, 10 + h, 11 + h, 9 + h, 10.5 + h]));
  assert.deepEqual(classic.prevDay(oneDay), { high: 16, low: 9, close: 15.5, open: 10, startTime: DAY0 + 6 * HOUR });
  assert.equal(classic.prevDay(oneDay.slice(0, 9)), null, 'fewer than 10 bars');
});

test('pivot families over the previous day H 12, L 10, C 11, and null for a day without range', () => {
  const bars = hourly([
    [0, 1, 11, 12, 10.5, 11.5], [0, 2, 11.5, 11.8, 10, 11],
    ...Array.from({ length: 8 }, (_, h) => [1, h, 11, 11.2, 10.8, 11]),
  ]);
  const extra = { prevHigh: 12, prevLow: 10, prevClose: 11, startTime: DAY0 + 86400, endTime: DAY0 + 86400 + 7 * HOUR };
  assert.deepEqual(classic.classicPivots(bars), { PP: 11, R1: 12, S1: 10, R2: 13, S2: 9, R3: 14, S3: 8, ...extra });
  const cam = classic.camarillaPivots(bars);
  assert.equal(cam.PP, 11);
  [12, 6, 4, 2, 1].forEach((div, k) => {
    assert.equal(cam[`H${k + 1}`], 11 + 2.2 / div);
    assert.equal(cam[`L${k + 1}`], 11 - 2.2 / div);
  });
  assert.deepEqual(classic.woodiePivots(bars), { PP: 11, R1: 12, R2: 13, R3: 14, R4: 16, S1: 10, S2: 9, S3: 8, S4: 6, ...extra });
  const fib = classic.fibPivots(bars);
  assert.deepEqual([fib.R1, fib.R2, fib.R3, fib.S1, fib.S2, fib.S3], [11 + 2 * 0.382, 11 + 2 * 0.618, 13, 11 - 2 * 0.382, 11 - 2 * 0.618, 9]);
  const noRange = hourly([[0, 1, 5, 5, 5, 5], [0, 2, 5, 5, 5, 5], ...Array.from({ length: 8 }, (_, h) => [1, h, 5, 6, 4, 5])]);
  for (const name of ['classicPivots', 'camarillaPivots', 'woodiePivots', 'fibPivots']) assert.equal(classic[name](noRange), null, name);
  // A single day: its first half stands in, as prevDay says.
  const oneDay = hourly(Array.from({ length: 12 }, (_, h) => [0, h, 10 + h, 11 + h, 9 + h, 10.5 + h]));
  assert.equal(classic.classicPivots(oneDay).PP, (16 + 9 + 15.5) / 3);
});

test('dwOpen: weeks start on Sunday 00:00 UTC; Saturday belongs to the week before it', () => {
  const SUN = DAY0 + 5 * 86400; // 2023-11-19
  const at = (t, open) => ({ time: t, open, high: open, low: open, close: open });
  // Saturday 23:00, then Sunday 00:00 opens a new week; Monday opens a new day.
  const bars = [at(SUN - HOUR, 1), at(SUN, 2), at(SUN + 86400, 3), at(SUN + 86400 + HOUR, 4)];
  assert.deepEqual(classic.dwOpen(bars), {
    daily: { open: 3, time: SUN + 86400 }, weekly: { open: 2, time: SUN }, endTime: SUN + 86400 + HOUR,
  });
  // Ending on Saturday: the week began on the Sunday before (2023-11-12), not on Monday.
  const sat = [at(SUN - 8 * 86400 + 10 * HOUR, 1), at(SUN - 7 * 86400 + 5 * HOUR, 2), at(SUN - 4 * 86400, 3), at(SUN - 15 * HOUR, 4)];
  const dw = classic.dwOpen(sat);
  assert.deepEqual(dw.weekly, { open: 2, time: SUN - 7 * 86400 + 5 * HOUR });
  assert.deepEqual(dw.daily, { open: 4, time: SUN - 15 * HOUR });
});

test('sessionBands: zones at a fixed UTC-5, consecutive bars merged', () => {
  const bars = hourly(Array.from({ length: 24 }, (_, h) => [0, h, 1, 1, 1, 1]));
  const t = (h) => DAY0 + h * HOUR;
  assert.deepEqual(classic.sessionBands(bars), [
    { id: 'asia', label: 'Asia', color: 'rgba(156,163,175,0.09)', startTime: t(1), endTime: t(4) },
    { id: 'london', label: 'London', color: 'rgba(59,130,246,0.10)', startTime: t(7), endTime: t(9) },
    { id: 'newyork', label: 'New York', color: 'rgba(245,158,11,0.10)', startTime: t(12), endTime: t(14) },
  ]);
});

// ---- confluence ------------------------------------------------------------------------------

test('confluence: the mean of the votes defined at each bar', () => {
  const vols = BARS.map((b) => b.volume);
  const got = classic.confluence(BARS, vols);
  const sign = (x) => Math.sign(x) || 0;
  const rsi = classic.rsi(CLOSES, 14);
  const hist = classic.macd(CLOSES, 12, 26, 9).hist;
  const mfi = classic.mfi(BARS, vols, 14);
  const st = classic.supertrend(BARS, 10, 3).dir;
  const so = classic.stoch(BARS, 14, 3, 3);
  const want = BARS.map((_, i) => {
    const votes = [];
    if (rsi[i] !== null) votes.push(sign(rsi[i] - 50));
    if (hist[i] !== null) votes.push(sign(hist[i]));
    if (mfi[i] !== null) votes.push(sign(mfi[i] - 50));
    if (Math.abs(st[i]) === 1) votes.push(st[i]);
    if (so.k[i] !== null && so.d[i] !== null) votes.push(sign(so.k[i] - so.d[i]));
    return votes.length ? sumOf(votes) / votes.length : null;
  });
  assert.deepEqual(got, want);
  assert.deepEqual(got.slice(0, 9), nullsOf(9));
  for (let i = 9; i <= 13; i++) assert.ok(got[i] === 1 || got[i] === -1, `only the SuperTrend votes at ${i}`);
  // Votes +1, -1 and 0 on one bar score 0 (somewhere in 10,000 bars a score is exactly 0 with three votes).
  assert.ok(got.some((v) => v === 0));
  assert.deepEqual(classic.confluence(BARS.slice(0, 4)), nullsOf(4));
});

// ---- flat market ---------------------------------------------------------------------------

test('a flat market: bands on the price, no deviation, no trend lines, a fixed confluence', () => {
  const flat = Array.from({ length: 120 }, (_, i) => ({ time: 1700000000 + i * 60, open: 5, high: 5, low: 5, close: 5, volume: 10 }));
  const st = classic.supertrend(flat, 10, 3);
  assert.deepEqual(st.line.slice(9), new Array(111).fill(5)); // ATR 0: both bands on the price
  assert.deepEqual(st.dir.slice(9), new Array(111).fill(1));
  const rc = classic.regressionChannel(flat.map((b) => b.close), 20, 2);
  assert.deepEqual([rc.mid[19], rc.upper[119], rc.lower[119]], [5, 5, 5]);
  const pc = classic.parallelChannel(flat, 20);
  assert.deepEqual([pc.mid[119], pc.upper[119], pc.lower[119]], [5, 5, 5]);
  const at = classic.alphaTrend(flat, 14);
  // The offset of bars 15 and 16 is the running value of bars 13 and 14: still its starting 0.
  assert.deepEqual([at.alpha[14], at.alpha[15], at.offset[15], at.offset[16], at.offset[17]], [null, 5, 0, 0, 5]);
  assert.deepEqual(classic.autoTrendlines(flat), { support: null, resistance: null }); // equal neighbours: no pivots
  assert.deepEqual(classic.zigzag(flat, 12, 5, 3, 0.01), [{ index: 12, time: flat[12].time, price: 5, kind: 'low' }]);
  // RSI 100 (+1), MACD histogram 0 (0), MFI 100 (+1), SuperTrend up (+1), %K = %D = 50 (0).
  assert.equal(classic.confluence(flat)[119], 3 / 5);
});
