// Pattern and signal detectors of the classic library: chart patterns on hand-built price paths,
// candle patterns on single bars, and the swing points, arrow families, kinetic stop and
// divergences against plain references written from each definition on seeded random bars.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadClassic } = require('../support/indicator-lib');
const { randomBars, seededRandom } = require('../support/indicator-bars');

const classic = loadClassic(['js/indicators/classic-levels.js', 'js/indicators/classic-patterns.js']);
const BARS = randomBars(10000, 29);
const CLOSES = BARS.map((b) => b.close);

const nullsOf = (n) => new Array(n).fill(null);

// ---- price paths -----------------------------------------------------------------------------

// Bars along straight legs between vertices [[index, price], ...], every bar's four prices equal
// (so a vertex is a swing point of exactly its price). `mirror` turns the path upside down.
function legBars(vertices, { mirror = false } = {}) {
  const prices = [];
  for (let v = 1; v < vertices.length; v++) {
    const [i0, p0] = vertices[v - 1];
    const [i1, p1] = vertices[v];
    for (let i = i0; i < i1; i++) prices[i] = p0 + ((p1 - p0) * (i - i0)) / (i1 - i0);
  }
  const [iLast, pLast] = vertices[vertices.length - 1];
  prices[iLast] = pLast;
  return prices.map((p0, i) => {
    const p = mirror ? 200 - p0 : p0;
    return { time: 1700000000 + i * 900, open: p, high: p, low: p, close: p, volume: 1 };
  });
}

function bar(open, high, low, close, i = 0) {
  return { time: 1700000000 + i * 60, open, high, low, close };
}

// ---- plain references ------------------------------------------------------------------------

function refSwings(bars, k) {
  const raw = [];
  for (let i = k; i < bars.length - k; i++) {
    const others = bars.slice(i - k, i + k + 1).filter((_, j) => j !== k);
    if (others.every((b) => b.high < bars[i].high)) raw.push({ i, price: bars[i].high, kind: 'H' });
    else if (others.every((b) => b.low > bars[i].low)) raw.push({ i, price: bars[i].low, kind: 'L' });
  }
  const out = [];
  for (const p of raw) {
    const last = out[out.length - 1];
    if (!last || last.kind !== p.kind) out.push(p);
    else if (p.kind === 'H' ? p.price > last.price : p.price < last.price) out[out.length - 1] = p;
  }
  return out;
}

// Double tops (bottoms) as defined: every pair of same-kind swing points newest first, at least
// minBars bars apart (however far); the neck scanned between them, the break scanned after P2
// within maxBreakBars.
function refDouble(bars, o, top) {
  const swings = refSwings(bars, 4);
  const atr = classic.patternRadarAtr(bars);
  const kind = top ? 'H' : 'L';
  const same = swings.filter((q) => q.kind === kind);
  const ended = new Set();
  const out = [];
  for (let a = same.length - 2; a >= 0; a--) {
    for (let b = same.length - 1; b > a; b--) {
      const [p1, p2] = [same[a], same[b]];
      const span = p2.i - p1.i;
      if (span < o.minBars || ended.has(p2.i) || Math.abs(p1.price - p2.price) > o.tol * atr) continue;
      let neck = null;
      for (const q of swings) {
        if (q.i > p1.i && q.i < p2.i && q.kind !== kind && (!neck || (top ? q.price < neck.price : q.price > neck.price))) neck = q;
      }
      if (!neck) continue;
      const height = top ? Math.min(p1.price, p2.price) - neck.price : Math.max(p1.price, p2.price) - neck.price;
      if (Math.abs(height) < o.depth * atr) continue;
      let j = -1;
      for (let x = p2.i + 1; x <= Math.min(bars.length - 1, p2.i + o.maxBreakBars) && j < 0; x++) {
        if (top ? bars[x].close < neck.price : bars[x].close > neck.price) j = x;
      }
      if (j < 0) continue;
      ended.add(p2.i);
      out.push({ points: [p1.i, neck.i, p2.i, j], neck: neck.price, target: top ? neck.price - Math.abs(height) : neck.price + Math.abs(height) });
      if (out.length >= o.maxPatterns) return out;
    }
  }
  return out;
}

function refFlip(values, dist) {
  const n = values.length;
  const stop = nullsOf(n);
  const buy = [];
  const sell = [];
  const ok = (v) => v !== null && v !== undefined && !Number.isNaN(v);
  let f = values.findIndex((v, i) => ok(v) && dist[i] > 0);
  if (f < 0) return { stop, buy, sell };
  stop[f] = values[f] - dist[f];
  for (let j = f + 1; j < n; j++) {
    const ps = stop[j - 1];
    const v = values[j];
    const pv = values[j - 1];
    let s = ps;
    if (ok(v) && dist[j] > 0) {
      if (ok(pv) && v > ps && pv > ps) s = Math.max(ps, v - dist[j]);
      else if (ok(pv) && v < ps && pv < ps) s = Math.min(ps, v + dist[j]);
      else s = v > ps ? v - dist[j] : v + dist[j];
    }
    stop[j] = s;
    if (ok(v) && ok(pv)) {
      if (v > s && pv <= ps) buy.push(j);
      else if (v < s && pv >= ps) sell.push(j);
    }
  }
  return { stop, buy, sell };
}

const marksAt = (bars, idx, kind) => idx.map((i) => ({ i, time: bars[i].time, price: bars[i].close, kind }));

function refHalfTrend(bars, amplitude) {
  const n = bars.length;
  const look = Math.max(2, 2 * Math.trunc(amplitude));
  const out = { line: nullsOf(n), dir: nullsOf(n), buy: [], sell: [] };
  if (n < look + 2) return out;
  let long = true;
  for (let j = look; j < n; j++) {
    const before = bars.slice(j - look, j);
    const hh = Math.max(...before.map((b) => b.high));
    const ll = Math.min(...before.map((b) => b.low));
    if (j === look) {
      out.line[j] = ll;
    } else {
      const prev = out.line[j - 1];
      const c = bars[j].close;
      const pc = bars[j - 1].close;
      if (long && c < prev && pc < prev) { long = false; out.line[j] = hh; out.sell.push(j); }
      else if (!long && c > prev && pc > prev) { long = true; out.line[j] = ll; out.buy.push(j); }
      else out.line[j] = long ? Math.max(ll, prev) : Math.min(hh, prev);
    }
    out.dir[j] = long ? 1 : -1;
  }
  return { ...out, buy: marksAt(bars, out.buy, 'ht'), sell: marksAt(bars, out.sell, 'ht') };
}

