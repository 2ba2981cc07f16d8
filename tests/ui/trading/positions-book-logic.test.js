// The positions book's figures over plain data: quotes by symbol and base, live marks and their
// fallbacks, money per point, the summary strip, card sorting, the stop rail's clamped marks, the
// pending ladder and type labels, and the bulk sheet's plan and report.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const ZOLT = loadScripts(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/trading/positions-logic.js', 'js/bridge/price-terms.js',
  'js/trading/positions-book-logic.js']);
const B = ZOLT.positionsBookLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

describe('quotes and live marks', () => {
  test('a quote is kept by symbol and base; its mid falls back to the price, the average, one side', () => {
    const cases = [
      // quote, mid
      [{ symbol: 'X', bid: 1, ask: 3, mid: 2.5 }, 2.5], [{ symbol: 'X', bid: 1, ask: 3, price: 1.7 }, 1.7],
      [{ symbol: 'X', bid: 1, ask: 3 }, 2], [{ symbol: 'X', bid: 1 }, 1], [{ symbol: 'X', ask: 3 }, 3],
      [{ symbol: 'X', bid: 0, ask: 0 }, null], [{ symbol: 'X', mid: -1 }, null],
    ];
    for (const [q, mid] of cases) assert.equal(B.quoteOf(q)?.mid ?? null, mid, JSON.stringify(q));
    const table = B.createQuoteTable();
    assert.equal(table.put({ symbol: 'xauusd.m', bid: 2000, ask: 2001 }), true);
    assert.equal(table.put({ symbol: 'EURUSD', bid: 0 }), false, 'no positive mid: ignored');
    assert.equal(table.get('XAUUSD').bid, 2000, 'found by its base');
    assert.equal(table.get('XAUUSD#').ask, 2001);
    assert.equal(table.get('EURUSD'), null);
  });

  test('the mark of a side: the table, the hub, a position of the base, the chart, else 0', () => {
    const table = B.createQuoteTable();
    table.put({ symbol: 'EURUSD', bid: 1.1, ask: 1.2 });
    table.put({ symbol: 'GBPUSD', mid: 1.3 });
    const positions = [{ symbol: 'USDJPY.m', currentPrice: 150.5 }];
    const mark = (symbol, side, more = {}) => B.liveMark({ symbol, side, table, positions, ...more });
    const cases = [
      ['EURUSD', 'sell', {}, 1.1], ['EURUSD', 'buy', {}, 1.2], ['EURUSD', '', {}, 1.15000],
      ['GBPUSD', 'sell', {}, 1.3], ['GBPUSD', 'buy', {}, 1.3],                        // one mid for both sides
      ['AUDUSD', 'buy', { cached: { bid: 0.6, ask: 0.61 } }, 0.61],                 // the push hub's last quote
      ['USDJPY', 'buy', {}, 150.5],                                                 // a position of the base
      ['XAUUSD', 'buy', { chartSymbol: 'XAUUSD.m', chartLast: 2050 }, 2050],        // the chart shows the base
      ['XAUUSD', 'buy', { chartSymbol: 'XAGUSD', chartLast: 25 }, 0],
    ];
    for (const [symbol, side, more, want] of cases) assert.ok(Math.abs(mark(symbol, side, more) - want) < 1e-9, `${symbol} ${side}`);
  });
});

