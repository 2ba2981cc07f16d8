// The strategies' trade functions and the guarded per-instance trade, against the bridge double:
// stop levels from points, order comments, positions that never read a failed query as "none",
// closing with hedge pairing, and the guard that makes every order act once per intent.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createBridgeDouble } = require('./bridge-double');

const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
// Values made in the page's realm compare by content.
const same = (actual, expected, msg) => assert.deepEqual(JSON.parse(JSON.stringify(actual)), expected, msg);
const STOPPED = JSON.stringify({ [ACCOUNT]: { status: 'stopped', running: true } });

function memoryStorage(items = {}) {
  return {
    getItem: (k) => (Object.prototype.hasOwnProperty.call(items, k) ? items[k] : null),
    setItem: (k, v) => { items[k] = String(v); }, removeItem: (k) => { delete items[k]; },
  };
}

// A page with the real price terms, open guard, order hold and platform clock over the double.
function setup({ suffix = '', latency = 0, storage = memoryStorage(), chart = {}, onSymbolSpec } = {}) {
  const clock = createFakeClock(Date.UTC(2026, 2, 5, 10, 0, 0));
  const events = [];
  const noted = [];
  const syncs = [];
  let win = null;
  const double = createBridgeDouble({
    suffix, fillLatencyMs: latency, clock, accountId: ACCOUNT,
    onSymbolSpec: (symbol, row) => { win.ZOLT.priceSpec.setBrokerSpec(symbol, row); if (onSymbolSpec) onSymbolSpec(symbol, row); },
  });
  win = loadWindow(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/price-terms.js'], {
    Date: clock.Date, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, localStorage: storage,
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    dispatchEvent: (e) => { events.push({ type: e.type, detail: e.detail }); return true; },
  });
  const Z = win.ZOLT;
  Z.define('mt', [], () => double.mt);
  Z.define('chart', [], () => ({
    getSymbol: () => chart.symbol || '', getBid: () => chart.bid || 0, getAsk: () => chart.ask || 0,
  }));
  Z.define('history', [], () => ({ noteClosed: (p) => { noted.push(p); return true; } }));
  Z.define('positions', [], () => ({
    getAll: () => double.book.map((p) => ({ ...p })),
    syncFromMt: (opts) => { syncs.push(opts); return Promise.resolve(true); },
  }));
  runInto(win, ['js/trading/open-guard.js', 'js/trading/order-hold.js', 'js/trading/platform-time.js', 'js/ea/trade-api.js']);
  return { Z, T: Z.eaTrade, double, clock, events, noted, syncs };
}

// One strategy instance's guarded trade, with its print log kept.
function instance(env, { magic = 92002, symbol = 'XAUUSD', active = () => true } = {}) {
  const lines = [];
  const Log = Object.fromEntries(['print', 'debug', 'info', 'warn', 'error'].map((level) => [level, (msg) => lines.push({ level, msg })]));
  const trade = env.T.createStrategyTrade({
    eaId: 'dual-ma', eaName: 'Dual MA', getCtx: () => ({ symbol, magic, timeframe: 'M5', accountId: ACCOUNT }), isActive: active, Log,
  });
  return { trade, lines };
}

describe('order comments', () => {
  test('an expert advisor comment keeps printable ASCII and its magic suffix within 31 characters', () => {
    const { T } = setup();
    const long = 'A'.repeat(40);
    const cases = [
      ['ZOLT:Long', 92002, 'ZOLT:Long#92002'],
      ['双均线策略', 7, 'ZOLT#7'],
      [long, 92002, 'A'.repeat(25) + '#92002'],
      [long, 0, 'A'.repeat(31)],
      ['  Trend 突破 ', 0, 'Trend'],
      [undefined, 5, 'ZOLT#5'],
    ];
    for (const [comment, magic, want] of cases) {
      const got = T.buildEaComment(comment, magic);
      assert.equal(got, want, `${comment} / ${magic}`);
      assert.ok(got.length <= 31);
    }
  });

  test('the trade functions clean a comment the bridge way', () => {
    const { T } = setup();
    const cases = [['a\tb   c', 'a b c'], ['中文', 'ZOLT-EA'], ['', 'ZOLT-EA'], ['x'.repeat(40), 'x'.repeat(31)], ['多 EA 单', 'EA']];
    for (const [raw, want] of cases) assert.equal(T.sanitizeComment(raw), want, raw);
  });
});

