// The interface's records from the bridge's replies: order comments, the account record, the
// summary and row normalisers over every field spelling, and the window of a closed-orders reply.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const { mtRows } = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/rows.js']);
const plain = (v) => JSON.parse(JSON.stringify(v));

describe('sanitizeOrderComment', () => {
  const cases = [
    // raw, fallback, expected
    ['趋势突破 breakout', 'ZOLT', 'breakout'],             // only the ASCII word survives
    ['', 'ZOLT', 'ZOLT'],
    [null, 'ZOLT', 'ZOLT'],
    ['全中文', 'ZOLT_CLOSE', 'ZOLT_CLOSE'],
    ['  a\t\tb\n c  ', 'ZOLT', 'a b c'],                   // runs of white space become one blank
    ['grid🚀#3 é', 'ZOLT', 'grid #3'],                     // emoji and accents are outside printable ASCII
    ['x'.repeat(40), 'ZOLT', 'x'.repeat(31)],
    ['', 'F'.repeat(40), 'F'.repeat(31)],
    [12345, 'ZOLT', '12345'],
  ];
  for (const [raw, fallback, want] of cases) {
    test(`${JSON.stringify(raw)} -> ${JSON.stringify(want)}`, () => {
      assert.equal(mtRows.sanitizeOrderComment(raw, fallback), want);
    });
  }
});

describe('normalizeAccount', () => {
  const NOW = new Date(Date.UTC(2026, 11, 16, 10, 0, 0));

  test('a typed login: server spelled canonically, demo type, broker from the server, and no password kept', () => {
    const rec = mtRows.normalizeAccount({ platform: 'mt5', server: ' ZoltSim - Demo ', login: 5001001, password: 'ZoltDemo5!' }, null, NOW);
    assert.deepEqual(plain(rec), {
      platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', accountId: 'MT5:ZoltSim-Demo:5001001',
      name: 'MT5 5001001', type: 'demo', broker: 'ZoltSim', lastLoginAt: '2026-12-16T10:00:00.000Z', timeoutMs: 12000,
      hasCred: true,
    });
    assert.doesNotMatch(JSON.stringify(rec), /ZoltDemo5!/);
  });

  test('the bridge reply fills what the input lacks; its platform and id win; the timeout never exceeds 12 s', () => {
    const rec = mtRows.normalizeAccount(
      { server: 'Broker Markets - Live 2', login: '77', name: 'Main', timeoutMs: 60000, online_access: ['a:443'] },
      { platform: 'mt4', accountId: 'MT4:x:77', broker: 'Broker Markets', host: 'h1', port: '443', serverGroup: 'g', endpointSource: 'vault', hasCred: true },
      NOW);
    assert.deepEqual(plain(rec), {
      platform: 'MT4', server: 'BrokerMarkets-Live 2', login: '77', accountId: 'MT4:x:77', name: 'Main', type: 'live',
      broker: 'Broker Markets', lastLoginAt: '2026-12-16T10:00:00.000Z', timeoutMs: 12000, hasCred: true,
      host: 'h1', serverGroup: 'g', port: 443, onlineAccess: ['a:443'], endpointSource: 'vault',
    });
  });

  test('a port that is not a number and an empty access list are left out', () => {
    const rec = mtRows.normalizeAccount({ server: 's', login: '1', port: 'abc', onlineAccess: [] }, {}, NOW);
    assert.equal('port' in rec, false);
    assert.equal('onlineAccess' in rec, false);
    assert.equal(rec.hasCred, false);
  });
});