describe('distances and money', () => {
  test('pips are whole quote points of the distance', () => {
    assert.equal(B.pipsBetween(1.10000, 1.10250, 'EURUSD'), 250);
    assert.equal(B.pipsBetween(2000.5, 1990.25, 'XAUUSD'), 1025);
    assert.equal(B.pipsBetween(0, 1.1, 'EURUSD'), 0, 'a missing price is no distance');
  });

  test('money per point and lot: taught by the first moved position of the base, else 1 (0.67 for JPY)', () => {
    const rows = [
      { symbol: 'XAUUSD', type: 'buy', volume: 0.1, openPrice: 2000, currentPrice: 2000, profit: 0 },   // not moved
      { symbol: 'XAUUSD.m', type: 'sell', volume: 0.5, openPrice: 2000, currentPrice: 1990, profit: 500 }, // 1000 points, 0.5 lots
      { symbol: 'EURUSD', type: 'buy', volume: 0, openPrice: 1.1, currentPrice: 1.2, profit: 9 },          // no volume
    ];
    assert.equal(B.moneyPerPoint('XAUUSD', rows, 0.01), 1);
    assert.equal(B.moneyPerPoint('EURUSD', rows, 0.00001), 1);
    assert.equal(B.moneyPerPoint('USDJPY', rows, 0.001), 0.67);
  });
});

describe('the summary strip and card order', () => {
  test('bases, lots over count, signed net lots, profit and swap', () => {
    const s = B.summary([
      { symbol: 'XAUUSD', type: 'buy', volume: 0.1, profit: 12.5, swap: -0.4 },
      { symbol: 'XAUUSD.m', type: 'sell', volume: 0.3, profit: -20, swap: 0 },
      { symbol: 'EURUSD', type: 'buy', volume: 0.05, profit: 1, swap: -0.1 },
    ]);
    assert.deepEqual(plain(s), {
      symbols: 2, lots: '0.45 / 3', net: '\u22120.15', netTone: 'is-down', profit: '\u22126.50', profitTone: 'is-down',
      swap: '\u22120.50', swapTone: 'is-down',
    });
    assert.deepEqual([B.summary([]).lots, B.summary([]).net, B.summary([{ type: 'buy', volume: 1, profit: 2 }]).profit], ['0.00 / 0', '0.00', '+2.00']);
  });

  test('cards sort by open time, lots or profit; equal values by ticket ascending in either direction', () => {
    const rows = [
      { ticket: 3, time: '2026.12.16 10:00:00', volume: 0.1, profit: 5 },
      { ticket: 1, time: '2026.12.16 09:00:00', volume: 0.1, profit: -5 },
      { ticket: 2, time: '2026.12.16 10:00:00', volume: 0.3, profit: 5 },
    ];
    const order = (key, dir) => B.sortPositions(rows, key, dir).map((r) => r.ticket);
    assert.deepEqual(order('time', 'desc'), [2, 3, 1]);
    assert.deepEqual(order('time', 'asc'), [1, 2, 3]);
    assert.deepEqual(order('volume', 'desc'), [2, 1, 3]);
    assert.deepEqual(order('profit', 'asc'), [1, 2, 3]);
    assert.deepEqual(order('nonsense', 'desc'), order('time', 'desc'));
  });
});

test('hold times run on the platform clock, else the local wall clock', () => {
  const open = '2026.12.16 10:00:00';
  const server = Date.UTC(2026, 11, 17, 11, 2, 3);              // one day, 1 h 2 min 3 s later
  assert.equal(B.holdText(B.holdNow({ nowMs: server }, new Date(0)), open), '1D 1H 2M 3S');
  const local = new Date(2026, 11, 16, 10, 0, 42);              // the local wall clock 42 s after the open
  assert.equal(B.holdText(B.holdNow(null, local), open), '0H 0M 42S');
});

