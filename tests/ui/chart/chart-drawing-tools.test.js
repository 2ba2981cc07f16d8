// The channel and cross measure rules: the channel's fitted border and what a press hits first,
// anchors held as bar times (a page of older bars moves nothing), and the cross measure's reading.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => JSON.parse(JSON.stringify(v));   // objects of the vm context, compared by value

const ZOLT = loadScripts(['js/chart/chart-anchors.js', 'js/chart/cross-measure-logic.js', 'js/chart/channel-draw-logic.js']);
const A = ZOLT.chartAnchors, C = ZOLT.channelDrawLogic, X = ZOLT.crossMeasureLogic;

const bars = (rows, t0 = 1_700_000_000, step = 300) => rows.map(([high, low], i) => ({ time: t0 + i * step, open: low, high, low, close: high }));
const pt = (logical, price) => ({ logical, price });
// 10 px per bar, 10000 px per price unit, y growing downward.
const project = (l, p) => ({ x: l * 10, y: (1.2 - p) * 10000 });

// ---- fitting the far border

test('the far border goes through the bar farthest from the base line, the first on a tie, else the fallback', () => {
  const rows = [
    // name, bars, a, b, offset
    ['the highest high above a flat base', bars([[1.102, 1.099], [1.105, 1.1], [1.101, 1.098]]), pt(0, 1.1), pt(2, 1.1), 0.005],
    ['a low farther than every high wins with its sign', bars([[1.101, 1.092], [1.103, 1.099]]), pt(0, 1.1), pt(1, 1.1), -0.008],
    ['a tie keeps the first (the high of bar 0)', bars([[1.104, 1.096]]), pt(0, 1.1), pt(0.3, 1.1), 0.004],
    ['the rising base is followed bar by bar', bars([[1.1, 1.1], [1.11, 1.11], [1.125, 1.12]]), pt(0, 1.1), pt(2, 1.12), 0.005],
    ['bars beyond the loaded ones are clipped', bars([[1.103, 1.1]]), pt(-3, 1.1), pt(5, 1.1), 0.003],
    ['flat bars on the base get a quarter of the rise', bars([[1.1, 1.1], [1.1, 1.1]]), pt(0, 1.1), pt(1, 1.1), 1.1 * 0.002],
  ];
  for (const [name, candles, a, b, want] of rows) {
    assert.ok(Math.abs(C.fitOffset(candles, a, b) - want) < 1e-9, `${name}: ${C.fitOffset(candles, a, b)}`);
  }
  // no deviation over a steep base: a quarter of the rise is larger than 0.2 % of the price
  const steep = [{ time: 1, high: 1.0, low: 1.0 }, { time: 2, high: 1.1, low: 1.1 }];
  assert.ok(Math.abs(C.fitOffset(steep, pt(0, 1.0), pt(1, 1.1)) - 0.025) < 1e-9);
});

test('the base price is linear between the ends and flat when they share a bar', () => {
  assert.ok(Math.abs(C.basePrice({ a: pt(2, 1.1), b: pt(6, 1.14) }, 4) - 1.12) < 1e-12);
  assert.ok(Math.abs(C.basePrice({ a: pt(2, 1.1), b: pt(6, 1.14) }, 8) - 1.16) < 1e-12);
  assert.equal(C.basePrice({ a: pt(3, 1.1), b: pt(3 + 1e-7, 1.5) }, 10), 1.1);
});

// ---- what a press hits

