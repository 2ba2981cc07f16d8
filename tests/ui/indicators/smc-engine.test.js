// The SMC structure engine on hand-made bars: ATR, pivots, breaks of structure, order blocks,
// fair value gaps, equal levels, the premium and discount zone and the size gate of `analyze`.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadEngines, rows, quiet } = require('../support/structure-fixtures');
const { randomBars } = require('../support/indicator-bars');

const { smc } = loadEngines(['smc']);

// A rise to a swing high (bar 3), a pullback to a swing low (bar 5), a close above the high
// (bar 8: bullish BOS) and a drop through the low (bar 11: bearish CHoCH). Pivots at length 2.
const WAVE = rows([
  [10, 10.5, 9.5, 10], [10, 11.5, 9.8, 11], [11, 12.5, 10.8, 12], [12, 13.0, 11.8, 12.6],
  [12.6, 12.7, 11.5, 11.8], [11.8, 12.0, 11.0, 11.2], [11.2, 12.2, 11.1, 12.0], [12.0, 12.9, 11.9, 12.8],
  [12.8, 13.6, 12.7, 13.4], [13.4, 13.5, 12.5, 12.6], [12.6, 12.7, 11.6, 11.7], [11.7, 11.8, 10.5, 10.8],
]);
const SHORT = { internalLength: 2, swingLength: 2 };
const ones = (n, v = 1) => new Array(n).fill(v);
const pick = (list, keys) => list.map((x) => Object.fromEntries(keys.map((k) => [k, x[k]])));

function internalEvents(bars) {
  return smc.detectStructure(bars, smc.findPivots(bars, 2), null, SHORT, true).events;
}

// ---- ATR and pivots -----------------------------------------------------------------------------

test('atrSeries: bar 0 copies bar 1, a running mean up to the period, then Wilder smoothing', () => {
  // true ranges from bar 1: 1, 1.2, 0.2 (against the previous close), 2
  const bars = rows([[1, 2, 1, 1.5], [1.5, 2, 1, 1.8], [1.8, 3, 1.8, 2.5], [2.5, 2.6, 2.4, 2.5], [2.5, 2.5, 0.5, 1]]);
  const got = smc.atrSeries(bars, 2);
  [1, 1, 1.1, 0.65, 1.325].forEach((v, i) => assert.ok(Math.abs(got[i] - v) < 1e-12, `bar ${i}: ${got[i]}`));
  assert.deepEqual(smc.atrSeries(bars.slice(0, 1), 14), [0]);
});

test('findPivots: strictly beyond every bar within the length; ties are no pivot; one bar may be both', () => {
  const cases = [
    { name: 'clear peaks', highs: [1, 2, 1, 2, 1], length: 1, want: [1, 3] },
    { name: 'an equal neighbour', highs: [1, 2, 2, 1, 0], length: 1, want: [] },
    { name: 'a higher bar two away', highs: [1, 2, 1, 3, 1, 0], length: 2, want: [3] },
  ];
  for (const c of cases) {
    const bars = c.highs.map((h, i) => ({ time: i, open: h - 0.5, high: h, low: h - 1, close: h - 0.5 }));
    assert.deepEqual(smc.findPivots(bars, c.length).highs.map((p) => p.index), c.want, c.name);
  }
  const outside = rows([[5, 6, 4, 5], [5, 6, 4, 5], [5, 9, 1, 5], [5, 6, 4, 5], [5, 6, 4, 5]]);
  const both = smc.findPivots(outside, 2);
  assert.deepEqual([both.highs, both.lows].map((l) => pick(l, ['index', 'price'])), [[{ index: 2, price: 9 }], [{ index: 2, price: 1 }]]);
});

// ---- breaks of structure ------------------------------------------------------------------------

