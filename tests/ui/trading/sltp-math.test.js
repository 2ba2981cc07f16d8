// Stops on one side's average price: the book of a side, levels from pips, a price or money, and
// the checks that keep a stop on the losing side and a target on the winning one.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { sltpMath: S } = loadScripts(['js/trading/sltp-math.js']);
const near = (a, b) => assert.ok(Math.abs(a - b) < 1e-9, `${a} ≈ ${b}`);

test('the book of a side: lots and the volume-weighted average, broker names included', () => {
  const rows = [
    { symbol: 'EURUSD', type: 'buy', volume: 1, openPrice: 1.1 }, { symbol: 'EURUSD.m', type: 'buy', volume: 3, openPrice: 1.2 },
    { symbol: 'EURUSD', type: 'sell', volume: 2, openPrice: 1.3 }, { symbol: 'GBPUSD', type: 'buy', volume: 5, openPrice: 1.5 },
  ];
  const b = S.book(rows, 'EURUSD', 'buy');
  assert.equal(b.vol, 4);
  near(b.avg, 1.175);
  assert.equal(S.book(rows, 'EURUSD', 'sell').n, 1);
  assert.equal(S.book(rows, '', 'buy').vol, 0);
});

describe('levels and their checks', () => {
  const buy = { side: 'buy', avg: 1.1, pip: 0.0001, dpl: 100000, vol: 2 };
  const sell = { side: 'sell', avg: 1.1, pip: 0.0001, dpl: 100000, vol: 2 };
  const cases = [
    // context, kind, mode, value, level
    [buy, 'sl', 'money', 200, 1.099],           // 200 ÷ (100000 × 2) = 0.001 under the average
    [buy, 'tp', 'pips', 50, 1.105],
    [sell, 'sl', 'pips', 50, 1.105],
    [sell, 'tp', 'money', 200, 1.099],
    [buy, 'sl', 'price', 1.09, 1.09],
  ];
  for (const [ctx, kind, mode, value, want] of cases) {
    test(`${ctx.side} ${kind} by ${mode} ${value}`, () => {
      const level = S.levelFrom({ ...ctx, kind, mode, value });
      near(level, want);
      assert.equal(S.problem({ ...ctx, kind, mode, level }), null);
    });
  }
  const refused = [
    [buy, 'sl', 1.101, '多单止损要低于均价'], [buy, 'tp', 1.099, '多单止盈要高于均价'],
    [sell, 'sl', 1.099, '空单止损要高于均价'], [sell, 'tp', 1.101, '空单止盈要低于均价'],
    [{ ...buy, vol: 0 }, 'sl', 1.09, '这一侧没有多单'], [{ ...sell, vol: 0 }, 'sl', 1.2, '这一侧没有空单'],
  ];
  for (const [ctx, kind, level, text] of refused) {
    test(`${ctx.side} ${kind} at ${level}: ${text}`, () => assert.equal(S.problem({ ...ctx, kind, level, mode: 'price' }), text));
  }
  test('inputs that are not above 0', () => {
    assert.ok(Number.isNaN(S.levelFrom({ ...buy, kind: 'sl', mode: 'pips', value: '0' })));
    assert.equal(S.problem({ ...buy, kind: 'sl', mode: 'pips', level: NaN }), '请填大于 0 的数');
    assert.equal(S.problem({ ...buy, kind: 'sl', mode: 'money', level: NaN }), '请填大于 0 的金额');
  });
  test('preview of a stop: pips to one decimal, money to two, labelled as a loss', () => {
    assert.deepEqual(JSON.parse(JSON.stringify(S.preview({ ...buy, kind: 'sl', level: 1.09875 }))), { pips: 12.5, money: 250, label: '约亏损' });
  });
});