test('a press hits the delete disc, then end a, end b, the far border, the base, newest channel first', () => {
  // a at (0, 1.1) -> pixel (0, 1000); b at (10, 1.1) -> (100, 1000); far border 40 px above.
  const ch = { a: pt(0, 1.1), b: pt(10, 1.1), offset: 0.004 };
  const rows = [
    ['on the disc 16 px above a', { x: 0, y: 984 }, { index: 0, part: 'delete' }],
    ['10 px off the disc centre still deletes', { x: 10, y: 984 }, { index: 0, part: 'delete' }],
    ['on a (the disc is farther)', { x: 0, y: 1000 }, { index: 0, part: 'a' }],
    ['8 px from b', { x: 92, y: 1000 }, { index: 0, part: 'b' }],
    ['on the far border', { x: 50, y: 966 }, { index: 0, part: 'width' }],
    ['on the base line', { x: 50, y: 1006 }, { index: 0, part: 'shift' }],
    ['between the lines, off both', { x: 50, y: 980 }, null],
    ['past the base segment\'s end', { x: 120, y: 1000 }, null],
  ];
  for (const [name, at, want] of rows) assert.deepEqual(plain(C.hitTest([ch], at, project)), want, name);
  // Two channels share a point: the newer one answers.
  assert.deepEqual(plain(C.hitTest([ch, { ...ch }], { x: 50, y: 1000 }, project)), { index: 1, part: 'shift' });
  // Without delete discs (the tool off), the disc spot is free.
  assert.equal(C.hitTest([ch], { x: 0, y: 984 }, project, { withDelete: false }), null);
});

// ---- drags

test('drags: creation refits, ends follow, width flips sign across the base, shift keeps indexes', () => {
  const candles = bars([[1.102, 1.1], [1.101, 1.097], [1.1, 1.099]]);
  const ch = { a: pt(0, 1.1), b: pt(2, 1.1), offset: 0.002 };
  const made = C.dragTo('create', { channel: { a: pt(0, 1.1), b: pt(0, 1.1), offset: 0 } }, pt(2, 1.1), candles);
  assert.deepEqual(plain(made.b), pt(2, 1.1));
  assert.ok(Math.abs(made.offset - -0.003) < 1e-9);
  assert.deepEqual(plain(C.dragTo('a', { channel: ch }, pt(-1, 1.09), candles).a), pt(-1, 1.09));
  const below = C.dragTo('width', { channel: ch }, pt(1, 1.097), candles);
  assert.ok(below.offset < 0 && Math.abs(below.offset + 0.003) < 1e-9, 'dragged under the base, the offset turns negative');
  const shifted = C.dragTo('shift', { channel: ch, price: 1.1 }, pt(5, 1.105), candles);
  assert.deepEqual([shifted.a.logical, shifted.b.logical, shifted.offset], [0, 2, 0.002]);
  assert.ok(Math.abs(shifted.a.price - 1.105) < 1e-12 && Math.abs(shifted.b.price - 1.105) < 1e-12);
  assert.equal(C.keepsCreation({ a: pt(0, 1), b: pt(0.3, 1.2) }, 50), false, 'less than half a bar');
  assert.equal(C.keepsCreation({ a: pt(0, 1), b: pt(3, 1) }, 6), false, 'a press that hardly moved');
  assert.equal(C.keepsCreation({ a: pt(0, 1), b: pt(3, 1) }, 7), true);
});

test('a ninth channel drops the oldest', () => {
  let list = [];
  for (let i = 0; i < 9; i += 1) list = C.added(list, { id: i });
  assert.deepEqual(plain(list).map((c) => c.id), [1, 2, 3, 4, 5, 6, 7, 8]);
});

// ---- anchors

