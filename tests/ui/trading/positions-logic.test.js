// The toolbox's decisions over plain data: the summary's fallbacks through its three paths, the
// price-to-money rate (an outlier ignored), live profit, cell texts, sorting, matching symbols, the
// poll plan per platform, reduce parts and average stops; and the platform clock's time reader.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/trading/order-math.js', 'js/trading/positions-logic.js',
  'js/trading/platform-time.js']);
const L = ZOLT.positionsLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

describe('summary', () => {
  const rows = [{ profit: 30 }, { profit: -10 }];   // floating 20
  const snap = (o) => ({ balance: 0, equity: 0, profit: 0, margin: 0, marginFree: 0, marginLevel: 0, ...o });
  const cases = [
    // name, input, expected {balance, equity, margin, marginFree, marginLevel, totalProfit}
    ['not connected: balance 0, equity the floating result', { connected: false, snapshot: snap({ balance: 999 }), positions: rows },
      { balance: 0, equity: 20, margin: null, marginFree: null, marginLevel: null, totalProfit: 20 }],
    ['connected without a snapshot: only the floating result is known', { connected: true, snapshot: null, positions: rows },
      { balance: null, equity: null, margin: null, marginFree: null, marginLevel: null, totalProfit: 20 }],
    ['a full snapshot is taken as it stands', { connected: true, positions: rows,
      snapshot: snap({ balance: 1000, equity: 1025, profit: 25, margin: 100, marginFree: 925, marginLevel: 1025 }) },
    { balance: 1000, equity: 1025, margin: 100, marginFree: 925, marginLevel: 1025, totalProfit: 25 }],
    ['equity 0: balance plus the floating result; free margin and level derived', { connected: true, positions: rows,
      snapshot: snap({ balance: 1000, margin: 50 }) },
    { balance: 1000, equity: 1020, margin: 50, marginFree: 970, marginLevel: (1020 / 50) * 100, totalProfit: 20 }],
    ['balance 0 with equity: equity less the profit', { connected: true, positions: rows,
      snapshot: snap({ equity: 1050, profit: 50 }) },
    { balance: 1000, equity: 1050, margin: 0, marginFree: 1050, marginLevel: 0, totalProfit: 50 }],
    ['negative equity with a balance: balance plus the profit', { connected: true, positions: rows,
      snapshot: snap({ balance: 500, equity: -1, profit: -40 }) },
    { balance: 500, equity: 460, margin: 0, marginFree: 460, marginLevel: 0, totalProfit: -40 }],
  ];
  for (const [name, input, expected] of cases) test(name, () => assert.deepEqual(plain(L.summary(input)), expected));

  test('the snapshot reads camel and capitalised keys, profit from floating, free margin from freeMargin', () => {
    const s = L.snapshotFrom({ ok: true, data: { Balance: '100', Equity: 110, floating: 10, freeMargin: 90, totalWithdraw: 5, Margin: 20 } });
    assert.deepEqual([s.balance, s.equity, s.profit, s.marginFree, s.totalWithdrawal, s.margin], [100, 110, 10, 90, 5, 20]);
    assert.equal(L.snapshotFrom({ ok: true, data: {} }), null, 'an answer without balance or equity is no snapshot');
  });
});

describe('price-to-money rate', () => {
  const row = (o) => ({ type: 'buy', volume: 1, openPrice: 1.1, currentPrice: 1.1010, profit: 100, ...o });
  const cases = [
    // name, row, previous anchor, known rate, expected rate
    ['first row: learned from its open price', row({}), null, undefined, 100000],
    ['a sell: direction counted', row({ type: 'sell', currentPrice: 1.0990, profit: 100 }), null, undefined, 100000],
    ['from the previous anchor of the ticket', row({ currentPrice: 1.1020, profit: 200 }), { price: 1.1010, profit: 100 }, 100000, 100000],
    ['12 times the known rate is ignored', row({ currentPrice: 1.1011, profit: 220 }), { price: 1.1010, profit: 100 }, 100000, 100000],
    ['a quarter of it is still believed', row({ currentPrice: 1.1020, profit: 125 }), { price: 1.1010, profit: 100 }, 100000, 25000],
    ['a negative rate is noise', row({ currentPrice: 1.1020, profit: 50 }), { price: 1.1010, profit: 100 }, 100000, 100000],
    ['no price move teaches nothing', row({ currentPrice: 1.1, profit: 0 }), null, undefined, null],
  ];
  for (const [name, r, anchor, known, expected] of cases) {
    test(name, () => {
      const got = L.learnRate(r, anchor, known);
      if (expected === null) assert.equal(got, null);
      else assert.ok(Math.abs(got - expected) < 1e-6 * expected, `${got} vs ${expected}`);
    });
  }

  test('live profit moves from the anchor with the rate, at the bid for a buy and the ask for a sell', () => {
    const buy = { type: 'buy', volume: 0.5, currentPrice: 1.1, profit: 10 };
    const up = L.liveUpdate(buy, L.markFor('buy', { bid: 1.1004, ask: 1.1006 }), { price: 1.1, profit: 10 }, 100000);
    assert.deepEqual([up.currentPrice, Number(up.profit.toFixed(2))], [1.1004, 30]);
    assert.equal(L.markFor('sell', { bid: 1.1004, ask: 1.1006 }), 1.1006);
    assert.equal(L.markFor('buy', { price: 2 }), 2, 'a bare price when no side is quoted');
    assert.equal(L.liveUpdate(buy, 1.1, { price: 1.1, profit: 10 }, 100000), null, 'no visible change');
  });
});