describe('a card with both stops', () => {
  test('every rail mark stays within 2..98 % and the fill is at least 1.5 % wide', () => {
    const cases = [
      // sl, tp, entry, current -> entry %, current %, fill left, fill width
      [100, 200, 150, 175, 50, 75, 50, 25],
      [100, 200, 250, 260, 98, 98, 96.5, 1.5],      // entry beyond the take-profit
      [100, 200, 50, 150, 2, 50, 2, 48],            // entry beyond the stop
      [200, 100, 150, 140, 50, 60, 50, 10],         // a sell: the stop above
      [100, 200, 150, 150, 50, 50, 50, 1.5],
      [100, 100, 100, 100, 50, 50, 50, 1.5],        // no span
    ];
    for (const [sl, tp, entry, current, e, c, left, width] of cases) {
      const r = B.railMarks({ sl, tp, entry, current });
      const near = (a, b) => Math.abs(a - b) < 1e-9;
      assert.ok(near(r.entry, e) && near(r.current, c) && near(r.fillLeft, left) && near(r.fillWidth, width),
        `${sl}/${tp}/${entry}/${current}: ${JSON.stringify(r)}`);
      for (const v of [r.entry, r.current, r.fillLeft, r.fillLeft + r.fillWidth]) assert.ok(v >= 2 && v <= 98);
    }
  });

  test('stops in pips and money, the reward to risk and the walk signed by direction', () => {
    const row = { symbol: 'XAUUSD', type: 'sell', volume: 0.2, openPrice: 2000, sl: 2010, tp: 1970, profit: 40 };
    const f = B.cardFigures(row, { mark: 1998, mpp: 1, terms: { point: 0.01 } });
    assert.deepEqual([f.slPips, f.tpPips, f.slMoney, f.tpMoney, f.rr, f.floating], [1000, 3000, 200, 600, '3.0', '浮盈']);
    assert.deepEqual([f.toSl, f.walked, f.toTp], [1200, 200, 2800]);
    const back = B.cardFigures({ ...row, profit: -1 }, { mark: 2001, mpp: 1, terms: { point: 0.01 } });
    assert.deepEqual([back.walked, back.floating], [-100, '浮亏']);
    assert.equal(B.cardFigures({ ...row, tp: 0 }, { mark: 1998, mpp: 1 }), null, 'no extension without both stops');
  });
});

describe('pending orders', () => {
  test('type labels from the compact upper-cased type', () => {
    const cases = [['buy_limit', 'BUY LIMIT'], ['SELL LIMIT', 'SELL LIMIT'], ['BuyStop', 'BUY STOP'], ['sell_stop', 'SELL STOP'],
      ['BUY_STOP_LIMIT', 'BUY STOP LIMIT'], ['ORDER_TYPE_SELL_STOP_LIMIT', 'SELL STOP LIMIT'], ['close_by', 'CLOSE_BY'], ['', 'PENDING']];
    for (const [type, label] of cases) assert.equal(B.typeLabel(type), label, type);
    assert.deepEqual([B.orderSide('SELL_LIMIT'), B.orderSide('buy_stop')], ['sell', 'buy']);
  });

  test('the ladder runs from the highest price down, the current line 16 px lower; money to each stop', () => {
    const order = { symbol: 'EURUSD', type: 'BUY_LIMIT', volume: 0.5, price: 1.1, sl: 1.095, tp: 1.11 };
    const f = B.pendingFigures(order, { mark: 1.102, mpp: 1, terms: { point: 0.00001 } });
    assert.deepEqual(plain(f.ladder.map((l) => [l.kind, l.top])), [['tp', 0], ['current', 64], ['order', 96], ['sl', 144]]);
    assert.ok(Math.abs(f.loss - 250) < 1e-6 && Math.abs(f.gain - 500) < 1e-6, JSON.stringify(f));
    assert.deepEqual([f.toFill, f.label], [200, 'BUY LIMIT']);
    const bare = B.pendingFigures({ ...order, sl: 0, tp: 0 }, { mark: 0, mpp: 1 });
    assert.deepEqual([bare.loss, bare.gain, bare.toFill, plain(bare.ladder.map((l) => l.kind))], [null, null, null, ['order']]);
  });
});

