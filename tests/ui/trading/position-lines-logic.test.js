// The chart's position lines over plain data: which rows a chart draws (exact symbols only), the
// lines and cost prices, label texts and their push-down layout, and what releasing a dragged line
// decides: a snap for a move within half a point, a refusal before anything is sent (no broker
// figures, a level on the wrong side of the quote), else one modify with the stops carried along.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { loadScripts } = require('../support/load-scripts');

const L = loadScripts(['js/trading/position-lines-logic.js']).positionLinesLogic;
const plain = (v) => JSON.parse(JSON.stringify(v));

const EURUSD = { digits: 5, point: 0.00001 };
const QUOTE = { bid: 1.10200, ask: 1.10210 };
const buyLimit = { ticket: 7, symbol: 'EURUSD', type: 'BUY LIMIT', volume: 0.1, price: 1.1, sl: 1.09, tp: 1.11, magic: 5, expiration: '' };
const buyPos = { ticket: 11, symbol: 'EURUSD', type: 'buy', volume: 0.2, openPrice: 1.1, sl: 1.095, tp: 1.11, profit: 12.5, magic: 0 };
const sellPos = { ...buyPos, ticket: 12, type: 'sell', sl: 1.11, tp: 1.09, profit: -3 };

describe('rows of the chart', () => {
  test('symbols match exactly: XAUUSD.m draws nothing on XAUUSD, and the reverse', () => {
    const gold = { ticket: 1, symbol: 'XAUUSD.m', type: 'buy', volume: 1, openPrice: 2650 };
    const order = { ticket: 2, symbol: 'XAUUSD.m', type: 'BUY LIMIT', volume: 1, price: 2600 };
    assert.deepEqual(plain(L.forSymbol([gold], [order], 'XAUUSD')), { positions: [], pending: [] });
    assert.equal(L.forSymbol([{ ...gold, symbol: 'XAUUSD' }], [], 'XAUUSD.m').positions.length, 0);
    assert.equal(L.linePlan(L.forSymbol([gold], [order], 'XAUUSD'), {}).length, 0);
    const same = L.forSymbol([gold], [order], 'XAUUSD.m');
    assert.deepEqual([same.positions.length, same.pending.length], [1, 1]);
  });

  test('rows without a price are left out; a chart without a symbol takes every row', () => {
    const rows = L.forSymbol([buyPos, { ...buyPos, ticket: 13, openPrice: 0 }], [buyLimit, { ...buyLimit, ticket: 8, price: 0 }], '');
    assert.deepEqual([rows.positions.map((r) => r.ticket), rows.pending.map((r) => r.ticket)], [[11], [7]]);
  });
});