describe('cells', () => {
  test('points: the move in the position\'s favour at the shown digits', () => {
    const cases = [
      [{ symbol: 'EURUSD', type: 'buy', openPrice: 1.1, currentPrice: 1.10123 }, 123],
      [{ symbol: 'EURUSD', type: 'sell', openPrice: 1.1, currentPrice: 1.10123 }, -123],
      [{ symbol: 'USDJPY', type: 'buy', openPrice: 150.1, currentPrice: 150.25 }, 150],
      [{ symbol: 'XAUUSD', type: 'sell', openPrice: 2356.3, currentPrice: 2356.22 }, 8],
      [{ symbol: 'XAUUSD', type: 'buy', openPrice: 2356.3, currentPrice: 0 }, null],
    ];
    for (const [row, expected] of cases) assert.equal(L.points(row), expected, JSON.stringify(row));
  });

  test('hold: days from one day on; "—" without a platform clock', () => {
    const now = Date.UTC(2026, 11, 16, 10, 0, 0);
    assert.equal(L.holdText(now, '2026.12.16 09:58:55'), '0H 1M 5S');
    assert.equal(L.holdText(now, '2026.12.14 08:00:00'), '2D 2H 0M 0S');
    assert.equal(L.holdText(null, '2026.12.16 09:58:55'), '—');
    assert.equal(L.openTimeText('2026-12-16 09:58:55'), '2026.12.16 09:58:55');
  });

  test('pending types by prefix, without blanks and underscores', () => {
    assert.deepEqual(['BUY LIMIT', 'sell_stop', 'BUY_STOP_LIMIT', 'SELL STOP LIMIT', 'PENDING'].map(L.pendingTypeLabel),
      ['BuyLimit', 'SellStop', 'BuyStopLimit', 'SellStopLimit', 'PENDING']);
  });

  test('sorting: valueless rows last either way, ties by ticket, a second click turns the direction', () => {
    const rows = [{ ticket: 3, sl: 0 }, { ticket: 2, sl: 1.2 }, { ticket: 1, sl: 1.1 }, { ticket: 4, sl: 1.2 }];
    assert.deepEqual(L.sortRows(rows, 'sl', 'asc').map((r) => r.ticket), [1, 2, 4, 3]);
    assert.deepEqual(L.sortRows(rows, 'sl', 'desc').map((r) => r.ticket), [2, 4, 1, 3]);
    assert.deepEqual(plain(L.nextSort({ key: 'sl', dir: 'asc' }, 'sl')), { key: 'sl', dir: 'desc' });
    assert.deepEqual(plain(L.nextSort({ key: 'sl', dir: 'desc' }, 'profit')), { key: 'profit', dir: 'asc' });
  });
});

