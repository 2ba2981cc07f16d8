// Tile mode's rules: the board's row split, price sanity and wild bars, the tile's demonstration
// bars and load counts, what a tick does to the newest bar, and which quote names a tile follows.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const T = loadScripts(['js/chart/tile-rows.js']).tileRows;
const plain = (v) => JSON.parse(JSON.stringify(v));
const bar = (time, open, high, low, close) => ({ time, open, high, low, close });

test('row split: ceil(√n) columns, the first rows take the remainder', () => {
  const cases = [[0, []], [1, [1]], [2, [2]], [3, [2, 1]], [4, [2, 2]], [5, [3, 2]], [7, [3, 2, 2]],
    [10, [4, 3, 3]], [13, [4, 3, 3, 3]], [16, [4, 4, 4, 4]]];
  for (const [n, want] of cases) assert.deepEqual(plain(T.rowSplit(n)), want, `${n} windows`);
});

describe('price sanity and wild bars', () => {
  test('sane: positive and within a factor of two of a known reference', () => {
    const cases = [[100, 100, true], [50, 100, true], [49.9, 100, false], [200, 100, true], [200.1, 100, false],
      [0, 100, false], [-1, 0, false], [5, 0, true], [5, undefined, true]];
    for (const [p, r, want] of cases) assert.equal(T.priceSane(p, r), want, `${p} against ${r}`);
  });

  test('bars far from the median close, or with high below low, go with their volumes', () => {
    const candles = [bar(1, 10, 11, 9, 10), bar(2, 10, 11, 9, 10.5), bar(3, 10, 30, 9, 10), bar(4, 10, 9, 11, 10), bar(5, 10, 11, 9, 10)];
    const volumes = candles.map((c) => ({ time: c.time, value: 1 }));
    const out = plain(T.dropWildBars(candles, volumes));
    assert.deepEqual(out.candles.map((c) => c.time), [1, 2, 5]);
    assert.deepEqual(out.volumes.map((v) => v.time), [1, 2, 5]);
    // Dropping every bar is worse than keeping them; a single bar is never judged.
    const wild = [bar(1, 10, 9, 11, 10), bar(2, 10, 9, 11, 10)];
    assert.equal(T.dropWildBars(wild, []).candles.length, 2);
    assert.equal(T.dropWildBars([bar(1, 1, 100, 1, 1)], []).candles.length, 1);
  });
});

describe('a tick on the newest bar', () => {
  const m5 = [bar(600, 10, 10.2, 9.9, 10), bar(900, 10, 10.3, 9.8, 10.1)];
  test('same step, +1 step, +2 steps, and prices that force a reload', () => {
    const cases = [
      // price, barTime -> effect
      [10.4, 900, { kind: 'update', bar: bar(900, 10, 10.4, 9.8, 10.4) }],
      [9.7, 900, { kind: 'update', bar: bar(900, 10, 10.3, 9.7, 9.7) }],
      [10.05, 600, { kind: 'update', bar: bar(900, 10, 10.3, 9.8, 10.05) }],          // an older bar time stays on the newest bar
      [10.2, 1200, { kind: 'append', bar: bar(1200, 10.1, 10.2, 10.1, 10.2), volume: { time: 1200, value: 1, color: 'rgba(38,166,154,0.45)' } }],
      [10.0, 1200, { kind: 'append', bar: bar(1200, 10.1, 10.1, 10, 10), volume: { time: 1200, value: 1, color: 'rgba(239,83,80,0.45)' } }],
      [10.2, 1500, { kind: 'reload' }],                                               // a gap: bars are never invented
      [25, 900, { kind: 'reload' }],                                                   // not sane against the last close
      [10.2, NaN, { kind: 'update', bar: bar(900, 10, 10.3, 9.8, 10.2) }],            // no bar time: the newest bar
    ];
    for (const [price, t, want] of cases) assert.deepEqual(plain(T.tickEffect(m5, price, t, 300)), want, `${price} at ${t}`);
    assert.equal(m5[1].close, 10.1, 'the bars themselves are left alone');
  });

  test('a newest bar whose wick is already wild is reloaded, not extended; no bars, nothing', () => {
    assert.deepEqual(plain(T.tickEffect([bar(900, 10, 30, 9.8, 10.1)], 10.2, 900, 300)), { kind: 'reload' });
    assert.deepEqual(plain(T.tickEffect([], 10, 900, 300)), { kind: 'none' });
  });

  test('tick time: milliseconds above 10^12, now when missing', () => {
    assert.equal(T.tickSeconds(1_766_000_000_123, 0), 1_766_000_000);
    assert.equal(T.tickSeconds(1_766_000_000, 0), 1_766_000_000);
    assert.equal(T.tickSeconds(undefined, 5_000_999), 5000);
  });

  test('a tile follows quotes of its instrument, suffix or not, and nothing else', () => {
    const cases = [['XAUUSD', 'xauusd', true], ['XAUUSD.rc', 'XAUUSD', true], ['EURUSD#', 'EURUSD.x', true],
      ['EURUSD', 'EURUSDm', false], ['USD', 'USDJPY', false], ['', '', false]];
    for (const [a, b, want] of cases) assert.equal(T.sameTileSymbol(a, b), want, `${a} / ${b}`);
  });
});