function refKinetic(bars, len, sens, bandMult, guard, spacing) {
  const n = bars.length;
  const atr = classic.atr(bars, len);
  const dist = nullsOf(n);
  for (let i = 0; i < n; i++) {
    if (atr[i] === null) continue;
    const win = atr.slice(Math.max(0, i - 49), i + 1).filter((v) => v !== null);
    const max = Math.max(...win);
    if (!(max > 0)) continue;
    const ratio = Math.min(1, atr[i] / max);
    let d = atr[i] * (guard + (bandMult - guard) * ratio ** sens);
    if (i > 0 && Math.abs(bars[i].close - bars[i - 1].close) >= sens * atr[i]) d *= 0.65;
    dist[i] = d;
  }
  const k = refFlip(bars.map((b) => b.close), dist);
  const opens = [...k.buy.map((i) => [i, 1]), ...k.sell.map((i) => [i, -1])].sort((a, b) => a[0] - b[0]);
  if (!opens.length) {
    const first = k.stop.findIndex((v) => v !== null);
    if (first >= 0) opens.push([first, 1]);
  }
  const legs = opens.map(([originI, dir], l) => {
    const end = l + 1 < opens.length ? opens[l + 1][0] : n - 1;
    const originPrice = bars[originI].close;
    const targets = [1, 2, 3, 4, 5].map((t) => {
      const price = originPrice * (1 + (dir * t * spacing) / 100);
      let hitI = -1;
      for (let j = originI; j <= end && hitI < 0; j++) if (dir > 0 ? bars[j].close >= price : bars[j].close <= price) hitI = j;
      return { n: t, price, hitI, hitTime: hitI < 0 ? 0 : bars[hitI].time };
    });
    return { dir, originI, originPrice, targets };
  });
  return {
    stop: k.stop,
    dir: k.stop.map((s, i) => (s === null ? null : bars[i].close > s ? 1 : -1)),
    buy: marksAt(bars, k.buy, 'kts'),
    sell: marksAt(bars, k.sell, 'kts'),
    legs,
  };
}

function refDivergence(bars, osc, L, R, mode) {
  const n = bars.length;
  const flag = nullsOf(n);
  const piv = (test) => {
    const out = [];
    for (let i = L; i < n - R; i++) {
      if (osc[i] === null) continue;
      const others = bars.slice(i - L, i + R + 1).filter((_, j) => j !== L);
      if (others.every((b) => test(b, bars[i]))) out.push(i);
    }
    return out;
  };
  const lows = piv((b, p) => b.low > p.low);
  const highs = piv((b, p) => b.high < p.high);
  const keep = (k) => mode === 'regular' ? Math.abs(k) === 1 : mode === 'hidden' ? Math.abs(k) === 2 : true;
  const put = (i, k) => {
    if (!keep(k)) return;
    if (flag[i] === null || (Math.abs(k) === 1 && Math.abs(flag[i]) === 2)) flag[i] = k;
  };
  for (let t = 1; t < lows.length; t++) {
    const [a, b] = [lows[t - 1], lows[t]];
    if (bars[b].low < bars[a].low && osc[b] > osc[a]) put(b + R, 1);
    else if (bars[b].low > bars[a].low && osc[b] < osc[a]) put(b + R, 2);
  }
  for (let t = 1; t < highs.length; t++) {
    const [a, b] = [highs[t - 1], highs[t]];
    if (bars[b].high > bars[a].high && osc[b] < osc[a]) put(b + R, -1);
    else if (bars[b].high < bars[a].high && osc[b] > osc[a]) put(b + R, -2);
  }
  return { osc, flag, marks: flag.map((k, i) => ({ i, kind: k })).filter((m) => m.kind !== null) };
}

// ---- both input forms ----------------------------------------------------------------------

test('every detector gives the same result from a bar list and from its column bundle', () => {
  const bars = BARS.slice(0, 4000);
  const cols = classic.columnsOf(bars.map((b) => ({ ...b })));
  const calls = [
    ['findSwingPoints', [4]], ['detectDoubleTop', []], ['detectDoubleBottom', []], ['detectHeadShoulders', []],
    ['detectBoundaryPatterns', []], ['detectFlag', []], ['detectHarmonic', []], ['tdSequential', []],
    ['detectEngulfing', []], ['detectDoji', []], ['detectHammer', []], ['detectThreeSoldiers', []],
    ['detectInsideOutside', []], ['utBot', [10, 3]], ['qqe', [14, 5, 4.236]], ['halfTrend', [2]],
    ['crossArrows', [{ ma: true, macd: true, rsi: true, stoch: true }]], ['kineticStop', [14]],
    ['oscillatorDivergence', [bars.map((b) => b.volume), 'mfi']], ['patternRadarAtr', []],
  ];
  for (const [name, args] of calls) assert.deepEqual(classic[name](cols, ...args), classic[name](bars, ...args), name);
});

test('no bars give empty results rather than failures', () => {
  const empties = [
    'findSwingPoints', 'detectDoubleTop', 'detectDoubleBottom', 'detectHeadShoulders', 'detectBoundaryPatterns',
    'detectFlag', 'detectHarmonic', 'tdSequential', 'detectEngulfing', 'detectDoji', 'detectHammer',
    'detectThreeSoldiers', 'detectInsideOutside', 'crossArrows',
  ];
  for (const name of empties) assert.deepEqual(classic[name]([], 4), [], name);
  assert.deepEqual(classic.utBot([], 10, 3), { stop: [], buy: [], sell: [] });
  assert.deepEqual(classic.kineticStop([], 14), { stop: [], dir: [], buy: [], sell: [], legs: [] });
  assert.equal(classic.patternRadarAtr([]), 1);
});

// ---- swing points and quality --------------------------------------------------------------