describe('lines and cost prices', () => {
  test('each side\'s cost is the lot-weighted open price; rows without lots or price do not count', () => {
    const cost = L.costLevels([
      { type: 'buy', volume: 0.1, openPrice: 1.1 }, { type: 'buy', volume: 0.3, openPrice: 1.2 },
      { type: 'buy', volume: 0, openPrice: 5 }, { type: 'sell', volume: 1, openPrice: 0 }, { type: 'sell', volume: 0.5, openPrice: 1.3 },
    ]);
    assert.ok(Math.abs(cost.buy - 1.175) < 1e-12);
    assert.equal(cost.sell, 1.3);
    assert.equal(L.costLevels([{ type: 'sell', volume: 0, openPrice: 1 }]).sell, null);
  });

  const rows = { positions: [buyPos, { ...buyPos, ticket: 14, sl: 0, tp: 0, openPrice: 1.2, volume: 0.6 }, sellPos], pending: [buyLimit, { ...buyLimit, ticket: 9, type: 'SELL STOP', sl: 0, tp: 0 }] };
  const kinds = (plan) => plan.map((l) => `${l.source}:${l.kind}:${l.ticket ?? l.side}`);
  const cases = [
    ['defaults: open and stops per position, a cost per side, price and stops per pending order', {}, [
      'position:open:11', 'position:sl:11', 'position:tp:11', 'position:open:14', 'position:open:12', 'position:sl:12', 'position:tp:12',
      'position:cost:buy', 'position:cost:sell', 'pending:pending:7', 'pending:sl:7', 'pending:tp:7', 'pending:pending:9']],
    ['position lines off keeps the cost lines', { enabled: false }, ['position:cost:buy', 'position:cost:sell', 'pending:pending:7', 'pending:sl:7', 'pending:tp:7', 'pending:pending:9']],
    ['cost and pending lines off', { costEnabled: false, pendEnabled: false }, [
      'position:open:11', 'position:sl:11', 'position:tp:11', 'position:open:14', 'position:open:12', 'position:sl:12', 'position:tp:12']],
  ];
  for (const [name, settings, expected] of cases) test(name, () => assert.deepEqual(plain(kinds(L.linePlan(rows, settings))), expected));

  test('colours by side and kind; cost lines solid, 2 wide, without an axis label', () => {
    const plan = L.linePlan(rows, { sellColor: '#123456', pendSellColor: '#abcdef' });
    const of = (source, kind, key) => plan.find((l) => l.source === source && l.kind === kind && (l.ticket ?? l.side) === key);
    assert.equal(of('position', 'open', 11).color, L.DEFAULTS.buyColor);
    assert.equal(of('position', 'open', 12).color, '#123456');
    assert.equal(of('position', 'sl', 12).color, '#ef5350');
    assert.equal(of('pending', 'pending', 7).color, L.DEFAULTS.pendBuyColor);
    assert.equal(of('pending', 'pending', 9).color, '#abcdef');
    const cost = of('position', 'cost', 'buy');
    assert.deepEqual([cost.width, cost.dashed, cost.axisLabel, cost.color], [2, false, false, L.DEFAULTS.costBuyColor]);
    assert.ok(Math.abs(cost.price - (1.1 * 0.2 + 1.2 * 0.6) / 0.8) < 1e-12);
    assert.deepEqual([of('position', 'open', 11).dashed, of('position', 'open', 11).width], [true, 1]);
  });

  test('only stop lines of positions and every pending line can be dragged, each while its lines are on', () => {
    const cases = [
      [{ source: 'position', kind: 'sl' }, {}, true], [{ source: 'position', kind: 'tp' }, {}, true],
      [{ source: 'position', kind: 'open' }, {}, false], [{ source: 'position', kind: 'cost' }, {}, false],
      [{ source: 'position', kind: 'sl' }, { enabled: false }, false],
      [{ source: 'pending', kind: 'pending' }, {}, true], [{ source: 'pending', kind: 'sl' }, {}, true],
      [{ source: 'pending', kind: 'pending' }, { pendEnabled: false }, false],
    ];
    for (const [line, settings, want] of cases) assert.equal(L.isDraggable(line, settings), want, JSON.stringify([line, settings]));
  });

  test('settings: stored values override the defaults key by key; values of the wrong kind are ignored', () => {
    const s = L.normaliseSettings({ enabled: false, buyColor: '#000000', sellColor: 'red', costEnabled: 'no', extra: 1 });
    assert.deepEqual(plain(s), { ...L.DEFAULTS, enabled: false, buyColor: '#000000' });
    assert.deepEqual(plain(L.normaliseSettings(null)), plain(L.DEFAULTS));
  });
});

describe('taking a line', () => {
  test('the nearest line within 8 pixels is taken; none further away', () => {
    const lines = [{ id: 'a', y: 100 }, { id: 'b', y: 109 }, { id: 'c', y: NaN }];
    assert.equal(L.pickLine(lines, 104).id, 'a');
    assert.equal(L.pickLine(lines, 105).id, 'b');
    assert.equal(L.pickLine(lines, 117).id, 'b');
    assert.equal(L.pickLine(lines, 118), null);
  });

  test('the line moves only once the pointer has left the dead zone', () => {
    assert.deepEqual([2, 4, 5, -5].map((dy) => L.pastDeadZone(200, 200 + dy)), [false, false, true, true]);
  });
});

