// The signal layer's pure side: pin bars with their own Wilder ATR, fractals, the detection over the
// library's detectors, the data key, the tags and the mark geometry of the paint plan.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadSameRealm } = require('../support/same-realm');
const { loadClassic } = require('../support/indicator-lib');
const { randomBars } = require('../support/indicator-bars');

const S = loadSameRealm(['js/indicators/signals-logic.js']).signalsLogic;
const lib = loadClassic(['js/indicators/classic-patterns.js']);

const bar = (time, open, high, low, close) => ({ time, open, high, low, close });
// n quiet bars of range `r` around 100, then the bars given.
const after = (n, r, ...tail) => [...Array.from({ length: n }, (_, i) => bar(i, 100, 100 + r / 2, 100 - r / 2, 100)), ...tail.map((b, k) => ({ ...b, time: n + k }))];

// ---- Wilder ATR

test('the ATR seeds at bar 13 with the mean true range, then smooths by (prev × 13 + TR) / 14', () => {
  const bars = randomBars(30, 7);
  const tr = bars.map((b, i) => (i === 0 ? b.high - b.low
    : Math.max(b.high - b.low, Math.abs(b.high - bars[i - 1].close), Math.abs(b.low - bars[i - 1].close))));
  const atr = S.wilderAtr(bars, 14);
  assert.deepEqual(atr.slice(0, 13), new Array(13).fill(null));
  let want = tr.slice(0, 14).reduce((a, b) => a + b, 0) / 14;
  assert.ok(Math.abs(atr[13] - want) < 1e-12);
  for (let i = 14; i < 30; i++) {
    want = (want * 13 + tr[i]) / 14;
    assert.ok(Math.abs(atr[i] - want) < 1e-12, `bar ${i}`);
  }
});

// ---- pin bars

test('pin bars: wick rules, the body floor and the ATR filter', () => {
  const noAtr = { useAtrFilter: false };
  const rows = [
    // name, bars, params, expected [type] of the last bar (null: no pin)
    ['lower 60 %, body 10 %, upper 30 % with the filter passing', after(20, 0.9, bar(0, 100.0, 100.4, 99.4, 100.1)), {}, 'buy'],
    ['the mirror is a bearish pin at the high', after(20, 0.9, bar(0, 100.0, 100.6, 99.6, 99.9)), {}, 'sell'],
    ['a body of 0 still needs wickRatio × 5 % of the range', after(20, 0.9, bar(0, 100, 100.4, 99.4, 100)), {}, 'buy'],
    ['a lower wick under half the range is no pin', after(20, 1, bar(0, 100.0, 100.6, 99.6, 100.25)), noAtr, null],
    ['the wick must be wickRatio × the body', after(20, 1, bar(0, 99.9, 100.25, 99.0, 100.2)), { ...noAtr, wickRatio: 3.5 }, null],
    ['... which the default ratio passes', after(20, 1, bar(0, 99.9, 100.25, 99.0, 100.2)), noAtr, 'buy'],
    ['a small pin after wide bars fails the ATR filter', after(20, 10, bar(0, 100.3, 100.6, 99.6, 100.4)), {}, null],
    ['... and passes with the filter off', after(20, 10, bar(0, 100.3, 100.6, 99.6, 100.4)), noAtr, 'buy'],
    ['a bar without range is none', after(20, 1, bar(0, 100, 100, 100, 100)), noAtr, null],
  ];
  for (const [name, bars, params, want] of rows) {
    const last = bars.length - 1;
    const got = S.detectPinbars(bars, params).filter((m) => m.i === last);
    assert.deepEqual(got.map((m) => m.type), want ? [want] : [], name);
    if (want) {
      assert.equal(got[0].kind, 'pinbar');
      assert.equal(got[0].price, want === 'buy' ? bars[last].low : bars[last].high, name);
    }
  }
});

// ---- fractals