test('findSwingPoints: strict neighbours, a high wins over a low, runs collapse to the extreme', () => {
  // Two equal highs 4 bars apart at 5 and 9: neither is a swing high.
  const equal = legBars([[0, 1], [5, 6], [7, 4], [9, 6], [18, 0]]);
  assert.deepEqual(classic.findSwingPoints(equal, 4).filter((p) => p.kind === 'H'), []);
  // An outside bar at 6 is both the highest and the lowest of its window: it counts as a high.
  const outside = Array.from({ length: 13 }, (_, i) => bar(5, i === 6 ? 9 : 6, i === 6 ? 1 : 4, 5, i));
  assert.deepEqual(classic.findSwingPoints(outside, 4), [{ i: 6, price: 9, kind: 'H' }]);
  // Two highs in a row (no low between): the higher replaces, an equal one does not.
  // (Flat-bottomed dips hold equal lows, so no low stands between the peaks at 5, 11 and 17.)
  const twoHighs = legBars([[0, 0], [5, 5], [7, 4.5], [9, 4.5], [11, 7], [13, 6.5], [15, 6.5], [17, 7], [25, 0]]);
  assert.deepEqual(classic.findSwingPoints(twoHighs, 2), [{ i: 11, price: 7, kind: 'H' }]);
  assert.deepEqual(refSwings(twoHighs, 2), classic.findSwingPoints(twoHighs, 2));
  assert.deepEqual(classic.findSwingPoints(BARS.slice(0, 50), 0), [], 'a zero strength finds nothing');
});

test('findSwingPoints equals a plain scan on random bars, and the kinds alternate', () => {
  for (const k of [4, 1, 7]) {
    const got = classic.findSwingPoints(BARS, k);
    assert.deepEqual(got, refSwings(BARS, k), `strength ${k}`);
    assert.ok(got.every((p, j) => j === 0 || p.kind !== got[j - 1].kind));
  }
});

test('simpleQuality and harmonicQuality: weights, clipping and floors', () => {
  const cases = [
    [[4, 1, undefined], 99], // size 1, fit 1: 130 clipped to 99
    [[0, 1, undefined], 75], // size 0, fit 1: 45 + 30
    [[2, 1, 0.5], 80], // size 0.5, fit 0.5: 22.5 + 27.5 + 30
    [[0, 1, 3], 40], // fit clipped at 0: 30 raised to 40
    [[100, 1, 0], 99],
  ];
  for (const [args, want] of cases) assert.equal(classic.simpleQuality(...args), want, JSON.stringify(args));
  const gartley = classic.harmonicRatios[0];
  assert.equal(classic.harmonicQuality({ xab: 0.618, xad: 0.786, bcd: 1.55 }, gartley), 99);
  // Deviations 10 %, 0 and 0: mean 1/30 of the ideals: 100 - 260 / 30 = 91.33.
  assert.equal(classic.harmonicQuality({ xab: 0.618 * 1.1, xad: 0.786, bcd: 1.55 }, gartley), 91);
  assert.equal(classic.harmonicQuality({ xab: 2, xad: 2, bcd: 5 }, gartley), 50);
});

// ---- double top and bottom -----------------------------------------------------------------

// A double top: tops at 20 and 36 (110), neck at 28 (104), then a fall through the neck.
const DOUBLE_TOP = [[0, 100], [20, 110], [28, 104], [36, 110], [51, 95], [60, 96]];

test('detectDoubleTop and detectDoubleBottom on one M and its mirror image', () => {
  for (const mirror of [false, true]) {
    const bars = legBars(DOUBLE_TOP, { mirror });
    const got = (mirror ? classic.detectDoubleBottom : classic.detectDoubleTop)(bars);
    assert.equal(got.length, 1, `mirror ${mirror}`);
    const [p] = got;
    const y = (v) => (mirror ? 200 - v : v);
    // The neck at 104 is first closed through at bar 43 (110 - 15 × 7 / 15 = 103).
    assert.deepEqual(p.points.map((q) => [q.i, q.price]), [[20, y(110)], [28, y(104)], [36, y(110)], [43, y(103)]]);
    assert.deepEqual([p.type, p.dir, p.label], mirror ? ['DB', 1, 'W底'] : ['DT', -1, 'M头']);
    assert.equal(p.neck, y(104));
    assert.equal(p.target, y(98));
    assert.equal(p.extremeAvg, y(110));
    assert.deepEqual([p.breakI, p.breakTime], [43, bars[43].time]);
    assert.equal(p.quality, classic.simpleQuality(6, classic.patternRadarAtr(bars), 0));
  }
});

test('detectDoubleTop: a break later than maxBreakBars, tops of any distance apart, and the result cap', () => {
  // The neck is closed through 121 bars after the second top: no pattern; 120 bars: one.
  for (const [lag, count] of [[121, 0], [120, 1]]) {
    const path = [[0, 100], [20, 110], [28, 104], [36, 110], [36 + lag - 1, 104.001], [36 + lag, 100], [36 + lag + 5, 99]];
    assert.equal(classic.detectDoubleTop(legBars(path)).length, count, `lag ${lag}`);
  }
  // Equal tops 130 and 100 bars apart, the neck closed through 9 bars after the second top: the
  // pair needs only minBars bars between its points, and maxBreakBars bounds the confirmation alone.
  for (const [gap, neckAt, breakAt] of [[130, 85, 159], [100, 70, 129]]) {
    const wide = legBars([[0, 100], [20, 110], [neckAt, 104], [20 + gap, 110], [40 + gap, 95]]);
    const found = classic.detectDoubleTop(wide);
    assert.deepEqual(found.map((p) => p.points.map((q) => q.i)), [[20, neckAt, 20 + gap, breakAt]], `tops ${gap} bars apart`);
    assert.equal(found[0].neck, 104);
  }
  // Eight Ms in a row: the six newest are kept, newest first.
  const path = [[0, 100]];
  for (let k = 0; k < 8; k++) {
    const at = 10 + k * 50;
    path.push([at, 110], [at + 10, 104], [at + 20, 110], [at + 40, 100]);
  }
  path.push([420, 105]);
  const many = classic.detectDoubleTop(legBars(path));
  assert.deepEqual(many.map((p) => p.points[2].i), [380, 330, 280, 230, 180, 130]);
  assert.equal(classic.detectDoubleTop(legBars(path), { maxPatterns: 2 }).length, 2);
});