describe('releasing a dragged line', () => {
  const pendingDrag = (kind, order = buyLimit) => ({ kind, source: 'pending', origin: order[kind === 'pending' ? 'price' : kind], order });
  const positionDrag = (kind, order = buyPos) => ({ kind, source: 'position', origin: order[kind], order });

  test('a BUY LIMIT dragged from 1.1000 to 1.0950 sends price 1.0950 with its stops moved alike, in one request', () => {
    const d = L.release(pendingDrag('pending'), 1.095, EURUSD, QUOTE);
    assert.equal(d.action, 'modify');
    assert.deepEqual(plain(d.request), {
      ticket: 7, symbol: 'EURUSD', volume: 0.1, side: 'BUY', orderType: 'BUY_LIMIT', price: 1.095, sl: 1.085, tp: 1.105,
      magic: 5, comment: 'ZOLT_DRAG_PENDING',
    });
    assert.equal(d.successText, '#7 挂单价已改为 1.09500，止损止盈已同步');
    const bare = L.release(pendingDrag('pending', { ...buyLimit, sl: 0, tp: 0 }), 1.095, EURUSD, QUOTE);
    assert.deepEqual([bare.request.sl, bare.request.tp, bare.successText], [0, 0, '#7 挂单价已改为 1.09500']);
  });

  test('a position stop moves alone: the open price and the other stop are sent as they stand', () => {
    const d = L.release(positionDrag('sl'), 1.0981234, EURUSD, QUOTE);
    assert.deepEqual(plain(d.request), {
      ticket: 11, symbol: 'EURUSD', volume: 0.2, side: 'BUY', orderType: '', price: 1.1, sl: 1.09812, tp: 1.11, magic: 0, comment: 'ZOLT_DRAG_SLTP',
    });
    assert.equal(d.successText, '#11 止损已改为 1.09812');
    assert.equal(L.release(pendingDrag('tp'), 1.112, EURUSD, QUOTE).successText, '#7 止盈已改为 1.11200');
  });

  test('a move of no more than half a point snaps back and sends nothing', () => {
    for (const to of [1.1, 1.1000049, 1.0999951]) assert.equal(L.release(pendingDrag('pending'), to, EURUSD, QUOTE).action, 'snap', String(to));
    assert.equal(L.release(pendingDrag('pending'), 1.09999, EURUSD, QUOTE).action, 'modify', 'one whole point is a move');
  });

  test('without the broker\'s figures for the symbol nothing is sent', () => {
    for (const terms of [null, { digits: 5, point: 0 }, { digits: NaN, point: 0.00001 }]) {
      assert.deepEqual(plain(L.release(pendingDrag('pending'), 1.095, terms, QUOTE)), { action: 'refuse', text: '挂单价未能修改：缺少该品种的价格规格' });
    }
  });

  // The quote is bid 1.10200 / ask 1.10210.
  const checks = [
    ['buy position stop below the bid', positionDrag('sl'), 1.10199, true],
    ['buy position stop at the bid', positionDrag('sl'), 1.102, '止损未能修改：多单止损须低于当前买价（Bid）'],
    ['buy position target above the bid', positionDrag('tp'), 1.10201, true],
    ['buy position target below the bid', positionDrag('tp'), 1.1015, '止盈未能修改：多单止盈须高于当前买价（Bid）'],
    ['sell position stop above the ask', positionDrag('sl', sellPos), 1.10211, true],
    ['sell position stop under the ask', positionDrag('sl', sellPos), 1.1021, '止损未能修改：空单止损须高于当前卖价（Ask）'],
    ['sell position target above the ask', positionDrag('tp', sellPos), 1.103, '止盈未能修改：空单止盈须低于当前卖价（Ask）'],
    ['buy limit below the ask', pendingDrag('pending'), 1.10209, true],
    ['buy limit at the ask', pendingDrag('pending'), 1.1021, '挂单价未能修改：BuyLimit 挂单价须低于当前卖价（Ask）'],
    ['sell limit below the bid', pendingDrag('pending', { ...buyLimit, type: 'SELL LIMIT', price: 1.105 }), 1.1019, '挂单价未能修改：SellLimit 挂单价须高于当前买价（Bid）'],
    ['sell limit above the bid', pendingDrag('pending', { ...buyLimit, type: 'SELL LIMIT', price: 1.105 }), 1.10201, true],
    ['buy stop under the ask', pendingDrag('pending', { ...buyLimit, type: 'BUY STOP', price: 1.105 }), 1.1021, '挂单价未能修改：BuyStop 挂单价须高于当前卖价（Ask）'],
    ['buy stop above the ask', pendingDrag('pending', { ...buyLimit, type: 'BUY STOP', price: 1.105 }), 1.10211, true],
    ['sell stop above the bid', pendingDrag('pending', { ...buyLimit, type: 'SELL STOP', price: 1.095 }), 1.102, '挂单价未能修改：SellStop 挂单价须低于当前买价（Bid）'],
    ['buy stop limit trigger under the ask', pendingDrag('pending', { ...buyLimit, type: 'BUY STOP LIMIT', price: 1.105 }), 1.1, '挂单价未能修改：BuyStopLimit 挂单价须高于当前卖价（Ask）'],
    ['a buy order\'s stop above its price', pendingDrag('sl'), 1.1001, '止损未能修改：止损须低于挂单价'],
    ['a buy order\'s target below its price', pendingDrag('tp'), 1.0999, '止盈未能修改：止盈须高于挂单价'],
    ['a sell order\'s stop below its price', pendingDrag('sl', { ...buyLimit, type: 'SELL LIMIT', price: 1.105, sl: 1.11, tp: 1.1 }), 1.104, '止损未能修改：止损须高于挂单价'],
  ];
  for (const [name, drag, to, want] of checks) {
    test(`pre-check: ${name}`, () => {
      const d = L.release(drag, to, EURUSD, QUOTE);
      if (want === true) assert.equal(d.action, 'modify');
      else assert.deepEqual(plain(d), { action: 'refuse', text: want });
    });
  }

  test('without a live quote a level measured from the quote is not sent; one measured from the order price is', () => {
    assert.deepEqual(plain(L.release(positionDrag('sl'), 1.09, EURUSD, { bid: 0, ask: 0 })), { action: 'refuse', text: '止损未能修改：暂无实时报价，无法核对价位' });
    assert.equal(L.release(pendingDrag('pending'), 1.09, EURUSD, { bid: 1.1, ask: 0 }).action, 'refuse');
    assert.equal(L.release(pendingDrag('sl'), 1.089, EURUSD, {}).action, 'modify');
  });

  test('carried stops are rounded; a stop that would reach 0 keeps its value; no stop stays none', () => {
    assert.deepEqual(plain(L.shiftedStops({ price: 1.1, sl: 1.09, tp: 0 }, 1.0950000001, 5)), { sl: 1.085, tp: 0 });
    assert.deepEqual(plain(L.shiftedStops({ price: 50, sl: 10, tp: 60 }, 30, 2)), { sl: 10, tp: 40 });
  });

  test('the broker\'s answer: ok, a refusal with its text, or the plain failure text', () => {
    assert.deepEqual(plain(L.modifyOutcome({ ok: true }, '止损')), { ok: true });
    assert.deepEqual(plain(L.modifyOutcome({ ok: false, error: '止损 1.2 无效' }, '止损')), { ok: false, text: '止损未能修改：止损 1.2 无效' });
    assert.deepEqual(plain(L.modifyOutcome({ ok: false }, '挂单价')), { ok: false, text: '挂单价未能修改：修改失败' });
    assert.deepEqual(plain(L.modifyOutcome(null, '止盈')), { ok: false, text: '止盈未能修改：修改失败' });
    assert.equal(L.TEXT.failed('止损', ''), '止损未能修改：经纪商拒绝');
  });
});