test('fractals: equal highs allowed, a bar that is both marks only the top, the edges are never marked', () => {
  const hl = (pairs) => pairs.map(([h, l], i) => bar(i, (h + l) / 2, h, l, (h + l) / 2));
  const rows = [
    ['an equal high inside the window still makes an up fractal', hl([[1, 0], [2, 0.5], [3, 1], [3, 1.5], [2, 1]]), [[2, 'sell']]],
    ['a higher neighbour disqualifies (and the last two bars are never judged)', hl([[1, 0], [2, 0.5], [3, 1], [3.1, 1.5], [2, 1]]), []],
    ['a down fractal marks buy at the low', hl([[5, 4], [4, 3], [3.5, 2], [4, 3], [5, 4]]), [[2, 'buy']]],
    ['both up and down: only the sell mark', hl([[2, 1], [2, 1], [3, 0], [2, 1], [2, 1]]), [[2, 'sell']]],
    ['fewer than left + right + 1 bars: nothing', hl([[1, 0], [3, 1], [1, 0], [1, 0]]), []],
  ];
  for (const [name, bars, want] of rows) {
    assert.deepEqual(S.detectFractals(bars, 2, 2).map((m) => [m.i, m.type]), want, name);
  }
  const wide = [[1, 0.2], [2, 0.1], [5, 0.5], [2, 0.3], [1, 0.15], [6, 0.3]].map(([h, l], i) => bar(i, l, h, l, h));
  assert.deepEqual(S.detectFractals(wide, 1, 2).map((m) => [m.i, m.type]), [[1, 'buy'], [2, 'sell']], 'one bar to the left');
  assert.deepEqual(S.detectFractals(wide, 2, 2).map((m) => [m.i, m.type]), [[2, 'sell']], 'two bars to the left');
});

// ---- the detection

test('the detection runs only switched-on detectors; arrows are typed and sorted by bar', () => {
  const bars = randomBars(600, 3);
  const all = S.detect(bars, { utbotOn: true, qqeOn: true, htOn: true, xmaOn: true, xrsiOn: true, engulfOn: true, hammerOn: true }, lib);
  assert.deepEqual([all.pinbar.length, all.fractal.length], [0, 0]);
  assert.ok(all.arrows.length > 10);
  assert.ok(all.arrows.every((m, k) => k === 0 || all.arrows[k - 1].i <= m.i), 'sorted by bar');
  assert.ok(all.arrows.every((m) => ['buy', 'sell'].includes(m.type)));
  assert.deepEqual(new Set(all.arrows.map((m) => m.kind)), new Set(['ut', 'qqe', 'ht', 'xma', 'xrsi']));
  assert.ok(all.patterns.length && all.patterns.every((m) => Number.isInteger(m.i) && ['engulf', 'hammer'].includes(m.kind)));
  assert.equal(all.utStop.length, bars.length, 'the UT stop line is kept');
  assert.equal(all.htLine.line.length, bars.length, 'the HalfTrend line is kept');
  const ut = lib.utBot(bars, 10, 3);
  assert.equal(all.arrows.filter((m) => m.kind === 'ut').length, ut.buy.length + ut.sell.length);

  // A failing detector is recorded; the lists of the others stand.
  const broken = { ...lib, detectDoji: () => { throw new Error('boom'); } };
  const r = S.detect(bars, { dojiOn: true, engulfOn: true, pinbarOn: true }, broken);
  assert.equal(r.errors.length, 1);
  assert.match(r.errors[0], /detectDoji: boom/);
  assert.ok(r.patterns.some((m) => m.kind === 'engulf') && r.pinbar.length > 0);
});