test('detector options: a tolerance of 0 is raised to a floor, never a 0 / 0 quality', () => {
  const bars = legBars(DOUBLE_TOP);
  const [p] = classic.detectDoubleTop(bars, { tol: 0 });
  assert.ok(Number.isInteger(p.quality) && p.quality >= 40, `quality ${p.quality}`);
  assert.deepEqual(classic.detectDoubleTop(bars, { tol: 0 }), classic.detectDoubleTop(bars, { tol: 0.01 }));
  assert.deepEqual(classic.detectDoubleTop(bars, { tol: 'x', minBars: null }), classic.detectDoubleTop(bars), 'non-numbers keep the defaults');
  const [hs] = classic.detectHeadShoulders(legBars([[0, 100], [10, 106], [18, 102], [28, 110], [38, 103], [46, 106], [66, 90]]), { tol: 0 });
  assert.ok(Number.isInteger(hs.quality));
});

test('detectDoubleTop: a second pair ending on the same top is not reported twice', () => {
  // Three equal tops; the pairs (2, 3) and (1, 3) share the last top, only the first is kept.
  const bars = legBars([[0, 100], [20, 110], [28, 104], [36, 110], [44, 104.5], [52, 110], [67, 95]]);
  const got = classic.detectDoubleTop(bars);
  assert.equal(got.filter((p) => p.points[2].i === 52).length, 1);
  assert.deepEqual(got[0].points.slice(0, 3).map((q) => q.i), [36, 44, 52]);
});

test('detectDoubleTop and detectDoubleBottom equal the plain pair search, including the worst case', () => {
  // A saw-tooth of near-equal swings every 3 bars whose closes now and then dip through a neck:
  // many pairs share a P2, some confirm and some never do.
  const rand = seededRandom(7);
  const saw = Array.from({ length: 3000 }, (_, i) => {
    const base = 100 + [0, 1, 2, 3, 2, 1][i % 6] + (rand() - 0.5) * 0.05;
    const dip = rand() < 0.01 ? (rand() - 0.5) * 8 : 0;
    return { time: 1700000000 + i * 60, open: base, high: base + 0.5, low: base - 0.5, close: base + dip, volume: 1 };
  });
  const cases = [
    [saw, {}], [saw, { maxPatterns: 1000 }], [saw, { maxPatterns: 1000, maxBreakBars: 30, depth: 2 }],
    [BARS, { maxPatterns: 1000 }], [BARS, { maxPatterns: 1000, tol: 2, depth: 0.3, minBars: 3, maxBreakBars: 200 }],
  ];
  for (const [bars, opts] of cases) {
    const o = { tol: 0.35, depth: 1.1, minBars: 8, maxBreakBars: 120, maxPatterns: 6, ...opts };
    for (const top of [true, false]) {
      const got = (top ? classic.detectDoubleTop : classic.detectDoubleBottom)(bars, opts);
      const want = refDouble(bars, o, top);
      const label = `${bars === saw ? 'saw' : 'random'} ${JSON.stringify(opts)} ${top ? 'top' : 'bottom'}`;
      assert.deepEqual(got.map((p) => ({ points: p.points.map((q) => q.i), neck: p.neck, target: p.target })), want, label);
      if (opts.maxPatterns) assert.ok(want.length > 6, `${label}: ${want.length} patterns`);
    }
  }
});

// ---- head and shoulders --------------------------------------------------------------------

test('detectHeadShoulders: a top and its mirrored bottom, with neckline, target and quality', () => {
  const path = [[0, 100], [10, 106], [18, 102], [28, 110], [38, 103], [46, 106], [66, 90]];
  for (const mirror of [false, true]) {
    const bars = legBars(path, { mirror });
    const got = classic.detectHeadShoulders(bars);
    assert.equal(got.length, 1);
    const [p] = got;
    const y = (v) => (mirror ? 200 - v : v);
    const neckAt = (x) => y(102 + (x - 18) * (1 / 20));
    // The falling leg (106 at 46, -0.8 per bar) closes below the rising neckline at bar 50.
    assert.deepEqual(p.points.map((q) => q.i), [10, 18, 28, 38, 46, 50]);
    assert.deepEqual([p.type, p.dir, p.label], mirror ? ['HSB', 1, '头肩底'] : ['HST', -1, '头肩顶']);
    assert.equal(p.neck, y(102.5));
    assert.ok(Math.abs(p.neckEnd - neckAt(50)) < 1e-12);
    assert.ok(Math.abs(p.target - (mirror ? p.neckEnd + 7.5 : p.neckEnd - 7.5)) < 1e-12);
    assert.equal(p.quality, classic.simpleQuality(7.5, classic.patternRadarAtr(bars), 0));
  }
  // Shoulders too uneven (|106 - 108| above 0.55 × ATR): nothing.
  assert.deepEqual(classic.detectHeadShoulders(legBars([[0, 100], [10, 106], [18, 102], [28, 110], [38, 103], [46, 108], [66, 90]])), []);
});

// ---- boundary patterns ---------------------------------------------------------------------

// Four turning points on two lines from bar 20 (upper 120 + u·dx, lower 100 + l·dx; 20 bars apart),
// then a steady rise out of the pattern.
function boundaryBars(u, l, { mirror = false } = {}) {
  const up = (x) => 120 + u * (x - 20);
  const dn = (x) => 100 + l * (x - 20);
  return legBars([[0, 110], [20, up(20)], [40, dn(40)], [60, up(60)], [80, dn(80)], [140, dn(80) + 60]], { mirror });
}