describe('market orders', () => {
  test('stops are placed points away using the broker point, else the point the name implies', async () => {
    const cases = [
      // symbol, side, price, sl, tp, broker figures set first, swap rows answer?, expected sl, tp
      ['XAUUSD', 'buy', 2000, 300, 600, null, true, 1997, 2006],
      ['XAUUSD', 'buy', 2000, 300, 600, null, false, 1997, 2006],
      ['XAUUSD', 'sell', 2000, 300, 600, null, true, 2003, 1994],
      ['XAUUSD', 'buy', 2000, 300, 0, { digits: 3, point: 0.001 }, true, 1999.7, null],
      ['USDJPY', 'sell', 150, 200, 100, null, false, 150.2, 149.9],
      ['EURUSD', 'buy', 1.1, 0, 250, null, true, null, 1.1025],
    ];
    for (const [symbol, side, price, sl, tp, broker, answers, wantSl, wantTp] of cases) {
      const env = setup();
      if (broker) env.Z.priceSpec.setBrokerSpec(symbol, broker);
      if (!answers) env.double.fail('getSymbolSwaps', new Error('bridge busy'));
      const reply = await env.T[side]({ symbol: symbol.toLowerCase(), lots: 0.1, price, slPoints: sl, tpPoints: tp, comment: 'x' });
      assert.equal(reply.ok, true);
      const sent = env.double.orders[0];
      assert.equal(sent.symbol, symbol);
      assert.equal(sent.side, side.toUpperCase());
      assert.equal(sent.sl, wantSl, `${symbol} ${side} sl`);
      assert.equal(sent.tp, wantTp, `${symbol} ${side} tp`);
      assert.equal(sent.price, price);
    }
  });

  test('concurrent orders share one symbol-terms request; the entry event carries the fill', async () => {
    const env = setup();
    await Promise.all([
      env.T.buy({ symbol: 'XAUUSD', lots: 0.2, slPoints: 100, price: 2000, magic: 9 }),
      env.T.sell({ symbol: 'XAUUSD', lots: 0.1, tpPoints: 100, price: 2000, magic: 9 }),
    ]);
    assert.equal(env.double.calls.getSymbolSwaps, 1);
    const entries = env.events.filter((e) => e.type === 'zolt:trade-entry').map((e) => e.detail);
    same(entries.map((d) => [d.side, d.volume, d.price, d.source, d.magic, d.message]), [
      ['buy', 0.2, 2000.3, 'ZEA', 9, 'ZEA 开多 0.2 XAUUSD'],
      ['sell', 0.1, 2000, 'ZEA', 9, 'ZEA 开空 0.1 XAUUSD'],
    ]);
  });

  test('without a price the stops are measured from the fill side of the quote, never from 0', async () => {
    const env = setup();
    env.double.setQuote('XAUUSD', 2400, 2400.5);
    await env.T.buy({ symbol: 'XAUUSD', lots: 0.1, slPoints: 300, tpPoints: 600 });
    await env.T.sell({ symbol: 'XAUUSD', lots: 0.1, slPoints: 300 });
    same(env.double.orders.map((o) => [o.price, o.sl, o.tp]), [[null, 2397.5, 2406.5], [null, 2403, null]]);
  });

  test('no quote for stops without a price, or a volume that is not a number: nothing is sent', async () => {
    const env = setup();
    env.double.fail('getSymbolQuote', 'symbol not found: XAUUSD');
    assert.equal((await env.T.buy({ symbol: 'XAUUSD', slPoints: 300 })).ok, false);
    assert.equal((await env.T.buy({ symbol: 'XAUUSD', lots: 'abc' })).ok, false);
    assert.equal(env.double.orders.length, 0);
  });
});