test('the data key moves with the bars, every switch and every parameter, and with nothing else', () => {
  const bars = randomBars(50, 5);
  const base = S.readState({ pinbarOn: true });
  const key = S.dataKey(bars, base);
  assert.equal(S.dataKey(bars.slice(), { ...base }), key, 'a copy of the same data');
  const lastMoved = bars.slice(0, -1).concat([{ ...bars[49], close: bars[49].close + 0.001 }]);
  const changes = [
    ['a bar more', bars.concat([{ ...bars[49], time: bars[49].time + 300 }]), base],
    ['the first time', [{ ...bars[0], time: bars[0].time - 1 }, ...bars.slice(1)], base],
    ['the last time', bars.slice(0, -1).concat([{ ...bars[49], time: bars[49].time + 1 }]), base],
    ['the last close', lastMoved, base],
    ...S.FLAG_FIELDS.map((f) => [f, bars, { ...base, [f]: !base[f] }]),
    ['wickRatio', bars, { ...base, wickRatio: 2 }], ['useAtrFilter', bars, { ...base, useAtrFilter: false }],
    ['atrMult', bars, { ...base, atrMult: 1 }], ['fractalLeft', bars, { ...base, fractalLeft: 3 }], ['fractalRight', bars, { ...base, fractalRight: 3 }],
  ];
  for (const [name, b, s] of changes) assert.notEqual(S.dataKey(b, s), key, name);
});

test('stored state: the defaults merged with fields of the right kind only', () => {
  assert.deepEqual(S.readState(null), S.DEFAULTS);
  assert.deepEqual(S.readState('junk'), S.DEFAULTS);
  assert.deepEqual(S.readState([1, 2]), S.DEFAULTS);
  const s = S.readState({ pinbarOn: true, fractalOn: 'yes', wickRatio: 2, atrMult: -1, fractalLeft: 2.5, fractalRight: 4, useAtrFilter: false, other: 1 });
  assert.deepEqual(s, { ...S.DEFAULTS, pinbarOn: true, wickRatio: 2, fractalRight: 4, useAtrFilter: false });
});

// ---- tags and marks

test('tags by kind and side', () => {
  const rows = [
    ['pinbar', 'Pin买', 'Pin卖'], ['fractal', 'F上分', 'F下分'], ['ut', 'UT', 'UT'], ['qqe', 'QQE', 'QQE'], ['ht', 'HT', 'HT'],
    ['xma', 'MA', 'MA'], ['xmacd', 'MACD', 'MACD'], ['xrsi', 'RSI', 'RSI'], ['xstoch', 'KD', 'KD'], ['engulf', '吞买', '吞卖'],
    ['doji', 'D多', 'D空'], ['hammer', '锤买', '星卖'], ['three', '3兵', '3鸦'], ['inside', '内包', '内包'], ['outside', '外包↑', '外包↓'],
  ];
  for (const [kind, buy, sell] of rows) {
    assert.equal(S.tagOf({ kind, type: 'buy' }), buy, kind);
    assert.equal(S.tagOf({ kind, type: 'sell' }), sell, kind);
  }
});

test('a mark: the tip 8 px beyond the bar, 18 × 12.6 px, the tag 4 px past a buy base and 16 px over a sell base', () => {
  const buy = S.markGeometry(100, 200, 150, true);
  assert.deepEqual(buy.tri, [[100, 208], [91, 220.6], [109, 220.6]]);
  assert.equal(buy.tagTop, 224.6);
  const sell = S.markGeometry(100, 200, 150, false);
  assert.deepEqual(sell.tri.map(([x, y]) => [x, +y.toFixed(6)]), [[100, 142], [91, 129.4], [109, 129.4]]);
  assert.ok(Math.abs(sell.tagTop - 113.4) < 1e-9);
});

// A view of 10 px per bar from x = 0 at bar 0, price p at y = 1000 - p.
const view = (bars, w = 400) => ({ w, h: 300, bars, x: (t) => t * 10, y: (p) => (p > 0 ? 1000 - p : null) });