test('detectStructure: a bullish BOS from no bias, then a CHoCH against it', () => {
  const { events, bias } = smc.detectStructure(WAVE, smc.findPivots(WAVE, 2), null, SHORT, true);
  assert.deepEqual(events, [
    { type: 'BOS', bias: 'bull', level: 13.0, startTime: WAVE[3].time, startIndex: 3, endTime: WAVE[8].time, endIndex: 8, internal: true },
    { type: 'CHoCH', bias: 'bear', level: 11.0, startTime: WAVE[5].time, startIndex: 5, endTime: WAVE[11].time, endIndex: 11, internal: true },
  ]);
  assert.equal(bias, -1);
  // The swing run marks its events as not internal.
  assert.equal(smc.detectStructure(WAVE, smc.findPivots(WAVE, 2), null, SHORT, false).events[0].internal, false);
});

test('detectStructure: a pivot counts only once known, and a close through both sides is a bull break only', () => {
  const bars = rows([[5, 5.2, 4.8, 5], [5, 5.2, 4.8, 5], [5, 5.2, 4.8, 5], [5, 8, 2, 5.5]]);
  const high = (index) => ({ index, time: 0, price: 5.1 });
  const low = (index) => ({ index, time: 0, price: 5.9 });   // above the high: bar 3 closes through both
  const walk = (pivots, length) => smc.detectStructure(bars, pivots, null, { internalLength: length }, true).events
    .map((e) => [e.type, e.bias, e.endIndex]);
  assert.deepEqual(walk({ highs: [high(2)], lows: [low(2)] }, 1), [['BOS', 'bull', 3]], 'both known at bar 3: the bull event only');
  assert.deepEqual(walk({ highs: [high(2)], lows: [] }, 2), [], 'a pivot at bar 2 is known only at bar 4');
  assert.deepEqual(walk({ highs: [high(1)], lows: [] }, 2), [['BOS', 'bull', 3]]);
});

// ---- order blocks -------------------------------------------------------------------------------

test('findOrderBlocks: the last opposite bar before the break, dropped when too tall or mitigated', () => {
  const upToBreak = WAVE.slice(0, 9);
  const wickBelow = [...upToBreak, { time: WAVE[9].time, open: 13.4, high: 13.5, low: 10.9, close: 13.0 }];
  const cases = [
    { name: 'open bull block: bar 5, the last bearish bar', bars: upToBreak, atr: 1,
      want: [{ bias: 'bull', top: 12.0, bottom: 11.0, startIndex: 5, endIndex: 8, kind: 'internal', mitigated: false }] },
    { name: 'a block over 3.5 ATR tall is dropped', bars: upToBreak, atr: 0.25, want: [] },
    { name: 'a close below the bull block mitigates it; the CHoCH leaves a bear block', bars: WAVE, atr: 1,
      want: [{ bias: 'bear', top: 13.6, bottom: 12.7, startIndex: 8, endIndex: 11, kind: 'internal', mitigated: false }] },
    { name: 'a wick below keeps it under close mitigation', bars: wickBelow, atr: 1, mode: 'close', want: [5] },
    { name: 'and mitigates it under highlow', bars: wickBelow, atr: 1, mode: 'highlow', want: [] },
  ];
  for (const c of cases) {
    const blocks = smc.findOrderBlocks(c.bars, internalEvents(c.bars), ones(c.bars.length, c.atr),
      { obMitigation: c.mode || 'close' }, 'internal');
    const got = typeof c.want[0] === 'number' ? blocks.map((b) => b.startIndex)
      : pick(blocks, ['bias', 'top', 'bottom', 'startIndex', 'endIndex', 'kind', 'mitigated']);
    assert.deepEqual(got, c.want, c.name);
  }
  assert.deepEqual(smc.findOrderBlocks(WAVE, internalEvents(WAVE), ones(12), {}, 'swing'), [], 'internal events make no swing blocks');
});

// ---- fair value gaps ----------------------------------------------------------------------------