describe('mapAccountInfo', () => {
  test('camel, Pascal and nested spellings give the same summary', () => {
    const spellings = [
      { ok: true, data: { balance: 1000, equity: 1012.5, profit: 12.5, margin: 50, marginFree: 962.5, currency: 'USD' } },
      { Balance: '1000', Equity: '1012.5', Profit: '12.5', Margin: 50, FreeMargin: 962.5, Currency: 'USD' },
      { data: { account: { balance: 1000, floating: 12.5, margin: 50, freeMargin: 962.5, accountCurrency: 'USD' } } },
    ];
    for (const s of spellings) {
      const m = mtRows.mapAccountInfo(s);
      assert.deepEqual([m.balance, m.equity, m.profit, m.margin, m.marginFree, m.marginLevel, m.currency],
        [1000, 1012.5, 12.5, 50, 962.5, 2025, 'USD'], JSON.stringify(s));
    }
  });

  test('a missing balance is equity minus profit; totals that are absent read NaN', () => {
    const m = mtRows.mapAccountInfo({ equity: 990, profit: -10, server_time: '2026.12.16 10:00:00' });
    assert.deepEqual([m.balance, m.equity, m.marginLevel, m.serverTime], [1000, 990, 0, '2026.12.16 10:00:00']);
    assert.ok(Number.isNaN(m.totalDeposit) && Number.isNaN(m.netDeposit));
  });

  test('an answer without balance and equity maps to nothing, never to a zero balance', () => {
    for (const empty of [{ ok: true, data: {} }, { ok: true, data: { account: { login: 5 } } }, null, 'text']) {
      assert.equal(mtRows.mapAccountInfo(empty), null, JSON.stringify(empty));
    }
  });
});

describe('row normalisers', () => {
  test('positions from camel, Pascal-ish and snake rows; pending orders in the list are dropped', () => {
    const reply = { ok: true, data: { positions: [
      { ticket: 11, symbol: 'EURUSD', side: 'SELL', volume: 0.1, openPrice: 1.1, sl: 1.2, tp: 1.0, currentPrice: 1.09, swap: -1, profit: 10, time: '2026.12.16 09:00:00', magic: 7 },
      { order: '12', Symbol: 'XAUUSD', type: 'buy', lots: '0.5', priceOpen: '2000', stopLoss: 1990, takeProfit: 2100, priceCurrent: 2001, pnl: '50', Time: 't' },
      { id: 13, symbol: 'GBPUSD', orderType: 'buy_limit', volume: 1 },
    ] } };
    assert.deepEqual(plain(mtRows.mapBridgePositions(reply)), [
      { ticket: 11, symbol: 'EURUSD', type: 'sell', time: '2026.12.16 09:00:00', volume: 0.1, openPrice: 1.1, sl: 1.2, tp: 1, currentPrice: 1.09, swap: -1, profit: 10, comment: '', magic: 7 },
      { ticket: 12, symbol: 'XAUUSD', type: 'buy', time: 't', volume: 0.5, openPrice: 2000, sl: 1990, tp: 2100, currentPrice: 2001, swap: 0, profit: 50, comment: '', magic: 0 },
    ]);
    assert.equal(mtRows.mapBridgePositions({ data: [{ ticket: 1, symbol: 'A' }] }).length, 1);
    assert.equal(mtRows.mapBridgePositions({ positions: [{ ticket: 1, symbol: 'A' }] }).length, 1);
  });

  test('pending orders: the type spelled with blanks, defaults for what is missing', () => {
    const list = mtRows.mapBridgePendingOrders({ data: { orders: [
      { ticket: 21, symbol: 'EURUSD', type: 'BUY_LIMIT', volume: 0.2, price: 1.05, expiration: '' },
      { order: 22, symbol: 'USDJPY', orderType: 'sell_stop', openPrice: '150.5', status: 'placed' },
      { ticket: 23, symbol: 'X' },
    ] } });
    assert.deepEqual(list.map((o) => [o.ticket, o.type, o.price, o.status]),
      [[21, 'BUY LIMIT', 1.05, 'pending'], [22, 'SELL STOP', 150.5, 'placed'], [23, 'PENDING', 0, 'pending']]);
  });

  test('closed orders: the gross profit plus swap and commission is the net, counted once', () => {
    const gross = { ticket: 31, symbol: 'EURUSD', type: 'buy', profit: 100, commission: -7, swap: -3,
      openTime: '2026.12.15 10:00:00', closeTime: '2026.12.15 12:30:00' };
    const [row] = mtRows.mapHistoryOrders({ ok: true, data: { orders: [gross] } });
    assert.deepEqual([row.totalPnl, row.profit, row.profitIsNet, row.holdSeconds], [90, 90, true, 9000]);
    // A row that already carries its net, or that was mapped before, is never charged again.
    assert.equal(mtRows.mapHistoryOrders([{ ...gross, totalPnl: 95 }])[0].profit, 95);
    assert.equal(mtRows.mapHistoryOrders([row])[0].profit, 90);
    assert.equal(mtRows.mapHistoryOrders(mtRows.mapHistoryOrders([gross]))[0].profit, 90);
    assert.equal(mtRows.mapHistoryOrders([{ ...gross, profit: 90, profitIsNet: true }])[0].profit, 90);
  });

  test('closed orders: snake and alternate spellings, a missing close time, rows without ticket or symbol dropped', () => {
    const list = mtRows.mapHistoryOrders({ orders: [
      { deal: 41, symbol: 'XAUUSD', side: 'SELL', pnl: '20', open_time: '2026-12-15 10:00', price_open: 1, open_price: 2000, close_price: 1990 },
      { ticket: 0, symbol: 'EURUSD' }, { ticket: 42, symbol: '' },
      { ticket: 43, symbol: 'EURUSD', openTime: '2026.12.15 10:00:00', closeTime: '2026.12.15 09:00:00', holdSeconds: 5 },
    ] });
    assert.deepEqual(plain(list.map((o) => [o.ticket, o.type, o.totalPnl, o.openPrice, o.closePrice, o.closeTime, o.holdSeconds])), [
      [41, 'sell', 20, 2000, 1990, '2026-12-15 10:00', 0], [43, 'buy', 0, 0, 0, '2026.12.15 09:00:00', 5]]);
  });

  test('cash flow: withdrawals by type, absolute amounts, zero amounts dropped', () => {
    const list = mtRows.mapCashflowRecords({ data: { cashflowRecords: [
      { ticket: 1, type: 'deposit', amount: 10000, time: '2024-01-02 09:00:00' },
      { ticket: 2, type: 'Withdrawal', amount: -2500, method: 'Card' },
      { ticket: 3, type: 'balance', profit: 300 }, { ticket: 4, amount: 0 },
    ] } });
    assert.deepEqual(plain(list.map((r) => [r.ticket, r.type, r.amount, r.method, r.status])), [
      [1, 'deposit', 10000, 'Balance', 'completed'], [2, 'withdraw', 2500, 'Card', 'completed'], [3, 'deposit', 300, 'Balance', 'completed']]);
    assert.equal(mtRows.mapCashflowRecords([{ amount: 5 }]).length, 1);
  });
});

