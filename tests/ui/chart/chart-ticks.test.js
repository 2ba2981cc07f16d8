// What a quote may do to the chart: the instrument match, the reference price and wick limit, the
// sane / near / synthetic predicates, the tick -> bar machine (same bar, next bar, a gap), weekly
// bars on the server's week, and the healing and poison tests of the newest bar. The fixture is a
// gold M5 chart whose closes sit at 2650 with a typical bar range of 2.0, so the near-band is
// max(6 x 2.0, 0.2 % of 2650) = 12 and the wick limit max(8 x 2.0, 0.2 % of 2650) = 16.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/symbols.js', 'js/chart/ticks.js']);
const T = ZOLT.chartTicks;
const split = (n) => ZOLT.mtSymbols.splitSymbolParts(n);
const barOpenTime = (t, tf) => ZOLT.candles.barOpenTime(t, tf);
const plain = (v) => JSON.parse(JSON.stringify(v));

const STEP = 300;
const T0 = Date.UTC(2026, 11, 16, 10, 0) / 1000;          // a Wednesday, on the 5-minute grid
// 30 bars: closes alternating 2649.5 / 2650.5 (median 2650.5), each 2.0 high to low.
function gold(n = 30) {
  return Array.from({ length: n }, (_, i) => {
    const open = i % 2 ? 2649.5 : 2650.5, close = i % 2 ? 2650.5 : 2649.5;
    return { time: T0 + i * STEP, open, high: 2651, low: 2649, close };
  });
}
const newestTime = T0 + 29 * STEP;

describe('instrument match', () => {
  test('names, bases of six or more, never a prefix or an empty name', () => {
    const rows = [
      ['XAUUSD', 'xauusd', true], ['XAUUSD', 'XAUUSD.sc', true], ['EURUSDm', 'EURUSD', true], [' gbpusd ', 'GBPUSD#', true],
      ['USD', 'USDJPY', false], ['EURUSD', 'EURJPY', false], ['', '', false], ['', 'EURUSD', false],
      ['GER.a', 'GER.b', false],                      // bases under six characters must be equal names
    ];
    for (const [a, b, same] of rows) assert.equal(T.sameInstrument(a, b, split), same, `${a} ~ ${b}`);
    assert.equal(T.quoteBelongs({ symbol: 'XAUUSD.sc' }, 'XAUUSD', split), true);
    assert.equal(T.quoteBelongs({ resolved: 'EURUSD' }, 'XAUUSD', split), false);
    assert.equal(T.quoteBelongs({}, 'XAUUSD', split), true, 'a quote naming nothing belongs');
    assert.equal(T.quoteBelongs({ symbol: 'XAUUSD' }, '', split), false, 'a chart naming nothing owns no named quote');
  });
});

describe('reference, range and limit', () => {
  test('the newest bar never sets the reference', () => {
    const bars = gold();
    bars[29] = { ...bars[29], close: 9999, high: 9999 };
    assert.equal(T.referencePrice(bars), 2650.5);
    assert.equal(T.typicalBarRange(bars, 29), 2);
    assert.equal(T.wickLimit(bars, 29), 16);
    assert.equal(T.referencePrice(gold(4)), gold(4)[3].close, 'fewer than 4 earlier closes: the newest close');
    assert.equal(T.typicalBarRange(gold(6), 5), 0, 'fewer than 6 ranges');
    assert.equal(T.wickLimit(gold(6), 5), 0);
  });
});

describe('predicates', () => {
  const bars = gold();
  test('sane, near and synthetic over a table of quotes', () => {
    const rows = [
      // mid     sane   near   what it is
      [2650.0, true, true, 'at the market'],
      [2661.0, true, true, 'inside the band of 12'],
      [2700.0, true, false, 'sane but far from the candles'],
      [2900.0, true, false, 'within 12 %'],
      [3000.0, false, false, 'more than 12 % away'],
      [0, false, true, 'no price'],
    ];
    for (const [mid, sane, near, what] of rows) {
      assert.equal(T.tickPriceSane(mid, bars), sane, `sane: ${what}`);
      if (mid > 0) assert.equal(T.candleTickNear(mid, bars), near, `near: ${what}`);
    }
    assert.equal(T.tickPriceSane(5, []), true, 'without bars any positive price is sane');
    assert.equal(T.candleTickNear(5, []), true);
  });

  test('a spoiled newest close is not trusted, so a price near it is not near', () => {
    const spoiled = gold();
    spoiled[29] = { ...spoiled[29], close: 2720, high: 2720 };
    assert.equal(T.candleTickNear(2718, spoiled), false);
    assert.equal(T.candleTickNear(2652, spoiled), true, 'near the reference still is');
  });

  test('synthetic quotes have no spread', () => {
    const rows = [
      [{ bid: 2590, ask: 2590, mid: 2590 }, true],
      [{ bid: 2650, ask: 2650.3, mid: 2650.15 }, false],
      [{ bid: 0, ask: 0, mid: 2650 }, false],
      [{ bid: 1.1, ask: 1.1 + 1e-12, mid: 1.1 }, true],
    ];
    for (const [q, synthetic] of rows) assert.equal(T.quoteSpreadZero(q), synthetic, JSON.stringify(q));
  });
});