test('detectBoundaryPatterns: each shape from the slopes of its two lines', () => {
  const cases = [
    [0, 0, 'BOX'], [0.15, 0.15, 'CHUP'], [-0.15, -0.15, 'CHDN'], [-0.1, 0.1, 'TRIS'], [0, 0.15, 'TRIU'],
    [-0.15, 0, 'TRID'], [0.1, 0.25, 'WEDU'], [-0.25, -0.1, 'WEDD'],
  ];
  const labels = { BOX: '箱体', CHUP: '上升通道', CHDN: '下降通道', TRIS: '对称三角', TRIU: '上升三角', TRID: '下降三角', WEDU: '上升楔形', WEDD: '下降楔形' };
  for (const [u, l, type] of cases) {
    const [first] = classic.detectBoundaryPatterns(boundaryBars(u, l));
    assert.ok(first, `${type} found`);
    assert.deepEqual([first.type, first.dir, first.label], [type, 1, labels[type] + '▲'], `${u},${l}`);
    assert.equal(first.winStart, 20);
    assert.deepEqual(first.upper.map((p) => p.i), [20, 60]);
    assert.deepEqual(first.lower.map((p) => p.i), [40, 80]);
  }
  // A widening pair of lines is no pattern.
  assert.deepEqual(classic.detectBoundaryPatterns(boundaryBars(0.1, -0.1)).filter((p) => p.winStart === 20), []);
});

test('detectBoundaryPatterns: a symmetric triangle\'s break, target and mirrored break down', () => {
  const [tri] = classic.detectBoundaryPatterns(boundaryBars(-0.1, 0.1));
  // Upper line 120 - 0.1 (x - 20); from 106 at bar 80 the rise (+1 per bar) first closes above it at 88.
  assert.equal(tri.breakI, 88);
  assert.ok(Math.abs(tri.target - (120 - 6.8 + 20)) < 1e-9);
  assert.equal(tri.widthStart, 20);
  assert.equal(tri.quality, classic.simpleQuality(20, classic.patternRadarAtr(boundaryBars(-0.1, 0.1))));
  const [down] = classic.detectBoundaryPatterns(boundaryBars(-0.1, 0.1, { mirror: true }));
  assert.deepEqual([down.type, down.dir, down.label], ['TRIS', -1, '对称三角▼']);
});

// ---- flags ---------------------------------------------------------------------------------

test('detectFlag: a bull flag and its mirrored bear flag', () => {
  // Pole 100 → 110 over bars 10 … 20, a shallow face (107, 109, 107.5), then a break above 109.
  const path = [[0, 104], [10, 100], [20, 110], [26, 107], [31, 109], [36, 107.5], [60, 119.5]];
  for (const mirror of [false, true]) {
    const bars = legBars(path, { mirror });
    const got = classic.detectFlag(bars);
    assert.equal(got.length, 1);
    const [f] = got;
    const y = (v) => (mirror ? 200 - v : v);
    assert.deepEqual([f.type, f.dir, f.label], mirror ? ['FLGD', -1, '下降旗形'] : ['FLGU', 1, '上升旗形']);
    assert.deepEqual(f.pole.map((p) => [p.i, p.price]), [[10, y(100)], [20, y(110)]]);
    assert.equal(f.poleH, 10);
    assert.equal(f.poleTopI, 20);
    // From 107.5 at 36 the rise (0.5 per bar) first closes above 109 at bar 40 (109.5).
    assert.equal(f.breakI, 40);
    assert.equal(f.target, mirror ? y(109.5) - 10 : 109.5 + 10);
    assert.equal(f.quality, classic.simpleQuality(10, classic.patternRadarAtr(bars), 2 / 6.5));
  }
  // A face that pulls back more than 0.65 of the pole is no flag.
  assert.deepEqual(classic.detectFlag(legBars([[0, 104], [10, 100], [20, 110], [26, 102], [31, 109], [36, 103], [60, 119]])), []);
});

// ---- harmonic XABCD ------------------------------------------------------------------------

// An ideal Gartley: XA 10, AB 0.618 XA, AD 0.786 XA, CD 1.55 BC; then `tail` [bars, rise] after D.
function gartleyBars(tail, { mirror = false } = {}) {
  const X = 100;
  const A = 110;
  const B = A - 6.18;
  const D = A - 7.86;
  const C = (1.55 * B - D) / 0.55; // CD = 1.55 × BC
  const [len, rise] = tail;
  return legBars([[0, 104], [10, X], [20, A], [28, B], [36, C], [46, D], [46 + len, D + rise]], { mirror });
}

test('detectHarmonic: a confirmed Gartley with its ratios, PRZ and targets', () => {
  for (const mirror of [false, true]) {
    const bars = gartleyBars([30, 6], { mirror });
    const got = classic.detectHarmonic(bars);
    assert.equal(got.length, 1);
    const [h] = got;
    const y = (v) => (mirror ? 200 - v : v);
    const D = y(102.14);
    const CD = Math.abs(h.points[3].price - h.points[4].price);
    assert.deepEqual([h.type, h.dir, h.label], mirror ? ['GARTLEY_BEAR', -1, '看跌伽利'] : ['GARTLEY_BULL', 1, '看涨伽利']);
    assert.deepEqual(h.ratios, { xab: 0.618, xad: 0.786, bcd: 1.55 });
    assert.equal(h.quality, 99);
    assert.deepEqual(h.pointLabels, ['X', 'A', 'B', 'C', 'D']);
    // Confirmed by the first close beyond D ± 1 (0.1 XA): 0.2 per bar after D, so bar 52.
    assert.equal(h.breakI, 52);
    assert.equal(h.forming, false);
    assert.ok(Math.abs(h.points[4].price - D) < 1e-9);
    assert.ok(Math.abs(h.target - (D + (mirror ? -1 : 1) * 0.382 * CD)) < 1e-9);
    assert.ok(Math.abs(h.tp2 - (D + (mirror ? -1 : 1) * 0.618 * CD)) < 1e-9);
    assert.ok(Math.abs(h.prz.p1 - (D - 0.8)) < 1e-9 && Math.abs(h.prz.p2 - (D + 0.8)) < 1e-9);
    assert.deepEqual([h.prz.fromI, h.prz.toI], [36, 52]);
  }
});

test('detectHarmonic: an unconfirmed D is forming within 20 bars of the last bar, dropped beyond', () => {
  // After D the price creeps up 0.04 per bar: never 1 above D.
  const forming = classic.detectHarmonic(gartleyBars([20, 0.8]));
  assert.equal(forming.length, 1);
  const [f] = forming;
  assert.equal(f.forming, true);
  assert.equal(f.label, '看涨伽利(形成中)');
  assert.deepEqual([f.breakI, f.breakTime, f.points.length, f.prz.toI], [-1, 0, 5, 66]);
  assert.deepEqual(classic.detectHarmonic(gartleyBars([21, 0.84])), []);
});

