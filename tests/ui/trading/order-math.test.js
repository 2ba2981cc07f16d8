// The arithmetic shared by every order path: stop and target levels per side, pending triggers and
// their check against the market, money per lot, lots sent as typed or refused, and the
// price-to-money rate that ignores a glitch.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { orderMath: M } = loadScripts(['js/trading/order-math.js']);
// Objects made inside the script's context compare by value once they are plain.
const plain = (x) => JSON.parse(JSON.stringify(x));

describe('levels from pips', () => {
  const cases = [
    // side, entry (ask for a buy, bid for a sell), sl pips, tp pips, pip, digits, expected {sl, tp}
    ['buy', 1.10012, 30, 60, 0.0001, 5, { sl: 1.09712, tp: 1.10612 }],
    ['sell', 1.10000, 30, 60, 0.0001, 5, { sl: 1.103, tp: 1.094 }],
    ['buy', 2000.555, 300, null, 0.01, 2, { sl: 1997.56, tp: null }],     // rounded half away at the symbol's digits
    ['sell', 150.123, '', '0', 0.01, 3, { sl: null, tp: null }],          // empty and zero give no level
    ['buy', 1.1, -5, 'abc', 0.0001, 5, { sl: null, tp: null }],           // negative and text give no level
    ['buy', 0, 30, 60, 0.0001, 5, { sl: null, tp: null }],                // no price, no level
  ];
  for (const [side, entry, sl, tp, pip, digits, want] of cases) {
    test(`${side} @ ${entry} SL ${sl} TP ${tp}`, () => {
      assert.deepEqual(plain(M.levelsFromPips({ side, entry, slPips: sl, tpPips: tp, pip, digits })), want);
    });
  }
  test('without a pip size one pip is 0.0001', () => {
    assert.deepEqual(plain(M.levelsFromPips({ side: 'buy', entry: 1.2, slPips: 10, tpPips: null, digits: 5 })), { sl: 1.199, tp: null });
  });
});

describe('pending triggers', () => {
  test('defaults sit 40 pips from the mid on the side each type needs', () => {
    assert.equal(M.defaultTrigger('BUY_LIMIT', 2000, 0.01, 2), 1999.6);
    assert.equal(M.defaultTrigger('SELL_LIMIT', 2000, 0.01, 2), 2000.4);
    assert.equal(M.defaultTrigger('BUY_STOP', 1.1, 0.0001, 5), 1.104);
    assert.equal(M.defaultTrigger('SELL_STOP', 1.1, 0.0001, 5), 1.096);
    assert.equal(M.defaultTrigger('BUY_LIMIT', 0, 0.01, 2), 0);
  });
  const market = { bid: 1.1000, ask: 1.1002 };
  const cases = [
    // type, trigger, refused with (null: accepted)
    ['BUY_LIMIT', 1.0990, null],
    ['BUY_LIMIT', 1.1002, 'BUY LIMIT 触发价须低于卖价 1.1002'],            // at the ask is not below it
    ['BUY_LIMIT', 1.1010, 'BUY LIMIT 触发价须低于卖价 1.1002'],
    ['SELL_LIMIT', 1.1010, null],
    ['SELL_LIMIT', 1.0990, 'SELL LIMIT 触发价须高于买价 1.1'],
    ['BUY_STOP', 1.1010, null],
    ['BUY_STOP', 1.1001, 'BUY STOP 触发价须高于卖价 1.1002'],             // above the bid but not the ask
    ['SELL_STOP', 1.0990, null],
    ['SELL_STOP', 1.1001, 'SELL STOP 触发价须低于买价 1.1'],
    ['BUY_LIMIT', 0, '请输入有效触发价格'],
  ];
  for (const [type, trigger, want] of cases) {
    test(`${type} @ ${trigger}`, () => assert.equal(M.triggerProblem(type, trigger, market.bid, market.ask), want));
  }
  test('without a real quote no trigger is accepted', () => {
    assert.equal(M.triggerProblem('BUY_LIMIT', 1.09, 0, 0), '暂无有效价格，请稍后重试');
    assert.equal(M.triggerProblem('SELL_STOP', 1.09, 1.1, 0), '暂无有效价格，请稍后重试');
  });
});

describe('money per lot', () => {
  const cases = [
    ['XAUUSD', 2000, 100], ['GOLD.m', 0, 100], ['XAGUSD', 0, 5000], ['BTCUSD', 0, 1], ['US30', 0, 1], ['NAS100', 0, 1],
    ['GER40', 0, 1], ['USDJPY', 160, 625], ['EURJPY', 0, 100000 / 150], ['EURUSD', 1.1, 100000],
  ];
  for (const [symbol, ask, want] of cases) {
    test(`${symbol} estimate ${want}`, () => assert.equal(M.dollarPerLotEstimate(symbol, ask), want));
  }
  test('the broker figure is read from either spelling and must be positive', () => {
    assert.equal(M.dollarPerLotOf({ ok: true, data: { dollar_per_lot: 10 } }), 10);
    assert.equal(M.dollarPerLotOf({ ok: true, data: { dollarPerLot: '7.5' } }), 7.5);
    assert.equal(M.dollarPerLotOf({ ok: true, data: { dollar_per_lot: 0 } }), 0);
    assert.equal(M.dollarPerLotOf(null), 0);
  });
});