describe('label texts', () => {
  test('type labels by prefix, and the codes sent to the bridge', () => {
    const cases = [
      ['BUY LIMIT', 'BuyLimit', 'BUY_LIMIT'], ['sell_stop', 'SellStop', 'SELL_STOP'], ['BUY STOP LIMIT', 'BuyStopLimit', 'BUY_STOP_LIMIT'],
      ['SELL-LIMIT', 'SELL-LIMIT', 'SELL_LIMIT'], ['PENDING', 'PENDING', 'PENDING'], ['', 'Pending', ''],
    ];
    for (const [type, label, code] of cases) assert.deepEqual([L.typeLabel(type), L.orderTypeCode(type)], [label, code], type);
  });

  test('expiry: MM-DD HH:mm of a date and time, the first 12 characters of anything else, nothing without one', () => {
    const cases = [
      ['2026-12-18 23:59:00', '至 12-18 23:59'], ['2026.01.05 07:30', '至 01-05 07:30'], ['GTC until cancelled', '至 GTC until ca'],
      ['', ''], ['0', ''], ['1970.01.01 00:00:00', ''],
    ];
    for (const [text, want] of cases) assert.equal(L.expiryText(text), want, text);
  });

  test('boxes: ticket_lots with the signed profit, stops with their price, pending type and lots, cost tags', () => {
    const rows = { positions: [buyPos, sellPos], pending: [{ ...buyLimit, expiration: '2026-12-18 23:59:00' }] };
    const boxes = L.labelBoxes(rows, {}, (p) => Math.round((1.2 - p) * 10000), 5);
    const texts = plain(boxes).map((b) => [b.group, ...b.lines.map((l) => l.text)]);
    assert.deepEqual(texts, [
      ['left', '11_0.20', '+12.50'], ['left', '11_0.20_SL:1.09500'], ['left', '11_0.20_TP:1.11000'],
      ['left', '12_0.20', '-3.00'], ['left', '12_0.20_SL:1.11000'], ['left', '12_0.20_TP:1.09000'],
      ['right', 'BuyLimit 0.10', '1.10000', '至 12-18 23:59'], ['right', 'BuyLimit SL', '1.09000'], ['right', 'BuyLimit TP', '1.11000'],
      ['cost', '多成本'], ['cost', '空成本'],
    ]);
    assert.deepEqual([boxes[0].lines[1].color, boxes[3].lines[1].color], ['#26a69a', '#ef5350']);
    assert.equal(boxes[9].price, '1.10000');
    assert.equal(boxes.filter((b) => b.group === 'left').length, 6);
    assert.equal(L.labelBoxes(rows, { showLabel: false, pendShowLabel: false, costEnabled: false }, () => 10, 5).length, 0);
    assert.equal(L.labelBoxes(rows, {}, () => null, 5).length, 0, 'nothing off the chart');
  });

  test('the cost tag\'s price without the symbol\'s digits: 2 decimals from 100 up, 5 below', () => {
    assert.deepEqual([L.costPriceText(2650.123, undefined), L.costPriceText(1.1, null), L.costPriceText(1.1, 3)], ['2650.12', '1.10000', '1.100']);
  });
});