// ---- nine count ----------------------------------------------------------------------------

test('tdSequential: a steady rise counts 1 … 13 and starts again; an equal close clears the count', () => {
  const rise = legBars([[0, 100], [30, 130]]);
  const counts = classic.tdSequential(rise);
  const run = Array.from({ length: 13 }, (_, k) => k + 1);
  assert.deepEqual(counts.map((c) => c.count), [...run, ...run, 1]);
  assert.ok(counts.every((c) => c.dir === 1));
  assert.deepEqual(counts[0], { i: 4, time: rise[4].time, count: 1, dir: 1 });
  const closes = [5, 5, 5, 5, 4, 3, 5, 6, 3];
  const mixed = classic.tdSequential(closes.map((c, i) => bar(c, c, c, c, i)));
  // Bar 4: 4 < 5 down 1; bar 5: down 2; bar 6: 5 = 5 clears; bar 7: 6 > 5 up 1; bar 8: 3 < 4 down 1.
  assert.deepEqual(mixed.map((c) => [c.i, c.count, c.dir]), [[4, 1, -1], [5, 2, -1], [7, 1, 1], [8, 1, -1]]);
});

// ---- candle patterns -----------------------------------------------------------------------

test('candle patterns: one row per rule', () => {
  const rows = [
    // detector, bars (oldest first), expected marks on the last bar ([] for none)
    ['detectEngulfing', [bar(10, 10.2, 8.8, 9), bar(8.9, 10.6, 8.7, 10.5)], [{ type: 'buy', kind: 'engulf', price: 8.7, strength: 1.6 }]],
    ['detectEngulfing', [bar(9, 10.2, 8.8, 10), bar(10.1, 10.3, 8.5, 8.6)], [{ type: 'sell', kind: 'engulf', price: 10.3, strength: 1.5 }]],
    ['detectEngulfing', [bar(10, 10.2, 8.8, 9), bar(9, 14, 6, 10)], []], // body 1 below 0.3 × range 8
    ['detectDoji', [bar(10, 11, 9.8, 10.02)], [{ type: 'sell', kind: 'doji', price: 11 }]],
    ['detectDoji', [bar(10, 10.2, 9, 10.02)], [{ type: 'buy', kind: 'doji', price: 9 }]],
    ['detectDoji', [bar(10, 10.5, 9.5, 10)], []], // wicks balanced
    ['detectDoji', [bar(10, 10, 10, 10)], []], // no range
    ['detectHammer', [bar(10, 10.1, 8, 10.05)], [{ type: 'buy', kind: 'hammer', price: 8 }]],
    ['detectHammer', [bar(10, 12, 9.9, 9.95)], [{ type: 'sell', kind: 'hammer', price: 12 }]],
    ['detectHammer', [bar(10, 10, 10, 10)], []], // a bar without range is never a hammer
    ['detectThreeSoldiers', [bar(10, 11.1, 9.9, 11), bar(11, 12.1, 10.9, 12), bar(11.5, 13.1, 11.4, 13)], [{ type: 'buy', kind: 'three', price: 11.4 }]],
    ['detectThreeSoldiers', [bar(13, 13.1, 11.9, 12), bar(12, 12.1, 10.9, 11), bar(11.5, 11.6, 9.9, 10)], [{ type: 'sell', kind: 'three', price: 11.6 }]],
    ['detectThreeSoldiers', [bar(10, 11.1, 9.9, 11), bar(11, 12.1, 10.9, 12), bar(10.5, 13.1, 10.4, 13)], []], // third open not above the first close
    ['detectInsideOutside', [bar(10, 12, 8, 11), bar(11, 11.5, 9, 9.5)], [{ type: 'buy', kind: 'inside', price: 9, ref: { high: 12, low: 8 } }]],
    ['detectInsideOutside', [bar(10, 12, 8, 11), bar(11, 12.5, 7, 11)], [{ type: 'buy', kind: 'outside', price: 7 }]],
    ['detectInsideOutside', [bar(10, 12, 8, 11), bar(11, 12.5, 7, 10)], [{ type: 'sell', kind: 'outside', price: 12.5 }]],
  ];
  for (const [name, bars, want] of rows) {
    const last = bars.length - 1;
    const got = classic[name](bars.map((b, i) => ({ ...b, time: 1000 + i })));
    const expected = want.map((m) => ({ index: last, time: 1000 + last, ...m }));
    assert.equal(got.length, expected.length, `${name} ${JSON.stringify(bars[last])}`);
    got.forEach((m, k) => {
      const { strength, ...rest } = m;
      const { strength: wantStrength, ...wantRest } = expected[k];
      assert.deepEqual(rest, wantRest, name);
      if (wantStrength !== undefined) assert.ok(Math.abs(strength - wantStrength) < 1e-9, `${name} strength ${strength}`);
    });
  }
});

test('candle patterns on random bars: at most one mark a bar, and every inside bar a buy', () => {
  for (const name of ['detectEngulfing', 'detectDoji', 'detectHammer', 'detectThreeSoldiers', 'detectInsideOutside']) {
    const marks = classic[name](BARS);
    assert.ok(marks.length > 20, name);
    assert.equal(new Set(marks.map((m) => m.index)).size, marks.length, name);
  }
  const inside = classic.detectInsideOutside(BARS).filter((m) => m.kind === 'inside');
  assert.ok(inside.length > 0 && inside.every((m) => m.type === 'buy'));
  // Flat bars (a few per hundred in these bars) never make a hammer or a doji.
  const flat = new Set(BARS.map((b, i) => (b.high === b.low ? i : -1)));
  assert.ok(flat.size > 10);
  for (const name of ['detectHammer', 'detectDoji']) assert.ok(classic[name](BARS).every((m) => !flat.has(m.index)), name);
});

// ---- trailing flip kernel and arrows -------------------------------------------------------