test('findFvgs: an open gap stays, a gap filled at any later bar is gone, a tiny one is ignored', () => {
  // Bar 0's high 1.2 and bar 2's low 1.5 leave a bull gap; the later bars stay above it.
  const gap = [[1.0, 1.2, 0.9, 1.1], [1.1, 1.8, 1.1, 1.7], [1.7, 1.9, 1.5, 1.8]];
  const hold = (n) => Array.from({ length: n }, () => [1.8, 1.9, 1.6, 1.8]);
  const touch = [1.8, 1.9, 1.2, 1.7];          // a low exactly at the gap's bottom
  const opts = { fvgExtend: 1, atrPeriod: 14 }; // drawn three bars past the gap
  const cases = [
    { name: 'open', bars: rows([...gap, ...hold(7)]), want: [{ bias: 'bull', top: 1.5, bottom: 1.2, startIndex: 1, endIndex: 5 }] },
    { name: 'touched exactly, just after', bars: rows([...gap, touch, ...hold(6)]), want: [] },
    { name: 'touched long after the drawn extent', bars: rows([...gap, ...hold(8), touch]), want: [] },
    { name: 'touched some blocks of bars later', bars: rows([...gap, ...hold(95), touch, ...hold(90)]), want: [] },
    { name: 'open over several blocks of bars', bars: rows([...gap, ...hold(190)]), want: [{ bias: 'bull', top: 1.5, bottom: 1.2, startIndex: 1, endIndex: 5 }] },
    { name: 'smaller than 5 % of the ATR', bars: rows([...gap, ...hold(7)]), atr: 7, want: [] },
  ];
  for (const c of cases) {
    const got = smc.findFvgs(c.bars, c.atr ? ones(c.bars.length, c.atr) : null, opts);
    assert.deepEqual(pick(got, ['bias', 'top', 'bottom', 'startIndex', 'endIndex']), c.want, c.name);
  }
  // A bear gap is filled by a high reaching its top.
  const bear = [[2.0, 2.1, 1.8, 1.9], [1.9, 1.9, 1.3, 1.4], [1.4, 1.5, 1.2, 1.3]];
  const low = [1.3, 1.5, 1.2, 1.3];
  assert.deepEqual(pick(smc.findFvgs(rows([...bear, low, low]), null, opts), ['bias', 'top', 'bottom']),
    [{ bias: 'bear', top: 1.8, bottom: 1.5 }]);
  assert.deepEqual(smc.findFvgs(rows([...bear, low, [1.3, 1.8, 1.2, 1.3]]), null, opts), []);
});

// ---- equal levels -------------------------------------------------------------------------------

test('findEqualLevels: pairs within the threshold and far enough apart; the list holds the EQH pairs, then the EQL pairs; its last 8 entries are returned', () => {
  const bars = quiet(60, 1, 0.001);
  const atr = ones(60, 0.001);                 // threshold 0.15 x 0.001
  const p = (index, price) => ({ index, time: bars[index].time, price });
  const got = smc.findEqualLevels({ highs: [p(0, 1.0), p(5, 1.0001), p(6, 1.00005), p(12, 1.0005)], lows: [] }, atr, bars, {});
  assert.deepEqual(got.map((l) => [l.type, l.aIndex, l.bIndex]), [['EQH', 0, 5], ['EQH', 0, 6]], 'too near (1 bar) and too far (price) left out');
  assert.ok(Math.abs(got[0].price - 1.00005) < 1e-12);
  assert.equal(got[0].endTime, bars[59].time);

  // n equal pivots make n (n - 1) / 2 pairs.
  const flat = (from, n) => Array.from({ length: n }, (_, k) => p(from + k * 4, 1.0));
  const kinds = (levels) => levels.map((l) => l.type).join(' ');
  const cases = [
    { name: 'one EQH pair and 15 EQL pairs: the last 8 are all EQL', highs: flat(0, 2), lows: flat(1, 6), want: 'EQL EQL EQL EQL EQL EQL EQL EQL' },
    { name: '15 pairs of each: the last 8 are all EQL', highs: flat(0, 6), lows: flat(1, 6), want: 'EQL EQL EQL EQL EQL EQL EQL EQL' },
    { name: '15 EQH pairs and 3 EQL pairs: the tail of the highs, then the lows', highs: flat(0, 6), lows: flat(1, 3), want: 'EQH EQH EQH EQH EQH EQL EQL EQL' },
    { name: 'under the cap everything, highs first', highs: flat(0, 3), lows: flat(1, 3), want: 'EQH EQH EQH EQL EQL EQL' },
    { name: 'many highs, no lows', highs: flat(0, 6), lows: [], want: 'EQH EQH EQH EQH EQH EQH EQH EQH' },
  ];
  for (const c of cases) assert.equal(kinds(smc.findEqualLevels({ highs: c.highs, lows: c.lows }, atr, bars, {})), c.want, c.name);
  // The kept pairs are the latest: the last of 15 low pairs is pivots 4 and 5.
  const lows = smc.findEqualLevels({ highs: flat(0, 6), lows: flat(1, 6) }, atr, bars, {}).filter((l) => l.type === 'EQL');
  assert.deepEqual(lows.at(-1).aIndex, 17);
});