describe('positions', () => {
  test('a failed query is an error, never an empty list', async () => {
    for (const fault of ['positions unavailable', new Error('bridge down')]) {
      const env = setup();
      env.double.addPosition({ symbol: 'XAUUSD', magic: 5 });
      env.double.fail('getPositions', fault);
      await assert.rejects(env.T.positionsTotal('XAUUSD', 5), /positions unavailable|bridge down/);
    }
    const env = setup();
    env.double.fail('getPositions', '');
    await assert.rejects(env.T.getPositions('XAUUSD'), /持仓查询失败/);
  });

  test('a strategy symbol matches the broker name with its suffix; magic and symbol filter', async () => {
    const env = setup({ suffix: '.m' });
    env.double.addPosition({ symbol: 'XAUUSD', magic: 5, sl: 1990 });
    env.double.addPosition({ symbol: 'XAUUSD', magic: 6 });
    env.double.addPosition({ symbol: 'EURUSD', magic: 5 });
    const rows = await env.T.getPositions('XAUUSD', 5);
    same(rows.map((p) => [p.ticket, p.symbol, p.magic, p.sl, p.tp]), [[1001, 'XAUUSD.M', 5, 1990, null]]);
    assert.equal(await env.T.positionsTotal('xauusd'), 2);
    assert.equal(await env.T.positionsTotal('', 5), 2);
    assert.equal(await env.T.positionsTotal('XAUUSD', 0), 0);
  });

  test('the spread comes from the chart when it shows the symbol, else from the quote', async () => {
    const onChart = setup({ chart: { symbol: 'XAUUSD', bid: 2000, ask: 2000.45 } });
    assert.equal(await onChart.T.getSpread('XAUUSD'), 45);
    const off = setup({ chart: { symbol: 'EURUSD', bid: 1.1, ask: 1.1001 } });
    assert.equal(await off.T.getSpread('XAUUSD'), 30);
  });
});

describe('closing', () => {
  test('hedge pairs close first (highest tickets, smaller volume), then plain passes take the rest', async () => {
    const env = setup();
    env.double.addPosition({ ticket: 10, symbol: 'XAUUSD', type: 'buy', volume: 0.1, magic: 5 });
    env.double.addPosition({ ticket: 11, symbol: 'XAUUSD', type: 'sell', volume: 0.15, magic: 5 });
    env.double.addPosition({ ticket: 12, symbol: 'XAUUSD', type: 'buy', volume: 0.2, magic: 5 });
    env.double.addPosition({ ticket: 20, symbol: 'XAUUSD', type: 'sell', volume: 0.3, magic: 6 });
    const done = env.T.closePositions({ symbol: 'XAUUSD', magic: 5 });
    await env.clock.advance(1000);
    const result = await done;
    same(env.double.closes.map((c) => [c.ticket, c.volume, c.closeByTicket ?? 0]), [[12, 0.15, 11], [10, 0.1, 0], [12, 0.05, 0]]);
    assert.equal(result.closed, 3);
    same(result.details.map((d) => [d.ticket, d.side, d.volume, d.hedge, d.closeByTicket]),
      [[12, 'buy', 0.15, true, 11], [10, 'buy', 0.1, false, 0], [12, 'buy', 0.05, false, 0]]);
    same(env.double.book.map((p) => p.ticket), [20]);
    assert.equal(env.events.filter((e) => e.type === 'zolt:trade-exit').length, 3);
    assert.ok(env.noted.some((p) => p.ticket === 10));
  });

  test('closing reads the book afresh: a read already in flight before the last fill is not joined', async () => {
    const env = setup();
    env.double.addPosition({ ticket: 10, symbol: 'XAUUSD', type: 'buy', volume: 0.2, magic: 5 });
    env.double.holdShared();
    env.double.addPosition({ ticket: 11, symbol: 'XAUUSD', type: 'sell', volume: 0.15, magic: 5 });
    const done = env.T.closePositions({ symbol: 'XAUUSD', magic: 5 });
    await env.clock.advance(1000);
    await done;
    same(env.double.closes.map((c) => [c.ticket, c.volume, c.closeByTicket ?? 0]), [[10, 0.15, 11], [10, 0.05, 0]]);
    same(env.double.book.map((p) => p.ticket), []);
  });

  test('side, ticket and count narrow the targets; hedging only applies to both sides', async () => {
    const cases = [
      [{ side: 'B' }, [[10, 0], [12, 0]]],
      [{ side: 'sell' }, [[11, 0]]],
      [{ ticket: 12 }, [[12, 0]]],
      [{ count: 1 }, [[10, 0]]],
      [{ hedgeFirst: false }, [[10, 0], [11, 0], [12, 0]]],
    ];
    for (const [opts, want] of cases) {
      const env = setup();
      env.double.addPosition({ ticket: 10, type: 'buy', volume: 0.1, magic: 5 });
      env.double.addPosition({ ticket: 11, type: 'sell', volume: 0.1, magic: 5 });
      env.double.addPosition({ ticket: 12, type: 'buy', volume: 0.1, magic: 5 });
      const done = env.T.closePositions({ symbol: 'XAUUSD', magic: 5, ...opts });
      await env.clock.advance(1000);
      await done;
      same(env.double.closes.map((c) => [c.ticket, c.closeByTicket ?? 0]), want, JSON.stringify(opts));
    }
  });

  test('a pass that closes nothing ends at once; no targets closes nothing', async () => {
    const env = setup();
    env.double.addPosition({ ticket: 10, type: 'buy', magic: 5 });
    env.double.addPosition({ ticket: 11, type: 'buy', magic: 5 });
    env.double.fail('orderClose', '市场休市，暂停交易: XAUUSD', 50);
    const result = await env.T.closePositions({ symbol: 'XAUUSD', magic: 5 });
    same(result, { closed: 0, details: [] });
    assert.equal(env.double.closes.length, 2);
    same(await env.T.closePositions({ symbol: 'EURUSD' }), { closed: 0, details: [] });
  });

  test('a close whose outcome is unknown stops the work and syncs instead of closing again', async () => {
    const env = setup();
    env.double.addPosition({ ticket: 10, type: 'buy', magic: 5 });
    env.double.addPosition({ ticket: 11, type: 'buy', magic: 5 });
    env.double.fail('orderClose', { unknown: true, filled: true });
    const result = await env.T.closePositions({ symbol: 'XAUUSD', magic: 5 });
    assert.equal(result.unknown, true);
    assert.equal(env.double.closes.length, 1);
    same(env.syncs, [{ force: true }]);
  });
});