test('anchors held as bar times stay on their bars after a page of older bars, and across the last bar', () => {
  const page = bars(Array.from({ length: 100 }, () => [1.1, 1.09]), 1_700_000_000 + 200 * 300);
  const anchors = [[10, 1.095], [42.6, 1.1], [99, 1.09], [104.5, 1.11], [0, 1.1]]
    .map(([l, p]) => [l, A.toAnchor(page, l, p)]);
  // 200 older bars arrive in front.
  const paged = [...bars(Array.from({ length: 200 }, () => [1.1, 1.09])), ...page];
  for (const [l, anchor] of anchors) {
    assert.ok(Math.abs(A.toLogical(page, anchor) - l) < 1e-9, `${l} reads back`);
    assert.ok(Math.abs(A.toLogical(paged, anchor) - (l + 200)) < 1e-9, `${l} moves with its bar`);
    assert.equal(paged[Math.round(A.toLogical(paged, anchor) - anchor.bars)].time, anchor.time);
  }
  // The oldest bars dropped: an anchor before the first bar is placed by the bar spacing.
  const dropped = paged.slice(250);
  assert.ok(Math.abs(A.toLogical(dropped, A.toAnchor(paged, 210, 1.1)) - -40) < 1e-9);
  // A time between two bars (another timeframe) falls in proportion.
  const hourly = bars([[1, 1], [1, 1]], 1_700_000_000, 3600);
  assert.ok(Math.abs(A.toLogical(hourly, { price: 1, time: 1_700_000_000 + 900, bars: 0 }) - 0.25) < 1e-9);
  assert.equal(A.toAnchor([], 3, 1.1), null);
  assert.equal(A.readAnchor({ price: '1.1', time: 'x' }), null);
});

// ---- the cross measure's reading

test('the cross measure reads bars, points and the difference with its sign and colour', () => {
  const terms = { points: (d, s) => ZOLT_TERMS.priceDiffToQuotePoints(d, s), digits: (s) => ZOLT_TERMS.priceDigits(s) };
  const rows = [
    // a, b, symbol, with terms, expected
    [pt(10, 1.1), pt(25, 1.0985), 'EURUSD', false, { bars: 15, face: '-150', sub: '-0.00150', color: X.DOWN, kicker: '15 根' }],
    [pt(10, 1.1), pt(25, 1.0985), 'EURUSD', true, { bars: 15, face: '-150', sub: '-0.00150', color: X.DOWN, kicker: '15 根' }],
    [pt(3, 150.2), pt(1, 150.45), 'USDJPY', false, { bars: 2, face: '+250', sub: '+0.250', color: X.UP, kicker: '2 根' }],
    [pt(0, 2000), pt(4, 2012.5), 'XAUUSD', false, { bars: 4, face: '+1250', sub: '+12.50', color: X.UP, kicker: '4 根' }],
    [pt(null, 1.1), pt(4, 1.1), 'EURUSD', false, { bars: 0, face: '0', sub: '0.00000', color: X.UP, kicker: '0 根' }],
  ];
  for (const [a, b, symbol, withTerms, want] of rows) {
    const r = X.reading(a, b, symbol, withTerms ? terms : null);
    assert.deepEqual({ bars: r.bars, face: r.face, sub: r.sub, color: r.color, kicker: r.kicker }, want, `${symbol} ${withTerms}`);
  }
  assert.deepEqual(['US30', 'XAGUSD', 'BTCUSD', 'GBPUSD'].map((s) => X.tickFor(s)), [0.1, 0.001, 0.1, 0.00001]);
  assert.equal(X.keeps(pt(3, 1.1), pt(3, 1.1)), false, 'released at the starting point');
  assert.equal(X.keeps(pt(3, 1.1), pt(3, 1.2)), true);
});

test('the plate sits right of b, flips left at the plot edge, and stays inside the plot', () => {
  const plot = { right: 800, bottom: 500 };
  assert.deepEqual(plain(X.plateBox(100, 200, 60, plot)), { x: 114, y: 161, width: 168, height: 78 });
  assert.equal(X.plateBox(700, 200, 60, plot).x, 700 - 14 - 168, 'flipped left');
  assert.equal(X.plateBox(100, 200, 200, plot).width, 242, 'wide text widens it');
  assert.equal(X.plateBox(20, 5, 60, { right: 150, bottom: 500 }).x, 8, 'never left of the plot');
  assert.equal(X.plateBox(100, 5, 60, plot).y, 8);
  assert.equal(X.plateBox(100, 495, 60, plot).y, 500 - 78 - 8);
  assert.deepEqual(plain(X.closeBox(2, 300, 400, 310)), { x: 0, y: 287, size: 23 });
});

const ZOLT_TERMS = loadScripts(['js/bridge/fields.js', 'js/bridge/price-terms.js']).priceSpec;