test('trailingFlipSeries: ratchets, flips and signals on a hand-worked run', () => {
  const res = classic.trailingFlipSeries([null, 10, 11, 12, 9, 8, 12, null, 13], [1, 1, 1, 1, 1, 1, 1, 1, 0]);
  // Starts at bar 1 (9); ratchets to 10, 11; bar 4 falls through (sell, stop 10); bar 5 trails down
  // to 9; bar 6 jumps above (buy, stop 11); a missing value or a zero distance carries the stop.
  assert.deepEqual(res.stop, [null, 9, 10, 11, 10, 9, 11, 11, 11]);
  assert.deepEqual(res.sell, [4]);
  assert.deepEqual(res.buy, [6]);
  // A value already above the stop is no buy: the previous value must have been at or below it.
  const above = classic.trailingFlipSeries([10, 12, 11.5], [3, 1, 1]);
  assert.deepEqual([above.stop, above.buy, above.sell], [[7, 11, 11], [], []]);
  assert.deepEqual(classic.trailingFlipSeries([1, 2], [0, -1]), { stop: [null, null], buy: [], sell: [] });
});

test('utBot, qqe and halfTrend equal their plain references on random bars', () => {
  for (const [key, ratio] of [[10, 3], [2.7, -1], [1, 1]]) {
    const dist = classic.atr(BARS, Math.max(2, Math.trunc(key))).map((a) => (a === null ? null : a * (ratio > 0 ? ratio : 3)));
    const k = refFlip(CLOSES, dist);
    const got = classic.utBot(BARS, key, ratio);
    assert.deepEqual(got, { stop: k.stop, buy: marksAt(BARS, k.buy, 'ut'), sell: marksAt(BARS, k.sell, 'ut') }, `ut ${key}`);
    assert.ok(got.buy.length > 10 && got.sell.length > 10);
  }
  for (const [rp, sm, mult, ap, asAp] of [[14, 5, 4.236, undefined, 27], [14, 1, 0, 5, 5], [7, 3, 2, 1, 13]]) {
    const rsi = classic.rsi(CLOSES, rp);
    const fast = sm === 1 ? rsi : classic.emaSkip(rsi, sm);
    const delta = fast.map((v, i) => (i > 0 && v !== null && fast[i - 1] !== null ? Math.abs(v - fast[i - 1]) : null));
    const dist = classic.rmaSkip(delta, asAp).map((v) => (v === null ? null : v * (mult > 0 ? mult : 4.236)));
    const k = refFlip(fast, dist);
    const got = classic.qqe(BARS, rp, sm, mult, ap);
    assert.deepEqual(got, { fast, stop: k.stop, buy: marksAt(BARS, k.buy, 'qqe'), sell: marksAt(BARS, k.sell, 'qqe') }, `qqe ${rp},${sm}`);
    assert.ok(got.buy.length > 5);
  }
  for (const amp of [2, 1, 5.9]) assert.deepEqual(classic.halfTrend(BARS, amp), refHalfTrend(BARS, amp), `ht ${amp}`);
  assert.deepEqual(classic.halfTrend(BARS.slice(0, 5), 2), { line: nullsOf(5), dir: nullsOf(5), buy: [], sell: [] });
});

test('crossArrows: each switched-on family, sorted by bar in the order ma, macd, rsi, stoch', () => {
  const cross = (a, b, i) => (a[i] !== null && b[i] !== null && a[i - 1] !== null && b[i - 1] !== null
    ? (a[i] > b[i] && a[i - 1] <= b[i - 1] ? 1 : a[i] < b[i] && a[i - 1] >= b[i - 1] ? -1 : 0) : 0);
  const e9 = classic.ema(CLOSES, 9);
  const e21 = classic.ema(CLOSES, 21);
  const line = classic.macd(CLOSES, 12, 26, 9).macd;
  const zero = CLOSES.map(() => 0);
  const rsi = classic.rsi(CLOSES, 14);
  const st = classic.stoch(BARS, 14, 3, 3);
  const families = {
    ma: ['xma', (i) => cross(e9, e21, i)],
    macd: ['xmacd', (i) => cross(line, zero, i)],
    rsi: ['xrsi', (i) => (rsi[i] === null || rsi[i - 1] === null ? 0 : rsi[i] > 30 && rsi[i - 1] <= 30 ? 1 : rsi[i] < 70 && rsi[i - 1] >= 70 ? -1 : 0)],
    stoch: ['xstoch', (i) => { const x = cross(st.k, st.d, i); return x === 1 && st.k[i] < 25 ? 1 : x === -1 && st.k[i] > 75 ? -1 : 0; }],
  };
  const ref = (flags) => {
    const out = [];
    for (let i = 1; i < BARS.length; i++) {
      for (const key of ['ma', 'macd', 'rsi', 'stoch']) {
        if (!flags[key]) continue;
        const [kind, at] = families[key];
        const s = at(i);
        if (s) out.push({ i, time: BARS[i].time, price: CLOSES[i], type: s > 0 ? 'buy' : 'sell', kind });
      }
    }
    return out;
  };
  const all = { ma: true, macd: true, rsi: true, stoch: true };
  const got = classic.crossArrows(BARS, all);
  assert.deepEqual(got, ref(all));
  assert.ok(got.some((m, k) => k > 0 && m.i === got[k - 1].i), 'two families on one bar occur');
  assert.deepEqual(classic.crossArrows(BARS, { rsi: true, stoch: true }), ref({ rsi: true, stoch: true }));
  assert.deepEqual(classic.crossArrows(BARS, { ma: '0', macd: 0 }), [], 'switches that are off');
  assert.deepEqual(classic.crossArrows(BARS), []);
});

// ---- kinetic stop --------------------------------------------------------------------------