describe('the day\'s closed profit', () => {
  test('sums the net of today\'s closes on the server\'s day, by symbol and magic', async () => {
    const env = setup({ suffix: '.m' });
    env.Z.platformTime.syncFromTs('2026.03.05 10:00:00');
    const row = (ticket, symbol, magic, closeTime, profit, swap) =>
      ({ ticket, symbol, type: 'buy', volume: 0.1, openTime: closeTime, closeTime, profit, swap, commission: -1, magic });
    env.double.history.push(
      row(1, 'XAUUSD.m', 5, '2026.03.05 09:00:00', 10, -0.5),
      row(2, 'XAUUSD.m', 5, '2026.03.05 00:00:00', 4, 0),
      row(3, 'XAUUSD.m', 6, '2026.03.05 09:00:00', 100, 0),
      row(4, 'EURUSD.m', 5, '2026.03.05 09:00:00', 7, 0),
      row(5, 'XAUUSD.m', 5, '2026.03.04 23:59:59', 50, 0));
    // each row's net: profit, swap and the commission of -1
    assert.equal(await env.T.getDayClosedProfit('XAUUSD', 5), 11.5);
    assert.equal(await env.T.getDayClosedProfit('', 5), 17.5);
    assert.equal(await env.T.getDayClosedProfit('XAUUSD'), 110.5);
    env.double.fail('getHistoryOrders', new Error('bridge down'));
    assert.equal(await env.T.getDayClosedProfit('XAUUSD', 5), 0);
  });
});