test('the plan: marks in layer order, at the bar low or high, skipped far outside or without a price coordinate', () => {
  const bars = Array.from({ length: 60 }, (_, i) => bar(i, 500, 510, 490, 505));
  const result = {
    pinbar: [{ i: 3, type: 'buy', kind: 'pinbar' }],
    fractal: [{ i: 1, type: 'sell', kind: 'fractal' }, { i: 45, type: 'buy', kind: 'fractal' }, { i: 44, type: 'buy', kind: 'fractal' }],
    patterns: [{ i: 2, type: 'sell', kind: 'engulf' }],
    arrows: [{ i: 4, type: 'buy', kind: 'ut', price: 505 }],
  };
  const ops = S.plan(result, view(bars));
  const tris = ops.filter((o) => o.op === 'tri');
  // Bar 45 sits at x 450, more than 40 px right of a 400 px canvas; bar 44 at 440 is drawn.
  assert.deepEqual(tris.map((o) => [o.kind, o.time]), [['fractal', 1], ['fractal', 44], ['engulf', 2], ['ut', 4], ['pinbar', 3]]);
  assert.deepEqual(tris.find((o) => o.kind === 'ut').pts[0], [40, 1000 - 490 + 8], 'an arrow stands under the bar low, not at its close');
  assert.deepEqual(ops.filter((o) => o.op === 'tag').map((o) => o.text), ['F下分', 'F上分', '吞卖', 'UT', 'Pin买']);
  assert.equal(tris[0].fill, 'rgba(239,83,80,0.95)');
  assert.equal(tris[1].stroke, 'rgba(38,166,154,1)');
  const noY = S.plan(result, { ...view(bars), y: () => null });
  assert.deepEqual(noY, []);
});

test('lines: runs of one direction, skipping 80 px left of the canvas and stopping 80 px past its right edge', () => {
  const bars = Array.from({ length: 100 }, (_, i) => bar(i - 20, 500, 510, 490, i < 50 ? 505 : 480));
  const stop = bars.map((b, i) => (i === 30 ? null : 495));
  const ops = S.plan({ utStop: stop, pinbar: [], fractal: [], patterns: [], arrows: [] }, view(bars, 300));
  const xs = ops.map((o) => [o.stroke, o.pts[0][0], o.pts[o.pts.length - 1][0]]);
  assert.deepEqual(xs, [
    ['rgba(38,166,154,0.85)', -80, 90],    // from x -80; the gap at bar 30 (x 100) cuts the run
    ['rgba(38,166,154,0.85)', 110, 290],
    ['rgba(239,83,80,0.85)', 300, 380],    // the close falls under the stop: the other colour, up to 80 px past 300
  ]);
  assert.ok(ops.every((o) => o.width === 1.5));
});

test('the index window of a paint: the visible range widened by 80 px of bars and two more, clamped', () => {
  const rows = [
    [1000, { from: 500.4, to: 600.2 }, 8, { from: 488, to: 613 }],
    [1000, { from: 500, to: 600 }, 2, { from: 458, to: 642 }],
    [1000, { from: -20, to: 30 }, 8, { from: 0, to: 42 }],
    [100, { from: 50, to: 130 }, 8, { from: 38, to: 99 }],
    [100, null, 8, { from: 0, to: 99 }],
  ];
  for (const [n, range, bw, want] of rows) assert.deepEqual(S.indexWindow(n, range, bw), want, JSON.stringify(range));
  // Bars outside the window are not looked at, even where the view would place them on screen.
  const bars = Array.from({ length: 30 }, (_, i) => bar(i, 500, 510, 490, 505));
  const marks = { pinbar: [{ i: 2, type: 'buy', kind: 'pinbar' }, { i: 20, type: 'buy', kind: 'pinbar' }], fractal: [], patterns: [], arrows: [] };
  assert.deepEqual(S.plan(marks, { ...view(bars), span: { from: 10, to: 29 } }).filter((o) => o.op === 'tri').map((o) => o.time), [20]);
});