// ---- premium and discount -----------------------------------------------------------------------

test('premiumDiscountZone: bands of the last swing range over the last 80 bars; null without a range', () => {
  const bars = quiet(100, 1.5, 0.1);
  const zone = smc.premiumDiscountZone({ highs: [{ index: 3, price: 1 }, { index: 40, price: 2 }], lows: [{ index: 50, price: 1 }] }, bars);
  const near = (x, y) => Math.abs(x - y) < 1e-12;
  const b = zone.bands;
  assert.ok(near(b.premium.bottom, 1.7) && b.premium.top === 2 && near(b.equilibrium.bottom, 1.45) && near(b.equilibrium.top, 1.55)
    && b.discount.bottom === 1 && near(b.discount.top, 1.3), JSON.stringify(b));
  assert.deepEqual([zone.startTime, zone.endTime], [bars[20].time, bars[99].time]);
  for (const [name, pivots] of [['high below low', { highs: [{ price: 1 }], lows: [{ price: 2 }] }], ['no low', { highs: [{ price: 2 }], lows: [] }]]) {
    assert.equal(smc.premiumDiscountZone(pivots, bars), null, name);
  }
});

// ---- analyze --------------------------------------------------------------------------------------

test('analyze: under swingLength x 2 + 5 bars the empty result, from there an analysis', () => {
  // 45 bars with one outside bar in the middle: the only swing high and swing low.
  const bars = quiet(45, 1.1, 0.001);
  bars[22] = { ...bars[22], high: 1.2, low: 1.0 };
  assert.deepEqual(smc.analyze(bars.slice(0, 44)), {
    name: 'SMC', structures: [], orderBlocks: [], fvgs: [], equalLevels: [], premiumDiscount: null, swingPoints: [],
    bias: { internal: 0, swing: 0 },
  });
  const r = smc.analyze(bars);
  assert.deepEqual(r.swingPoints.map((p) => [p.label, p.index, p.price]), [['H', 22, 1.2], ['L', 22, 1.0]]);
  assert.deepEqual([r.premiumDiscount.high, r.premiumDiscount.low], [1.2, 1.0]);
  // A bad option keeps its default instead of reaching a loop bound.
  assert.deepEqual(smc.analyze(bars, { swingLength: 0, internalLength: NaN }), r);
});

test('analyze: internal events come before swing events, and the order blocks likewise', () => {
  const r = smc.analyze(randomBars(3000, 5));
  const flags = (list) => list.map((x) => (x.internal === undefined ? x.kind === 'internal' : x.internal));
  const firstSwing = (f) => (f.indexOf(false) < 0 ? f.length : f.indexOf(false));
  for (const f of [flags(r.structures), flags(r.orderBlocks)]) {
    assert.ok(f.length > 0);
    assert.ok(f.slice(firstSwing(f)).every((x) => x === false), 'no internal entry after a swing one');
  }
  assert.ok(r.orderBlocks.filter((b) => b.kind === 'internal').length <= 5 && r.fvgs.length <= 12 && r.equalLevels.length <= 8);
});