describe('lots', () => {
  const clamp = [['0.005', 0.01], [250, 100], ['abc', 0.1], ['', 0.1], [0.456, 0.46], [1, 1]];
  for (const [raw, want] of clamp) test(`field ${JSON.stringify(raw)} -> ${want}`, () => assert.equal(M.clampLots(raw), want));
  test('+ on 250 gives 100, − on 0.01 stays 0.01', () => {
    assert.equal(M.stepLots(250, 0.01), 100);
    assert.equal(M.stepLots(0.01, -0.01), 0.01);
    assert.equal(M.stepLots(0.1, 0.01), 0.11);
  });
  const volume = [
    // typed lots, broker terms, expected: the lots as typed, or a refusal (never a lot not typed)
    [0.1, { min: 0.01, step: 0.01, max: 100 }, { volume: 0.1 }],
    ['0.07', null, { volume: 0.07 }],                                            // the field's text
    [1.5, { min: 0.1, step: 0.1, max: 50 }, { volume: 1.5 }],
    [0.3, { step: 0.1 }, { volume: 0.3 }],                                       // 0.3 / 0.1 is 2.9999…
    [0.37, { min: 0.1, step: 0.1, max: 50 }, { error: '手数 0.37 不是步长 0.1 的整数倍' }],  // never floored
    [0.123, null, { error: '手数 0.123 不是步长 0.01 的整数倍' }],               // terms unknown: the field's step
    [0.015, null, { error: '手数 0.015 不是步长 0.01 的整数倍' }],               // never rounded up either
    [0.05, { min: 0.1, step: 0.01 }, { error: '手数 0.05 小于最小手数 0.1' }],
    [120, { min: 0.01, step: 0.01, max: 100 }, { error: '手数 120.00 大于最大手数 100' }],
    [250, null, { error: '手数 250.00 大于最大手数 100' }],                      // the ticket's own limit
    [150, { step: 0.01, max: 500 }, { error: '手数 150.00 大于最大手数 100' }],  // and never above it
    [0.005, null, { error: '请输入有效手数（≥ 0.01）' }],
    ['', null, { error: '请输入有效手数（≥ 0.01）' }],                          // an emptied field
    ['abc', null, { error: '请输入有效手数（≥ 0.01）' }],
  ];
  for (const [raw, terms, want] of volume) {
    test(`order volume ${raw} with ${JSON.stringify(terms)}`, () => assert.deepEqual(plain(M.orderVolume(raw, terms)), want));
  }
  test('floorToStep keeps the step decimals', () => {
    assert.equal(M.floorToStep(0.07, 0.01), 0.07);
    assert.equal(M.floorToStep(1.2345, 0.001), 1.234);
    assert.equal(M.floorToStep(0.004, 0.01), 0);
  });
});

describe('price-to-money rate', () => {
  test('learned from a move of one position', () => {
    // EURUSD buy 0.10: +0.0010 is +10.00 → 100000 per lot per 1.0
    assert.equal(Math.round(M.rateFromMove({ fromPrice: 1.1, fromProfit: 0, toPrice: 1.101, toProfit: 10, side: 'buy', volume: 0.1 })), 100000);
    // a sell gains when the price falls
    assert.equal(Math.round(M.rateFromMove({ fromPrice: 1.1, fromProfit: 0, toPrice: 1.099, toProfit: 10, side: 'sell', volume: 0.1 })), 100000);
    assert.equal(M.rateFromMove({ fromPrice: 1.1, fromProfit: 5, toPrice: 1.1, toProfit: 6, side: 'buy', volume: 0.1 }), null);
  });
  const cases = [
    // known, sample, kept
    [100000, 1200000, 100000],        // 12× is a glitch
    [100000, 100000 / 12, 100000],    // and so is a twelfth
    [100000, 700000, 700000],         // within eight times
    [null, 12, 12],                   // the first sample is taken
    [100000, -5, 100000], [100000, NaN, 100000], [null, 0, null],
  ];
  for (const [known, sample, want] of cases) test(`known ${known}, sample ${sample} -> ${want}`, () => assert.equal(M.keepRate(known, sample), want));
});

test('levels in a toast drop trailing zeros', () => {
  assert.equal(M.levelText(1.097), '1.097');
  assert.equal(M.levelText(2000), '2000');
  assert.equal(M.ticketPrice('XAUUSD', 2000.123), '2000.12');
  assert.equal(M.ticketPrice('EURUSD', 1.10012), '1.10012');
  assert.equal(M.ticketPrice('EURUSD', NaN), '—');
});