test('demonstration bars: 121 bars 300 s apart ending now, the same for a name, priced by its kind', () => {
  const a = plain(T.demoBars('XAUUSD', 1_766_000_000));
  assert.equal(a.candles.length, 121);
  assert.equal(a.candles.at(-1).time, 1_766_000_000);
  assert.equal(a.candles[1].time - a.candles[0].time, 300);
  assert.equal(a.candles[0].open, 2650);
  assert.deepEqual(plain(T.demoBars('XAUUSD', 1_766_000_000)), a);
  for (let i = 1; i < a.candles.length; i++) assert.equal(a.candles[i].open, a.candles[i - 1].close, 'each bar opens at the last close');
  assert.ok(a.candles.every((c) => c.high >= Math.max(c.open, c.close) && c.low <= Math.min(c.open, c.close)));
  assert.equal(T.demoBars('BTCUSD', 0).candles[0].open, 67000);
  assert.equal(T.demoBars('USDJPY', 0).candles[0].open, 150);
  assert.equal(T.demoBars('EURUSD', 0).candles[0].open, 1.1);
  assert.deepEqual([T.loadCount('M1'), T.loadCount('m5'), T.loadCount('D1'), T.loadCount('H4')], [500, 700, 300, 450]);
});

test('what a tile\'s chart is handed in a frame: nothing while its newest bar stands, else every bar from the one it took', () => {
  const took = bar(600, 10, 11, 9, 10.5);              // the newest bar the chart took last frame
  const cases = [
    ['no bars', [], took, { kind: 'none' }],
    ['the bar it took, unchanged', [bar(300, 9, 10, 9, 10), bar(600, 10, 11, 9, 10.5)], took, { kind: 'none' }],
    ['its close moved', [bar(300, 9, 10, 9, 10), bar(600, 10, 11, 9, 10.7)], took, { kind: 'from', index: 1 }],
    ['a new high, the same close', [bar(300, 9, 10, 9, 10), bar(600, 10, 11.2, 9, 10.5)], took, { kind: 'from', index: 1 }],
    // The bar it took may have moved before the next one opened: its final state goes first.
    ['a bar opened since', [bar(300, 9, 10, 9, 10), bar(600, 10, 11, 9, 10.6), bar(900, 10.6, 10.8, 10.6, 10.8)], took, { kind: 'from', index: 1 }],
    ['two bars opened since', [bar(600, 10, 11, 9, 10.5), bar(900, 10.5, 10.6, 10.5, 10.6), bar(1200, 10.6, 10.6, 10.4, 10.4)], took, { kind: 'from', index: 0 }],
    ['nothing taken yet', [bar(600, 10, 11, 9, 10.5)], null, { kind: 'all' }],
    ['loaded bars without its time', [bar(300, 9, 10, 9, 10), bar(660, 10, 11, 9, 10.5)], took, { kind: 'all' }],
    ['loaded bars that all come after it', [bar(900, 10, 11, 9, 10.5), bar(1200, 10, 11, 9, 10.5)], took, { kind: 'all' }],
  ];
  for (const [what, candles, sent, want] of cases) assert.deepEqual(plain(T.barsSince(candles, sent)), want, what);
});