test('kineticStop: one long leg without a flip; a target hit on the next leg\'s opening bar counts', () => {
  const rise = legBars([[0, 100], [60, 130]]);
  const ks = classic.kineticStop(rise, 14);
  assert.deepEqual([ks.buy, ks.sell], [[], []]);
  assert.equal(ks.legs.length, 1);
  const [leg] = ks.legs;
  assert.deepEqual([leg.dir, leg.originI, leg.originPrice], [1, 13, 106.5]);
  // Targets 2 % apart from 106.5; the closes rise 0.5 a bar up to 130.
  assert.deepEqual(leg.targets.map((t) => t.hitI), [18, 22, 26, 31, 35]);
  assert.deepEqual(leg.targets.map((t) => t.n), [1, 2, 3, 4, 5]);
  assert.equal(leg.targets[0].hitTime, rise[18].time);
  assert.deepEqual(ks.dir.slice(13), new Array(rise.length - 13).fill(1));
  // On random bars, every target hit lies in its leg's own stretch, the next opening bar included
  // (with targets 0.02 % apart one is first reached on such a bar).
  const random = classic.kineticStop(BARS, 14, 1, 2.5, 1, 0.02);
  let onOpening = 0;
  random.legs.forEach((l, k) => {
    const end = k + 1 < random.legs.length ? random.legs[k + 1].originI : BARS.length - 1;
    for (const t of l.targets) {
      if (t.hitI < 0) continue;
      assert.ok(t.hitI >= l.originI && t.hitI <= end);
      if (t.hitI === end && end !== l.originI) onOpening++;
    }
  });
  assert.deepEqual(classic.kineticStop(BARS, 14, 1, 2.5, 1, 0.02), refKinetic(BARS, 14, 1, 2.5, 1, 0.02));
  assert.ok(onOpening >= 1);
});

test('kineticStop equals the plain reference on random bars; parameters not positive take defaults', () => {
  const bars = BARS.slice(0, 4000);
  assert.deepEqual(classic.kineticStop(bars, 14, 1, 2.5, 1, 2), refKinetic(bars, 14, 1, 2.5, 1, 2));
  assert.deepEqual(classic.kineticStop(bars, 9.8, 0.5, 4, 0.5, 0.3), refKinetic(bars, 9, 0.5, 4, 0.5, 0.3));
  assert.deepEqual(classic.kineticStop(bars, 14, 0, -1, 'x', 0), classic.kineticStop(bars, 14, 1, 2.5, 1, 2));
  assert.deepEqual(classic.kineticStop(bars, 0).legs, [], 'a zero length gives nothing');
});

// ---- oscillator divergence -----------------------------------------------------------------

test('oscillatorDivergence equals the plain reference for RSI and MFI in every mode', () => {
  const vols = BARS.map((b) => b.volume);
  for (const [source, mode, p, L, R] of [['rsi', 'both', 14, 5, 5], ['mfi', 'regular', 10, 3, 2], ['rsi', 'hidden', 14, 5, 5], ['rsi', 'both', 7, 2, 8], ['rsi', 'both', 5, 1, 1]]) {
    const got = classic.oscillatorDivergence(BARS, vols, source, p, L, R, mode);
    const osc = source === 'mfi' ? classic.mfi(BARS, vols, p) : classic.rsi(CLOSES, p);
    assert.deepEqual(got, refDivergence(BARS, osc, L, R, mode), `${source} ${mode}`);
    assert.ok(got.marks.length > 10);
  }
  // With right = 5 a flag stands 5 bars after its pivot: never on the pivot itself.
  const both = classic.oscillatorDivergence(BARS, vols, 'rsi', 14, 5, 5, 'both');
  const isPivot = (p, kind) => BARS.slice(p - 5, p + 6).every((b, j) => j === 5
    || (kind > 0 ? b.low > BARS[p].low : b.high < BARS[p].high));
  assert.ok(both.marks.every((m) => isPivot(m.i - 5, m.kind)));
  assert.deepEqual(classic.oscillatorDivergence(BARS.slice(0, 4), vols), { osc: nullsOf(4), flag: nullsOf(4), marks: [] });
  assert.deepEqual(classic.oscillatorDivergence(BARS.slice(0, 300), vols, 'rsi'), classic.oscillatorDivergence(BARS.slice(0, 300), vols, 'rsi', 14, 5, 5, 'both'));
});

// ---- bounded searches ----------------------------------------------------------------------

test('detectors finish on long adversarial series', () => {
  // A sawtooth of equal tops every 10 bars whose necks are never closed through: every pair of
  // tops qualifies, at any distance, but none confirms, so a search that tried each pair in turn
  // would be quadratic.
  const path = [[0, 100]];
  for (let k = 0; k < 2000; k++) path.push([10 * k + 5, 110], [10 * k + 10, 104]);
  const saw = legBars(path);
  assert.deepEqual(classic.detectDoubleTop(saw), []);
  assert.deepEqual(classic.detectDoubleBottom(saw), []);
  // A final fall closes through the necks: the pairs are tried newest first, so the six newest
  // neighbouring tops make the six patterns, each confirmed within maxBreakBars of its P2.
  const found = classic.detectDoubleTop(saw.concat(legBars([[0, 104], [20, 90]]).map((b, i) => ({ ...b, time: saw[saw.length - 1].time + (i + 1) * 900 }))));
  assert.deepEqual(found.map((p) => [p.points[0].i, p.points[2].i]),
    [[19985, 19995], [19975, 19985], [19965, 19975], [19955, 19965], [19945, 19955], [19935, 19945]]);
  assert.ok(found.every((p) => p.breakI > p.points[2].i && p.breakI - p.points[2].i <= 120));
});

// ---- flat market ---------------------------------------------------------------------------

test('a flat market: no swing, pattern, count, candle mark or trailing stop', () => {
  const flat = Array.from({ length: 300 }, (_, i) => bar(5, 5, 5, 5, i));
  for (const name of ['findSwingPoints', 'detectDoubleTop', 'detectDoubleBottom', 'detectHeadShoulders', 'detectBoundaryPatterns',
    'detectFlag', 'detectHarmonic', 'tdSequential', 'detectEngulfing', 'detectDoji', 'detectHammer', 'detectThreeSoldiers']) {
    assert.deepEqual(classic[name](flat, 4), [], name);
  }
  // Every bar is inside the one before it (equal highs and lows count).
  assert.equal(classic.detectInsideOutside(flat).length, 299);
  assert.equal(classic.patternRadarAtr(flat), 1); // no positive ATR
  // A zero ATR gives no positive distance: no stop, no leg.
  assert.deepEqual(classic.utBot(flat, 10, 3), { stop: nullsOf(300), buy: [], sell: [] });
  assert.deepEqual(classic.kineticStop(flat, 14).legs, []);
  const ht = classic.halfTrend(flat, 2);
  assert.deepEqual([ht.line[4], ht.line[299], ht.dir[299], ht.buy, ht.sell], [5, 5, 1, [], []]);
});
