// Price terms: digits, point and pip size per symbol (broker figures first, the name otherwise),
// distances in pips and points, and the mid price of a quote.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const plain = (v) => JSON.parse(JSON.stringify(v));
const fresh = () => loadScripts(['js/bridge/fields.js', 'js/bridge/price-terms.js']).priceSpec;

describe('digits and pips inferred from the name', () => {
  const P = fresh();
  const cases = [
    // symbol, digits, point, pip size, 1.0 of price in pips
    ['XAGUSD', 3, 0.001, 0.01, 100],
    ['USDJPY', 3, 0.001, 0.01, 100],
    ['EURUSD', 5, 0.00001, 0.0001, 10000],
    ['XAUUSD', 2, 0.01, 0.01, 100],
    ['GOLD', 2, 0.01, 0.01, 100],
    ['silver.rc', 3, 0.001, 0.01, 100],
    ['US500', 1, 0.1, 0.1, 10],
    ['NAS100m', 1, 0.1, 0.1, 10],
    ['BTCUSD', 1, 0.1, 0.1, 10],
    ['EURJPY', 3, 0.001, 0.01, 100],
    ['GBPCHF', 5, 0.00001, 0.0001, 10000],
  ];
  for (const [symbol, digits, point, pip, pipsPerUnit] of cases) {
    test(symbol, () => {
      assert.deepEqual(plain(P.resolveSymbolSpec(symbol)),
        { symbol: symbol.toUpperCase(), digits, point, pipSize: pip, fromBroker: false });
      assert.equal(P.priceDiffToPips(1, symbol), pipsPerUnit);
    });
  }
});

describe('broker figures', () => {
  test('a swap row is kept by its own symbol, in either spelling, and wins over the name', () => {
    const P = fresh();
    assert.deepEqual(plain(P.setBrokerSpec({ symbol: 'xauusd.rc', Digits: 3, Point: 0.001 })), { digits: 3, point: 0.001 });
    assert.deepEqual(plain(P.setBrokerSpec('BTCUSD', { digits: '2', point: '0.01' })), { digits: 2, point: 0.01 });
    assert.equal(P.hasBrokerSpec('XAUUSD.RC'), true);
    assert.deepEqual(plain(P.resolveSymbolSpec('XAUUSD.rc')), { symbol: 'XAUUSD.RC', digits: 3, point: 0.001, pipSize: 0.01, fromBroker: true });
    assert.equal(P.priceDiffToPips(15, 'BTCUSD'), 1500);
  });

  test('rows without usable digits or point are not kept', () => {
    const P = fresh();
    for (const row of [{}, { digits: -1 }, { digits: 2.5 }, { point: 0 }, { point: -0.01 }, { digits: 'x', point: null }]) {
      assert.equal(P.setBrokerSpec('EURUSD', row), null, JSON.stringify(row));
    }
    assert.equal(P.setBrokerSpec('', { digits: 5 }), null);
    assert.equal(P.hasBrokerSpec('EURUSD'), false);
    assert.deepEqual(plain(P.setBrokerSpec('EURUSD', { digits: -1, point: 0.0001 })), { point: 0.0001 });
  });

  test('broker digits 0: the pip size falls back to the name, the shown decimals stay 0', () => {
    const P = fresh();
    P.setBrokerSpec('US30', { digits: 0 });
    assert.equal(P.resolveSymbolSpec('US30').digits, 1);
    assert.equal(P.priceDigits('US30', 0), 0);
    assert.equal(P.priceDigits('NEVERSEEN', 0), 5);
    assert.equal(P.priceDigits('EURUSD', 0, { Digits: 4 }), 4, 'figures given win over the cache');
  });
});

describe('distances', () => {
  const P = fresh();
  test('pips, broker points and quote points', () => {
    const cases = [
      // fn, delta, symbol, expected
      ['priceDiffToPips', 0.00125, 'EURUSD', 12.5],
      ['priceDiffToPips', -0.00125, 'EURUSD', -12.5],
      ['priceDiffToPips', 1.234, 'XAUUSD', 123.4],
      ['priceDiffToMtPoints', 0.00125, 'EURUSD', 125],
      ['priceDiffToMtPoints', 0.5, 'USDJPY', 500],
      ['priceDiffToQuotePoints', 0.00831, 'EURUSD', 831],
      ['priceDiffToQuotePoints', 0.127, 'USDJPY', 127],
      ['priceDiffToQuotePoints', 9.89, 'XAUUSD', 989],
      ['priceDiffToQuotePoints', -9.89, 'XAUUSD', -989],
      ['priceDiffToPoints', 0.00831, 'EURUSD', 831],
      ['priceDiffToQuotePoints', 'x', 'EURUSD', 0],
      ['priceDiffToPips', NaN, 'EURUSD', 0],
    ];
    for (const [fn, delta, symbol, expected] of cases) assert.equal(P[fn](delta, symbol), expected, `${fn}(${delta}, ${symbol})`);
  });

  test('round1 rounds half away from zero', () => {
    for (const [n, expected] of [[1.25, 1.3], [-1.25, -1.3], [0.04, 0], [12, 12], ['x', 0]]) assert.equal(P.round1(n), expected, String(n));
  });
});

describe('midPrice', () => {
  const P = fresh();
  const cases = [
    // bid, ask, mid
    [1.1, 1.1002, 1.1001],
    [1.1, 0, 1.1],                 // one-sided: the quoted side, never half of it
    [0, 1.1002, 1.1002],
    [1.1, null, 1.1],
    [-1, 1.1002, 1.1002],
    [0, 0, 0],
    [undefined, undefined, 0],
    ['1.2', '1.4', 1.3],
  ];
  for (const [bid, ask, mid] of cases) {
    test(`${bid} / ${ask}`, () => assert.ok(Math.abs(P.midPrice(bid, ask) - mid) < 1e-12, String(P.midPrice(bid, ask))));
  }
});