describe('historyWithin', () => {
  const NOW = Date.UTC(2026, 11, 16, 10, 0, 0);   // the server's wall clock, read as UTC
  const reply = { ok: true, data: { days: 365, count: 4, orders: [
    { ticket: 1, closeTime: '2026.12.16 09:00:00' },
    { ticket: 2, closeTime: '2026-11-16 10:00:00' },   // exactly 30 days back: inside
    { ticket: 3, closeTime: '2026.11.16 09:59:59' },
    { ticket: 4, closeTime: '2026.01.02 00:00:00' },
  ] } };

  test('a 30-day window of a 365-day reply keeps the orders closed in those 30 days, in any date spelling', () => {
    const cut = mtRows.historyWithin(reply, 30, NOW);
    assert.deepEqual(cut.data.orders.map((o) => o.ticket), [1, 2]);
    assert.deepEqual([cut.data.days, cut.data.count, cut.ok], [30, 2, true]);
    assert.equal(reply.data.orders.length, 4, 'the longer reply is left as it was');
  });

  test('rows given as a bare list are cut the same way; a close time that is no date is kept', () => {
    const cut = mtRows.historyWithin({ ok: true, data: [...reply.data.orders, { ticket: 5, closeTime: '?' }] }, 1, NOW);
    assert.deepEqual(cut.data.map((o) => o.ticket), [1, 5]);
  });
});