describe('targets and amounts', () => {
  test('a filtered close matches the symbol or its base, the side and the sign of the profit', () => {
    const rows = [
      { ticket: 1, symbol: 'XAUUSD', type: 'buy', profit: 5 }, { ticket: 2, symbol: 'XAUUSD.m', type: 'sell', profit: -5 },
      { ticket: 3, symbol: 'XAGUSD', type: 'buy', profit: 5 }, { ticket: 4, symbol: 'XAUUSD#', type: 'buy', profit: -1 },
    ];
    const pick = (filter) => rows.filter((r) => L.matches(r, filter)).map((r) => r.ticket);
    assert.deepEqual(pick({ symbol: 'XAUUSD' }), [1, 2, 4]);
    assert.deepEqual(pick({ symbol: 'XAUUSD', side: 'buy' }), [1, 4]);
    assert.deepEqual(pick({ symbol: 'xauusd', profitSign: 'loss' }), [2, 4]);
    assert.deepEqual(pick({ symbol: 'XAUUSD', side: 'sell', profitSign: 'profit' }), []);
    assert.deepEqual(pick({ symbol: '' }), [], 'an empty symbol matches nothing');
    // A list of tickets names the rows; side and profit still narrow, a symbol only when given.
    assert.deepEqual(pick({ tickets: [1, 2, 3] }), [1, 2, 3]);
    assert.deepEqual(pick({ tickets: ['2', 4], side: 'buy' }), [4]);
    assert.deepEqual(pick({ tickets: [1, 2, 3, 4], profitSign: 'loss' }), [2, 4]);
    assert.deepEqual(pick({ tickets: [1, 3], symbol: 'XAGUSD' }), [3]);
    assert.deepEqual(pick({ tickets: [] }), [], 'an empty list matches nothing');
  });

  test('poll plan: MT5 everything every second; MT4 positions every tick, the rest every second', () => {
    const plan = (platform) => [1, 2, 3, 4].map((t) => L.pollPlan(t, platform)).map((p) => (p.full ? 'full' : p.positions ? 'pos' : '-'));
    assert.deepEqual(plan('MT5'), ['-', 'full', '-', 'full']);
    assert.deepEqual(plan('MT4'), ['pos', 'full', 'pos', 'full']);
  });

  test('a reduce closes a part floored to the step, or nothing when the part or the rest is below the minimum', () => {
    const floor = ZOLT.orderMath.floorToStep;
    const cases = [
      // volume, fraction, step, min, part
      [0.3, 1 / 2, 0.01, 0.01, 0.15], [0.1, 1 / 3, 0.01, 0.01, 0.03], [1, 1 / 3, 0.1, 0.1, 0.3],
      [0.01, 1 / 2, 0.01, 0.01, 0], [0.15, 0.99, 0.1, 0.1, 0], [0.2, 5, 0.01, 0.01, 0.19],
    ];
    for (const [volume, fraction, step, min, part] of cases) {
      assert.equal(L.reducePart(volume, fraction, step, min, floor), part, `${volume} x ${fraction}`);
    }
    // Rows of no broker: half of 0.01 lot is no row at all, not 0.01 again after rounding.
    assert.deepEqual([L.reducedVolume(0.01, 0.5), L.reducedVolume(0.3, 1 / 3), L.reducedVolume(0.2, 0)], [0, 0.2, 0.1]);
  });

  test('the average stop: weighted open price, pips per side, rounded to the digits', () => {
    const rows = [{ volume: 1, openPrice: 1.1 }, { volume: 3, openPrice: 1.102 }];   // average 1.1015
    assert.equal(L.averageLevel(rows, { side: 'buy', pips: 30, mode: 'sl' }, 0.0001, 5), 1.0985);
    assert.equal(L.averageLevel(rows, { side: 'buy', pips: 30, mode: 'tp' }, 0.0001, 5), 1.1045);
    assert.equal(L.averageLevel(rows, { side: 'sell', pips: 30, mode: 'sl' }, 0.0001, 5), 1.1045);
    assert.equal(L.averageLevel(rows, { side: 'sell', level: 1.123456, mode: 'tp' }, 0.0001, 5), 1.12346);
    assert.equal(L.averageLevel([], { side: 'buy', pips: 30, mode: 'sl' }, 0.0001, 5), 0);
  });

  test('bulk tally: the first error kept, the toast text "{ok}/{n}"', () => {
    const t = L.tally([{ ok: true }, { ok: false, error: 'A' }, { ok: false, error: 'B' }]);
    assert.deepEqual(plain(t), { ok: 1, failed: 2, total: 3, firstError: 'A' });
    assert.equal(L.tallyText(t), '1/3 · A');
  });

  test('commission: a missing one counts as 0', () => {
    const c = L.commissions({ ok: true, data: { positions: [{ ticket: 1, commission: -0.7 }, { ticket: 2 }] } });
    assert.deepEqual(plain([...c]), [[1, -0.7], [2, 0]]);
  });
});

describe('platform clock: reading a time', () => {
  const cases = [
    // value, expected ms (wall clock read as UTC)
    [1797422409, 1797422409000], [1797422409123, 1797422409123], ['1797422409', 1797422409000], ['1797422409123', 1797422409123],
    ['2026.12.16 10:00:05', Date.UTC(2026, 11, 16, 10, 0, 5)], ['2026-12-16T10:00Z', Date.UTC(2026, 11, 16, 10, 0, 0)],
    ['2026-12-16', Date.UTC(2026, 11, 16)], ['', null], ['soon', null], [0, null],
  ];
  for (const [value, expected] of cases) {
    test(`${JSON.stringify(value)}`, () => assert.equal(ZOLT.platformTime.readTime(value), expected));
  }
});