describe('tick -> bar', () => {
  const run = (bars, price, at, tf = 'M5', step = STEP) => plain(T.tickToBar(bars, price, at, tf, step, barOpenTime));
  test('same step, +1 step, +2 steps and an earlier tick', () => {
    const bars = gold();
    const last = bars[29];
    assert.deepEqual(run(bars, 2652, newestTime + 100),
      { kind: 'same', bar: { time: newestTime, open: last.open, high: 2652, low: 2649, close: 2652 } });
    assert.deepEqual(run(bars, 2648, newestTime + STEP + 1),
      { kind: 'new', bar: { time: newestTime + STEP, open: last.close, high: last.close, low: 2648, close: 2648 },
        volume: { time: newestTime + STEP, value: Math.max(1, Math.abs(2648 - last.close) * 1000), up: false } });
    assert.equal(run(bars, 2650, newestTime + 2 * STEP).kind, 'gap', 'two steps ahead opens nothing');
    assert.equal(run(bars, 2651, newestTime - 3 * STEP).kind, 'same', 'an earlier tick moves the forming bar');
    assert.equal(run(bars, 2651, newestTime - 3 * STEP).bar.time, newestTime);
  });

  test('the forming bar keeps within the wick limit of its body', () => {
    const bars = gold();
    bars[29] = { ...bars[29], high: 2700, low: 2600 };  // spoiled before the tick
    const { bar } = run(bars, 2651, newestTime + 10);
    assert.equal(bar.high, Math.max(bars[29].open, 2651) + 16);
    assert.equal(bar.low, Math.min(bars[29].open, 2651) - 16);
  });

  test('weekly bars follow the server\'s week, not the epoch\'s', () => {
    const WEEK = 604800;
    for (const firstOpen of [Date.UTC(2026, 11, 6) / 1000, Date.UTC(2026, 11, 7) / 1000]) {  // Sunday-, then Monday-phased
      const weeks = Array.from({ length: 10 }, (_, i) => ({ time: firstOpen + i * WEEK, open: 2650, high: 2660, low: 2640, close: 2650 }));
      const newest = weeks[9].time;
      const epochWeeks = (t) => Math.floor(t / WEEK) * WEEK;
      const tick = (at) => plain(T.tickToBar(weeks, 2651, at, 'W1', WEEK, epochWeeks));
      assert.equal(tick(newest + 3 * 86400).kind, 'same');
      assert.equal(tick(newest + WEEK - 1).kind, 'same', 'the last second of the week');
      const next = tick(newest + WEEK + 5);
      assert.equal(next.kind, 'new');
      assert.equal(next.bar.time, newest + WEEK);
    }
  });
});

describe('heal and poison', () => {
  test('a low 40 below the close is poison and the next tick heals it to the body', () => {
    const bars = gold();
    bars[29] = { ...bars[29], low: bars[29].close - 40 };
    assert.equal(T.barWickPoisoned(bars), true);
    const healed = plain(T.healTailWick(bars, 2650.2));
    assert.equal(healed.low, Math.min(bars[29].open, 2650.2));
    bars[29] = healed;
    assert.equal(T.barWickPoisoned(bars), false);
    assert.equal(T.healTailWick(bars, 2650.2), null, 'nothing left to heal');
  });

  test('an open or close 12 % off the reference is replaced by a sane price', () => {
    const bars = gold();
    bars[29] = { ...bars[29], open: 26.5, low: 26.5 };  // a price missing two digits
    const healed = plain(T.healTailWick(bars, 2651));
    assert.equal(healed.open, 2651);
    assert.ok(healed.low >= Math.min(healed.open, healed.close) - 16);
    assert.equal(T.healTailWick(bars, 3500) === null || T.healTailWick(bars, 3500).open !== 3500, true, 'an insane anchor replaces nothing');
  });

  test('poison needs 8 bars and a known limit', () => {
    const few = gold(7);
    few[6] = { ...few[6], low: 1 };
    assert.equal(T.barWickPoisoned(few), false);
  });
});