describe('label layout', () => {
  const tops = (list) => plain(list).map((b) => [b.id, b.top]);
  test('boxes sorted top to bottom, each starting at least 2 px below the one above', () => {
    const out = L.stack([{ id: 'c', y: 300, h: 20 }, { id: 'a', y: 100, h: 32 }, { id: 'b', y: 110, h: 20 }], { height: 500 });
    assert.deepEqual(tops(out), [['a', 84], ['b', 118], ['c', 290]]);
  });

  test('pending boxes closer than 34 px are pushed apart downwards', () => {
    const out = L.stack([{ id: 'a', y: 100, h: 20 }, { id: 'b', y: 105, h: 20 }, { id: 'c', y: 200, h: 20 }], { height: 500, pitch: 34 });
    assert.deepEqual(tops(out), [['a', 90], ['b', 124], ['c', 190]]);
  });

  test('a stack pushed past the bottom is pulled back inside the canvas', () => {
    const out = L.stack([{ id: 'a', y: 480, h: 20 }, { id: 'b', y: 490, h: 20 }], { height: 500 });
    assert.deepEqual(tops(out), [['a', 458], ['b', 480]]);
    assert.equal(L.stack([{ id: 'a', y: -30, h: 20 }], { height: 500 })[0].top, 0);
  });
});