describe('the guarded trade of one instance', () => {
  test('orders carry the instance magic, the broker name and the EA comment; the print line gives the order\'s price', async () => {
    const env = setup({ suffix: '.m' });
    const { trade, lines } = instance(env);
    const reply = await trade.buy({ symbol: 'xauusd', lots: 0.1, price: 2000, slPoints: 300, magic: 1, comment: 'ZOLT:Long' });
    assert.equal(reply.ok, true);
    const sent = env.double.orders[0];
    same([sent.symbol, sent.magic, sent.comment, sent.sl], ['XAUUSD.m', 92002, 'ZOLT:Long#92002', 1997]);
    // " @" and the price the order was given (it filled at 2000.3), then the comment
    same(lines.filter((l) => l.level === 'print').map((l) => l.msg), ['[交易] 开多 0.1手 XAUUSD.m #1001 @2000 [ZOLT:Long#92002]']);
    assert.equal(await trade.positionsTotal(), 1);
    env.double.fail('orderSend', 'not enough money');
    env.clock.advance(6000);
    await env.clock.flush();
    await trade.sell({ lots: 0.1 });
    assert.equal(lines.at(-1).msg, '[交易] 开空失败: not enough money');
  });

  test('a market order without a price still writes " @" and the order\'s price, 0', async () => {
    const env = setup();
    const { trade, lines } = instance(env);
    assert.equal((await trade.sell({ lots: 0.2, comment: 'ZOLT:Short' })).ok, true);
    same(lines.filter((l) => l.level === 'print').map((l) => l.msg), ['[交易] 开空 0.2手 XAUUSD #1001 @0 [ZOLT:Short#92002]']);
  });

  test('the reads take the magic the strategy names, and no magic filter when it names none', async () => {
    const env = setup({ suffix: '.m' });
    env.Z.platformTime.syncFromTs('2026.03.05 10:00:00');
    env.double.addPosition({ ticket: 10, symbol: 'XAUUSD', magic: 92002 });   // the instance's own
    env.double.addPosition({ ticket: 11, symbol: 'XAUUSD', magic: 1 });
    env.double.addPosition({ ticket: 12, symbol: 'XAUUSD', magic: 0 });       // the trader's
    const closed = (ticket, magic, profit) => ({ ticket, symbol: 'XAUUSD.m', type: 'buy', volume: 0.1,
      openTime: '2026.03.05 09:00:00', closeTime: '2026.03.05 09:30:00', profit, swap: 0, commission: 0, magic });
    env.double.history.push(closed(1, 92002, 10), closed(2, 1, 20), closed(3, 0, 40));
    const { trade } = instance(env);
    const tickets = async (...args) => (await trade.getPositions(...args)).map((p) => p.ticket).sort();
    same(await tickets('XAUUSD', 1), [11]);
    same(await tickets('XAUUSD', 92002), [10]);
    same(await tickets('XAUUSD', 0), [12]);
    same(await tickets('XAUUSD'), [10, 11, 12]);
    same(await tickets('XAUUSD', null), [10, 11, 12]);
    same(await tickets('XAUUSD', ''), [10, 11, 12]);
    assert.equal(await trade.positionsTotal('XAUUSD', 1), 1);
    assert.equal(await trade.positionsTotal('XAUUSD'), 3);
    assert.equal(await trade.getDayClosedProfit('XAUUSD', 1), 20);
    assert.equal(await trade.getDayClosedProfit('XAUUSD', 92002), 10);
    assert.equal(await trade.getDayClosedProfit('XAUUSD'), 70);
  });

  test('refusals send nothing: stopping, the open guard, a stop that lands while terms load', async () => {
    const stopping = setup();
    const a = instance(stopping, { active: () => false });
    same(await a.trade.buy({ lots: 0.1 }), { ok: false, error: '策略正在停止，已拒绝下单', refused: true });
    assert.equal((await a.trade.closePositions({})).refused, true);

    const blocked = setup({ storage: memoryStorage({ zolt_risk_engine_map_v1: STOPPED }) });
    const b = instance(blocked);
    const r = await b.trade.sell({ lots: 0.1 });
    assert.equal(r.refused, true);
    assert.match(r.error, /受风控限制，禁止开仓/);
    assert.ok(b.lines.some((l) => l.level === 'warn' && l.msg.includes('受风控限制')));

    let live = true;
    const late = setup({ onSymbolSpec: () => { live = false; } });
    const c = instance(late, { active: () => live });
    assert.equal((await c.trade.buy({ lots: 0.1, price: 2000, slPoints: 100 })).refused, true);

    for (const env of [stopping, blocked, late]) assert.equal(env.double.orders.length, 0);
  });

  test('one order per intent: in flight, then latched until the positions show it', async () => {
    const env = setup({ latency: 200 });
    const { trade } = instance(env);
    const first = trade.buy({ lots: 0.1 });
    const second = trade.buy({ lots: 0.1 });
    const other = trade.sell({ lots: 0.1 });            // the other side is another intent
    await env.clock.advance(250);
    assert.equal((await second).error, '上一笔订单尚未完成，已拒绝重复下单');
    assert.equal((await first).ok, true);
    assert.equal((await other).ok, true);
    assert.equal((await trade.buy({ lots: 0.1 })).error, '刚刚已下单，等待持仓同步');
    assert.equal(env.double.orders.length, 2);

    await trade.getPositions();                          // shows ticket 1001: the latch ends
    const third = trade.buy({ lots: 0.1 });
    await env.clock.advance(250);
    assert.equal((await third).ok, true);
    env.clock.advance(5001);
    await env.clock.flush();
    const fourth = trade.buy({ lots: 0.1 });            // the latch also ends with time
    await env.clock.advance(250);
    assert.equal((await fourth).ok, true);
    assert.equal(env.double.orders.length, 4);
  });

  test('an unknown outcome is held and synced, and never sent again', async () => {
    const env = setup();
    const { trade, lines } = instance(env);
    env.double.fail('orderSend', { unknown: true, filled: true });
    same(await trade.buy({ lots: 0.1 }), { ok: false, unknown: true, error: '订单结果未知，正在同步确认' });
    same(env.syncs, [{ force: true }]);
    assert.ok(lines.some((l) => l.level === 'warn' && l.msg.includes('订单结果未知')));
    env.clock.advance(60000);
    await env.clock.flush();
    const again = await trade.buy({ lots: 0.1 });
    assert.equal(again.refused, true);
    assert.match(again.error, /结果未知/);
    assert.equal(env.double.orders.length, 1);
  });

  test('closing only ever touches the instance\'s own magic, and prints a summary', async () => {
    const env = setup({ suffix: '.m' });
    env.double.addPosition({ ticket: 10, type: 'buy', volume: 0.1, magic: 92002 });
    env.double.addPosition({ ticket: 11, type: 'sell', volume: 0.2, magic: 92002 });
    env.double.addPosition({ ticket: 12, type: 'buy', volume: 0.1, magic: 777 });
    const { trade, lines } = instance(env);
    const done = trade.closePositions({ magic: 777, hedgeFirst: false });
    await env.clock.advance(1000);
    const result = await done;
    assert.equal(result.closed, 2);
    same(env.double.book.map((p) => p.ticket), [12]);
    const prints = lines.filter((l) => l.level === 'print').map((l) => l.msg);
    assert.equal(prints[0], '[交易] 平仓完成 2 笔 #10, #11');
    // a closed buy reads "空→平", a closed sell "多→平"
    assert.match(prints[1], /^#10 空→平 0\.1手@2000 盈亏=/);
    assert.match(prints[2], /^#11 多→平 0\.2手@2000\.3 盈亏=/);
  });

  test('an instance without a whole magic above 0 neither orders nor closes: the manual positions stay', async () => {
    for (const magic of [0, null, NaN, -3, 2.5, '']) {
      const env = setup();
      env.double.addPosition({ ticket: 10, type: 'buy', volume: 0.1, magic: 0 });   // the trader's own
      const { trade } = instance(env, { magic });
      const refused = { ok: false, error: '策略 Magic 无效（须为大于 0 的整数），已拒绝交易', refused: true };
      same(await trade.buy({ lots: 0.1 }), refused);
      same(await trade.sell({ lots: 0.1 }), refused);
      same(await trade.closePositions({}), refused);
      assert.equal(env.double.orders.length + env.double.closes.length, 0, String(magic));
      same(env.double.book.map((p) => p.ticket), [10]);
    }
  });

  test('results are plain data that survive a structured clone', async () => {
    const env = setup();
    env.double.addPosition({ magic: 92002 });
    const { trade } = instance(env);
    for (const value of [await trade.buy({ lots: 0.1 }), await trade.getPositions(), await trade.closePositions({})]) {
      same(structuredClone(value), JSON.parse(JSON.stringify(value)));
    }
  });
});