describe('the bulk sheet', () => {
  const positions = [{ ticket: 11, symbol: 'XAUUSD' }, { ticket: 12, symbol: 'XAUUSD.m' }, { ticket: 13, symbol: 'EURUSD' }];

  test('one toolbox call per click, naming the tickets open at the click', () => {
    const cases = [
      ['buy', 'closeFiltered', { side: 'buy' }, undefined, '已平多'],
      ['loss', 'closeFiltered', { profitSign: 'loss' }, undefined, '已平亏损'],
      ['win-3', 'reduceFiltered', { profitSign: 'profit' }, 1 / 3, '盈单已减 1/3'],
      ['cut-5', 'reduceFiltered', {}, 1 / 5, '全仓已减 1/5'],
    ];
    for (const [action, call, filter, fraction, label] of cases) {
      const plan = B.bulkPlan(action, positions);
      assert.deepEqual(plain(plan), plain({ action, call, label, fraction, filter: { ...filter, tickets: [11, 12, 13] }, tickets: [11, 12, 13], asked: plan.asked }), action);
    }
    assert.equal(B.bulkPlan('all', positions).call, 'closeAll');
    assert.equal(B.bulkPlan('nonsense', positions), null);
    // The plan's filter, matched by the toolbox, reaches both names of one base once each.
    const plan = B.bulkPlan('buy', positions);
    const rows = [{ ticket: 11, symbol: 'XAUUSD', type: 'buy' }, { ticket: 12, symbol: 'XAUUSD.m', type: 'buy' },
      { ticket: 13, symbol: 'EURUSD', type: 'sell' }, { ticket: 14, symbol: 'XAUUSD', type: 'buy' }];
    assert.deepEqual(rows.filter((r) => ZOLT.positionsLogic.matches(r, plan.filter)).map((r) => r.ticket), [11, 12],
      'a position opened after the click is not touched');
  });

  test('the report counts what the broker confirmed', () => {
    const buy = B.bulkPlan('buy', positions), all = B.bulkPlan('all', positions);
    const cases = [
      [buy, { ok: 2, closed: 2, failed: 0, total: 2 }, '已平多：2 笔', true],
      [buy, { ok: 1, closed: 1, failed: 1, total: 2, firstError: 'refused' }, '已平多：1 笔 · refused', false],
      [buy, { ok: 0, closed: 0, failed: 0, total: 0 }, '没有符合的持仓', true],
      [buy, { ok: 0, closed: 0, failed: 2, total: 2, firstError: null }, '平仓没有完成', false],
      [buy, { ok: 0, total: 0, busy: true, firstError: '正在处理上一笔操作，请稍候' }, '正在处理上一笔操作，请稍候', false],
      [all, { ok: 3, closed: 3, failed: 0, total: 3 }, '已全部平仓 3 笔', true],
      [all, { ok: 0, closed: 0, failed: 0, total: 0 }, '当前无持仓', true],
    ];
    for (const [plan, result, text, ok] of cases) assert.deepEqual(plain(B.bulkReport(plan, result)), { text, ok }, text);
  });

  test('a filtered close answers with its count: read against the positions the click asked for', () => {
    const rows = [{ ticket: 11, symbol: 'XAUUSD', type: 'buy', profit: 3 }, { ticket: 12, symbol: 'XAUUSD.m', type: 'buy', profit: -1 },
      { ticket: 13, symbol: 'EURUSD', type: 'sell', profit: 2 }];
    const buy = B.bulkPlan('buy', rows), win = B.bulkPlan('win', rows), sell = B.bulkPlan('sell', rows.slice(0, 2));
    assert.deepEqual([buy.asked, win.asked, sell.asked], [2, 2, 0]);
    const cases = [
      // plan, count closed, report, ok
      [buy, 2, '已平多：2 笔', true],
      [buy, 1, '已平多：1 笔 · 平仓没有完成', false],
      [buy, 0, '平仓没有完成', false],
      [sell, 0, '没有符合的持仓', true],
      [win, 2, '已平盈单：2 笔', true],
    ];
    for (const [plan, n, text, ok] of cases) assert.deepEqual(plain(B.bulkReport(plan, n)), { text, ok }, `${plan.action} ${n}`);
  });
});
