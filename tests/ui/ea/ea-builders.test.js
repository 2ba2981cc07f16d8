// The two position-building experts (AibsBsrz, DornMartin) driven through scripted price paths
// against a fake strategy interface that answers every call with a promise, as a worker's does.
'use strict';
const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { UI_ROOT, loadWindow, runInto } = require('../support/load-scripts');
const { createFakeClock } = require('../support/fake-clock');
const { createBridgeDouble } = require('./bridge-double');
const { createWorkerClass } = require('./fake-worker');

const EXPERTS = path.join(UI_ROOT, 'strategies', 'experts');
const DAY = 86400;
const TODAY = 20000; // whole days since the epoch
const NOON = TODAY * DAY + 12 * 3600;

// Runs an expert's script in a fresh worker-like global and returns its strategy object.
function loadExpert(dir) {
  const context = vm.createContext({ console });
  context.self = context;
  const file = path.join(EXPERTS, dir, 'strategy.js');
  vm.runInContext(fs.readFileSync(file, 'utf8'), context, { filename: file });
  const ea = context.__ZOLT_EA__;
  // Plain copies of the script's own objects, comparable with this realm's.
  ea.virtuals = () => JSON.parse(JSON.stringify(ea._test.virtualOrders()));
  return ea;
}

const plain = (value) => JSON.parse(JSON.stringify(value));

function manifestOf(dir) {
  return JSON.parse(fs.readFileSync(path.join(EXPERTS, dir, 'manifest.json'), 'utf8'));
}

function defaults(dir, overrides = {}) {
  const inputs = {};
  for (const def of manifestOf(dir).inputs) inputs[def.name] = def.default;
  return Object.assign(inputs, overrides);
}

// A promise the test settles by hand, to hold a call open.
function gate() {
  let open;
  const promise = new Promise((resolve) => { open = resolve; });
  return { promise, open };
}

// The fake interface. Positions of XAUUSD (contract 100) carry a profit from the quote unless a
// position sets `fixedProfit`.
function fakeWorld({ dir, magic, inputs, bid = 2100, ask = 2100.2, now = NOON, rates = {} }) {
  const w = {
    book: [], quote: { bid, ask }, now, rates, dayProfit: 0,
    orders: [], closes: [], draws: [], timer: [], logs: [],
    failPositions: 0, positionReads: 0, onPositionsRead: null, holdPositions: null,
    orderGate: null, orderResult: null, nextTicket: 1001,
  };
  const profitOf = (p) => (p.fixedProfit != null ? p.fixedProfit
    : Math.round((p.type === 'buy' ? w.quote.bid - p.openPrice : p.openPrice - w.quote.ask) * p.volume * 100 * 100) / 100);
  const log = (level) => (msg) => { w.logs.push({ level, msg: String(msg) }); };
  w.addPosition = (p) => {
    const row = { ticket: w.nextTicket++, symbol: 'XAUUSD', magic, sl: null, tp: null, swap: 0, commission: 0, openTime: w.now - 3600, ...p };
    w.book.push(row);
    return row;
  };
  async function order(type, opts) {
    w.orders.push({ type, ...plain(opts) });
    if (w.orderGate) await w.orderGate;
    const res = w.orderResult ? w.orderResult(opts) : { ok: true };
    if (res.ok) res.ticket = w.addPosition({ type, volume: opts.lots, openPrice: opts.price, openTime: w.now }).ticket;
    return res;
  }
  w.api = {
    ctx: { symbol: 'XAUUSD', timeframe: 'M5', magic, accountId: '5001001' },
    inputs: inputs || defaults(dir),
    constants: { INIT_SUCCEEDED: 0, INIT_FAILED: 1 },
    Log: { print: log('print'), debug: log('debug'), info: log('info'), warn: log('warn'), error: log('error') },
    indicators: {
      async copyRates(symbol, tf, count) {
        const bars = w.rates[tf];
        if (!bars || !bars.length) throw new Error(`无法获取 ${symbol} ${tf} K 线`);
        return bars.slice(-count);
      },
      async symbolInfoDouble(symbol, prop) { return prop === 'BID' ? w.quote.bid : w.quote.ask; },
    },
    trade: {
      async getPositions() {
        w.positionReads++;
        if (w.holdPositions) await w.holdPositions;
        if (w.failPositions > 0) { w.failPositions--; throw new Error('持仓查询失败'); }
        if (w.onPositionsRead) w.onPositionsRead(w.positionReads);
        return w.book.map((p) => ({ ...p, profit: profitOf(p) }));
      },
      buy: (opts) => order('buy', opts),
      sell: (opts) => order('sell', opts),
      async closePositions(opts) {
        w.closes.push(plain(opts));
        const side = String(opts.side || 'ALL').toUpperCase();
        let targets = w.book.filter((p) => side === 'ALL' || (side === 'BUY') === (p.type === 'buy'));
        if (opts.count > 0) targets = targets.slice(0, opts.count);
        const details = targets.map((p) => ({ ticket: p.ticket, symbol: p.symbol, side: p.type, volume: p.volume,
          price: p.type === 'buy' ? w.quote.bid : w.quote.ask, profit: profitOf(p), hedge: false, closeByTicket: 0 }));
        w.book = w.book.filter((p) => !targets.includes(p));
        for (const d of details) w.dayProfit += d.profit;
        return { closed: details.length, details };
      },
      async getSpread() { return Math.round((w.quote.ask - w.quote.bid) / 0.01); },
      async getDayClosedProfit() { return w.dayProfit; },
      async positionsTotal() { return w.book.length; },
    },
    chart: {
      async setDrawing(layer) { w.draws.push({ op: 'set', layer: plain(layer) }); return true; },
      async clear() { w.draws.push({ op: 'clear' }); return true; },
    },
    scheduler: {
      async setTimerSeconds(sec) { w.timer.push(['set', sec]); },
      async killTimer() { w.timer.push(['kill']); },
    },
    time: {
      async timeCurrent() { return w.now; },
      async timeLocal() { return w.now; },
      async timeGMT() { return w.now; },
      async timeLimitOn(enabled) { return !enabled; },
    },
  };
  w.setQuote = (b, a) => { w.quote = { bid: b, ask: a }; };
  w.printed = (text) => w.logs.filter((l) => l.msg.includes(text));
  return w;
}

// ---------------------------------------------------------------- AibsBsrz

// Yesterday H 2100, L 2000, C 2050: pp 2050, r1 2100, s1 2000, r2 2150, s2 1950, r3 2200, s3 1900.
const D1 = [
  { time: (TODAY - 2) * DAY, open: 1990, high: 2010, low: 1980, close: 2000 },
  { time: (TODAY - 1) * DAY, open: 2010, high: 2100, low: 2000, close: 2050 },
  { time: TODAY * DAY, open: 2050, high: 2400, low: 1700, close: 2100 }, // today's bar never counts
];
// A neutral newest M5 bar; the candle filter only bites from the fourth deal on.
const M5 = [{ time: NOON - 300, open: 2100, high: 2101, low: 2099, close: 2100 }];

async function startAibs(overrides = {}, opts = {}) {
  const ea = loadExpert('AibsBsrz');
  const w = fakeWorld({ dir: 'AibsBsrz', magic: 666, inputs: defaults('AibsBsrz', overrides), rates: { D1, M5 }, ...opts });
  assert.equal(await ea.OnInit(w.api), 0);
  return { ea, w };
}

describe('AibsBsrz zones', () => {
  test('pivots come from the previous D1 bar and are drawn as two zones and seven lines', async () => {
    const { w } = await startAibs();
    assert.deepEqual(w.timer, [['set', 1]]);
    assert.equal(w.printed('AI多空区间战法 ZEA 已启动').length, 1);
    assert.equal(w.draws.length, 1);
    const { zones, hlines } = w.draws[0].layer;
    assert.deepEqual(zones.map((z) => [z.bottom, z.top, z.fill]), [
      [2050, 2150, 'rgba(34,139,34,0.35)'],
      [1950, 2050, 'rgba(220,20,60,0.35)'],
    ]);
    assert.deepEqual(hlines[0], { price: 2050, color: 'rgba(255,215,0,0.9)', dashed: false, width: 2, fullWidth: true });
    assert.deepEqual(hlines.slice(1).map((l) => [l.price, l.dashed]).sort((a, b) => a[0] - b[0]),
      [[1900, true], [1950, true], [2000, true], [2100, true], [2150, true], [2200, true]]);
  });

  test('without D1 bars the previous day of H4 bars is used; without any bars the failure is printed', async () => {
    const h4 = [];
    for (let h = 0; h < 24; h += 4) h4.push({ time: (TODAY - 1) * DAY + h * 3600, open: 2010, high: h === 8 ? 2100 : 2050, low: 2000, close: 2050 });
    h4.push({ time: TODAY * DAY, open: 2050, high: 2500, low: 1500, close: 2100 });
    const { w } = await startAibs({}, { rates: { H4: h4, M5 } });
    assert.deepEqual(w.draws[0].layer.zones[0], { top: 2050 + 100, bottom: 2050, fill: 'rgba(34,139,34,0.35)', fullWidth: true });

    const bare = await startAibs({}, { rates: { M5 } });
    assert.equal(bare.w.draws.length, 0);
    assert.equal(bare.w.printed('BSRZ 枢轴计算失败，请确认已登录且 K 线可用').length, 1);
    // No zones while zone trading is on: no entries at all.
    await bare.ea.OnTime(bare.w.api);
    assert.deepEqual(bare.ea.virtuals(), { buy: null, sell: null });
  });
});

describe('AibsBsrz virtual entries and zone exits', () => {
  test('a virtual buy is placed at ask + StopStep, follows the ask down, fires once on touch, and leaving the zone closes every buy', async () => {
    const { ea, w } = await startAibs();
    await ea.OnTime(w.api);
    assert.deepEqual(ea.virtuals(), { buy: { price: 2101.4, lot: 0.01 }, sell: null });

    w.setQuote(2097, 2097.2);
    await ea.OnTime(w.api);
    assert.equal(ea.virtuals().buy.price, 2098.4);
    w.setQuote(2098, 2098.2); // rising back does not move it up
    await ea.OnTime(w.api);
    assert.equal(ea.virtuals().buy.price, 2098.4);

    // Touch: the virtual order is gone before the order's answer comes; an overlapping call adds nothing.
    const hold = gate();
    w.orderGate = hold.promise;
    w.setQuote(2098.3, 2098.5);
    const firing = ea.OnTime(w.api);
    while (w.orders.length === 0) await new Promise((r) => setImmediate(r));
    assert.equal(ea.virtuals().buy, null);
    await ea.OnTime(w.api);
    hold.open();
    await firing;
    w.orderGate = null;
    assert.equal(w.orders.length, 1);
    assert.deepEqual(w.orders[0], { type: 'buy', symbol: 'XAUUSD', lots: 0.01, price: 2098.5, slPoints: 0, tpPoints: 0, comment: 'AI' });
    assert.equal(w.book.length, 1);

    // The filled buy 360 points down and AddSec old: a virtual add-on; then the bid drops below pp.
    w.now += 121;
    w.setQuote(2094.9, 2095.1);
    await ea.OnTime(w.api);
    assert.deepEqual(ea.virtuals().buy, { price: 2096.3, lot: 0.01 });
    w.addPosition({ type: 'buy', volume: 0.02, openPrice: 2110 });
    w.setQuote(2049, 2049.2);
    await ea.OnTime(w.api);
    assert.deepEqual(w.closes, [{ symbol: 'XAUUSD', side: 'BUY' }]);
    assert.equal(w.book.length, 0);
    assert.equal(ea.virtuals().buy, null);
    assert.equal(w.printed('[平仓] 多单出区 平2笔').length, 1);
    assert.equal(w.orders.length, 1);
  });

  test('the day target drops the virtual orders and closes all positions', async () => {
    const { ea, w } = await startAibs();
    await ea.OnTime(w.api);
    assert.ok(ea.virtuals().buy);
    w.addPosition({ type: 'buy', volume: 0.01, openPrice: 2090 }); // +10 at bid 2100
    w.dayProfit = 295;
    await ea.OnTime(w.api);
    assert.deepEqual(w.closes, [{ symbol: 'XAUUSD', side: 'ALL' }]);
    assert.deepEqual(ea.virtuals(), { buy: null, sell: null });
    assert.equal(w.printed('[平仓] 达到日目标 全平1笔 浮盈=10').length, 1);
    await ea.OnTime(w.api); // still at target: nothing new is placed
    assert.deepEqual(ea.virtuals(), { buy: null, sell: null });
    assert.equal(w.orders.length, 0);
  });

  test('market mode adds a buy of the averaging lot once the last buy is AddPip in loss and AddSec old', async () => {
    const { ea, w } = await startAibs({ GetOpenMode: 1 });
    // Listed oldest first, as the bridge lists them; the newest one sets the spacing.
    w.addPosition({ type: 'buy', volume: 0.02, openPrice: 2140, openTime: NOON - 1200 });
    w.addPosition({ type: 'buy', volume: 0.01, openPrice: 2120, openTime: NOON - 600 });
    // Last open 2120, bid 2100: 2000 points in loss. Average 2133.33: gap (2133.33 − 2122.5) × 100 = 1083.
    await ea.OnTime(w.api);
    assert.equal(w.orders.length, 1);
    assert.equal(w.orders[0].type, 'buy');
    assert.equal(w.orders[0].lots, 0.13); // 0.03 × 1083 / 250
    w.book = [];
    w.addPosition({ type: 'buy', volume: 0.01, openPrice: 2140, openTime: NOON - 1200 });
    w.addPosition({ type: 'buy', volume: 0.01, openPrice: 2103, openTime: NOON - 600 }); // the newest: only 300 points down
    await ea.OnTime(w.api);
    assert.equal(w.orders.length, 1);
    w.book[1].openTime = NOON - 60; // 300 points would do, but the newest is not AddSec old
    w.book[1].openPrice = 2110;
    await ea.OnTime(w.api);
    assert.equal(w.orders.length, 1);
  });
});

describe('AibsBsrz basket exits', () => {
  // Entries are kept out by the spread limit and zone trading is off, so only the exits act.
  const quiet = { LimitSpr: 1, BsrzTradeSw: 0, DayTargetSw: 0, DynCloseSw: 0, MoveSw: 0 };
  const cases = [
    // [what, inputs, positions per pass (type, volume, profit), closes expected]
    ['small profit closes a side above SLot', { MiniSw: 1 }, [[['buy', 0.7, 6]]], [{ side: 'BUY' }]],
    ['small profit needs lots above SLot', { MiniSw: 1 }, [[['buy', 0.5, 6]]], []],
    ['fixed stop closes a side at the loss', { FixSlSw: 1 }, [[['sell', 0.1, -200]]], [{ side: 'SELL' }]],
    ['fixed stop closes a side whose result reaches FixSlPnl as a profit', { FixSlSw: 1 }, [[['sell', 0.1, 250]]], [{ side: 'SELL' }]],
    ['fixed stop leaves a side short of FixSlPnl either way', { FixSlSw: 1 }, [[['sell', 0.1, 199]], [['buy', 0.1, -199]]], []],
    ['growth close: level from the first positive result, then + DynProfit',
      { DynCloseSw: 1 }, [[['buy', 0.1, 20]], [['buy', 0.1, 110]], [['buy', 0.1, 120]]], [{ side: 'ALL' }]],
    ['layered trailing closes the first CloseGroup after the pullback',
      { MoveSw: 1, MoveStartDeal: 2, CloseGroup: 1 },
      [[['buy', 0.01, 1.6], ['buy', 0.01, 0]], [['buy', 0.01, 2.1], ['buy', 0.01, 0]], [['buy', 0.01, 1.7], ['buy', 0.01, 0]]],
      [{ side: 'BUY', count: 1 }]],
  ];
  for (const [what, inputs, passes, closes] of cases) {
    test(what, async () => {
      const { ea, w } = await startAibs({ ...quiet, ...inputs });
      for (const rows of passes) {
        w.book = [];
        for (const [type, volume, fixedProfit] of rows) w.addPosition({ type, volume, openPrice: 2100, fixedProfit });
        await ea.OnTime(w.api);
      }
      assert.deepEqual(w.closes, closes.map((c) => ({ symbol: 'XAUUSD', ...c })));
      assert.equal(w.orders.length, 0);
    });
  }
});

describe('AibsBsrz helpers', () => {
  test('add-on level counts blocks of Repeat, Repeat − 1, … down to 1 deals', () => {
    const { addLevel } = loadExpert('AibsBsrz')._test;
    for (const [deals, repeat, level] of [[0, 2, 0], [1, 2, 0], [2, 2, 1], [3, 2, 2], [5, 2, 4], [2, 3, 0], [3, 3, 1], [5, 3, 2], [6, 3, 3], [3, 0, 3]]) {
      assert.equal(addLevel(deals, repeat), level, `deals ${deals} repeat ${repeat}`);
    }
  });

  test('add-on lot by mode, never below Lot nor above MaxLot', () => {
    const { addOnLot } = loadExpert('AibsBsrz')._test;
    const base = { Lot: 0.01, AddLot: 0.01, Bsbs: 3, Repeat: 2, AvPipS: 250, MaxLot: 1.2 };
    const buys = (count, lots, avgOpen, lastOpen) => ({ type: 'buy', count, lots, avgOpen, last: { open: lastOpen } });
    const sells = (count, lots, avgOpen, lastOpen) => ({ type: 'sell', count, lots, avgOpen, last: { open: lastOpen } });
    for (const [mode, f, lot] of [
      [1, buys(3, 0.03, 2000, 1990), 0.03], // incremental, level 2
      [2, buys(2, 0.02, 2000, 1990), 0.03], // multiplier, level 1
      [2, buys(5, 0.5, 2000, 1990), 0.81], // level 4
      [2, buys(6, 0.5, 2000, 1990), 1.2], // 2.43 capped
      [3, buys(3, 0.03, 2000, 1990), 0.09], // (2000 − 1992.5) × 100 = 750 points: 0.03 × 3
      [3, sells(3, 0.03, 2000, 2010), 0.09], // mirrored
      [3, buys(3, 0.03, 2000, 1999), 0.01], // gap negative: Lot
      [3, buys(3, 1, 2000, 1990), 1.2], // capped
    ]) {
      assert.equal(addOnLot({ ...base, GetAddMode: mode }, f, 100), lot, `mode ${mode} ${JSON.stringify(f)}`);
    }
    assert.equal(addOnLot({ ...base, GetAddMode: 3, AvPipS: 0 }, buys(3, 0.03, 2000, 1990), 100), 0.01);
  });

  test('candle filter: free for the first OpenSigKStart − 1 deals, then a counter bar of the weighted size', () => {
    const { candleMet, candleNeed } = loadExpert('AibsBsrz')._test;
    const inp = { OpenSwS: 1, OpenSigKPipS: 200, OpenSigKWeightN: 0.15, OpenSigKStart: 4 };
    assert.equal(candleNeed(inp, 5), 350);
    const bear = (pts) => ({ open: 2000, close: 2000 - pts / 100 });
    for (const [type, deals, bar, met] of [
      ['buy', 2, null, true], ['buy', 3, null, false],
      ['buy', 3, bear(290), true], ['buy', 3, bear(280), false], // need 200 + floor(90) = 290
      ['sell', 3, bear(-290), true], ['sell', 3, bear(290), false],
    ]) assert.equal(candleMet(inp, type, deals, bar, 100), met, `${type} ${deals} ${JSON.stringify(bar)}`);
    assert.equal(candleMet({ ...inp, OpenSwS: 0 }, 'buy', 9, null, 100), true);
  });

  test('layered trailing arms at a start layer, follows the peak and closes on the layer\'s pullback while positive', () => {
    const { trailStep, parseLayers } = loadExpert('AibsBsrz')._test;
    const starts = parseLayers('150/200/250'), keeps = parseLayers('30/40/50');
    let s = { armed: false, peak: 0 };
    const steps = [];
    for (const w of [100, 160, 210, 175, 171, 170]) {
      const r = trailStep(s, w, w, starts, keeps);
      s = r.state;
      steps.push([w, s.armed, s.peak, r.close]);
    }
    assert.deepEqual(steps, [
      [100, false, 0, false], [160, true, 160, false], [210, true, 210, false],
      [175, true, 210, false], [171, true, 210, false], [170, false, 0, true], // layer 200: keep 40
    ]);
    // A pullback below zero never closes.
    assert.equal(trailStep({ armed: true, peak: 160 }, -5, -1, starts, keeps).close, false);
    assert.equal(trailStep({ armed: false, peak: 0 }, 160, -1, starts, keeps).state.armed, false);
  });

  test('points per price unit by name', () => {
    const { pointsPerUnit } = loadExpert('AibsBsrz')._test;
    assert.deepEqual(['XAUUSD', 'xagusd', 'USDJPY', 'EURUSD'].map(pointsPerUnit), [100, 100, 1000, 10000]);
  });
});

// ---------------------------------------------------------------- DornMartin

async function startDorn(overrides = {}, opts = {}) {
  const ea = loadExpert('DornMartin');
  const w = fakeWorld({ dir: 'DornMartin', magic: 8888, inputs: defaults('DornMartin', overrides), bid: 2000, ask: 2000.2, ...opts });
  assert.equal(await ea.OnInit(w.api), 0);
  return { ea, w };
}

describe('DornMartin virtual orders', () => {
  test('first virtual orders at FirstStep from the market, drawn as dashed lines, a touch fires one plain market order', async () => {
    const { ea, w } = await startDorn();
    assert.equal(w.printed('DORN Martin 已启动（仅合计盈利整体平仓，无逆势/止损/单边平仓）').length, 1);
    await ea.OnTime(w.api);
    assert.deepEqual(ea.virtuals(), { buy: { price: 2000.7, lot: 0.01 }, sell: { price: 1999.5, lot: 0.01 } });
    assert.equal(w.printed('虚挂新建[多] 2000.70 手数=0.01').length, 1);
    assert.deepEqual(w.draws.at(-1).layer.hlines, [
      { price: 2000.7, color: 'rgba(30,144,255,0.85)', dashed: true, width: 1, fullWidth: true },
      { price: 1999.5, color: 'rgba(255,99,71,0.85)', dashed: true, width: 1, fullWidth: true },
    ]);
    const drawsBefore = w.draws.length;
    await ea.OnTime(w.api); // nothing changed: no redraw
    assert.equal(w.draws.length, drawsBefore);

    const hold = gate();
    w.orderGate = hold.promise;
    w.setQuote(2000.5, 2000.7);
    const firing = ea.OnTime(w.api);
    while (w.orders.length === 0) await new Promise((r) => setImmediate(r));
    assert.equal(ea.virtuals().buy, null);
    await ea.OnTime(w.api);
    hold.open();
    await firing;
    w.orderGate = null;
    assert.deepEqual(w.orders, [{ type: 'buy', symbol: 'XAUUSD', lots: 0.01, price: 2000.7, comment: 'Qiro' }]);
    assert.equal(w.printed('虚挂触价[多] 2000.70 手数=0.01').length, 1);
    // The side fired in this pass: no new buy was placed right away.
    assert.equal(ea.virtuals().buy, null);
  });

  test('a failed positions query skips the pass; a refused order is logged, not retried', async () => {
    const { ea, w } = await startDorn();
    await ea.OnTime(w.api);
    w.setQuote(2000.6, 2000.8);
    w.failPositions = 1;
    await ea.OnTime(w.api);
    assert.equal(w.orders.length, 0);
    assert.ok(ea.virtuals().buy, 'the virtual buy survives a skipped pass');
    assert.equal(w.printed('持仓查询失败，本轮跳过').length, 1);

    w.orderResult = () => ({ ok: false, error: '上一笔订单尚未完成，已拒绝重复下单' });
    await ea.OnTime(w.api);
    assert.equal(w.orders.length, 1);
    assert.equal(w.logs.filter((l) => l.level === 'warn' && l.msg.includes('已拒绝重复下单')).length, 1);
  });

  test('"虚挂跳过" when the price is already crossed', async () => {
    const { ea, w } = await startDorn({ FirstStep: 0 });
    await ea.OnTime(w.api);
    assert.deepEqual(ea.virtuals(), { buy: null, sell: null });
    assert.equal(w.printed('虚挂跳过[多] 价格已穿越 2000.20').length, 1);
    assert.equal(w.printed('虚挂跳过[空] 价格已穿越 2000.00').length, 1);
    assert.equal(w.orders.length, 0);
  });

  test('Totals blocks new virtual orders once that many positions are open', async () => {
    for (const [open, placed] of [[50, false], [49, true]]) {
      const { ea, w } = await startDorn();
      for (let i = 0; i < open; i++) {
        if (i % 2) w.addPosition({ type: 'sell', volume: 0.01, openPrice: 1900, openTime: NOON - 7200 });
        else w.addPosition({ type: 'buy', volume: 0.01, openPrice: 2100, openTime: NOON - 7200 });
      }
      await ea.OnTime(w.api);
      const v = ea.virtuals();
      assert.equal(!!v.buy && !!v.sell, placed, `${open} positions`);
      assert.equal(w.orders.length, 0);
    }
  });

  test('trailing moves a virtual buy down once it lies StepTrallOrders above the new price', async () => {
    const { ea, w } = await startDorn();
    await ea.OnTime(w.api);
    w.setQuote(1999.3, 1999.5); // new price 2000.00: 2000.70 − 1.00 is not above it
    await ea.OnTime(w.api);
    assert.equal(ea.virtuals().buy.price, 2000.7);
    w.setQuote(1997.8, 1998); // new price 1998.50
    await ea.OnTime(w.api);
    assert.equal(ea.virtuals().buy.price, 1998.5);
    assert.equal(w.printed('虚挂追踪[多] 2000.70 → 1998.50').length, 1);
    assert.equal(w.draws.at(-1).layer.hlines[0].price, 1998.5);
  });
});

describe('DornMartin basket close', () => {
  test('a combined result at CloseAll closes everything with hedge pairing, drops the virtual orders and starts the cooldown', async () => {
    const { ea, w } = await startDorn({ NextTime: 60 });
    await ea.OnTime(w.api);
    w.addPosition({ type: 'buy', volume: 0.01, openPrice: 1990, fixedProfit: 10 });
    w.addPosition({ type: 'sell', volume: 0.02, openPrice: 1995, fixedProfit: -7 });
    await ea.OnTime(w.api);
    assert.deepEqual(w.closes, [{ symbol: 'XAUUSD', side: 'ALL', hedgeFirst: true }]);
    assert.equal(w.printed('触发整体平仓 合计=3.00 目标=2.5 多=1 空=1').length, 1);
    assert.equal(w.printed('平仓 #').length, 2);
    assert.deepEqual(ea.virtuals(), { buy: null, sell: null });
    assert.equal(w.draws.at(-1).op, 'clear');

    w.now += 30;
    await ea.OnTime(w.api);
    assert.deepEqual(ea.virtuals(), { buy: null, sell: null });
    w.now += 31;
    await ea.OnTime(w.api);
    assert.ok(ea.virtuals().buy);
  });

  test('the close is cancelled when the total has fallen below CloseAll − 0.25 on the second read', async () => {
    const { ea, w } = await startDorn();
    const p = w.addPosition({ type: 'buy', volume: 0.01, openPrice: 1990, fixedProfit: 2.6 });
    w.onPositionsRead = (n) => { if (n === 2) p.fixedProfit = 2.2; };
    await ea.OnTime(w.api);
    assert.equal(w.closes.length, 0);
    assert.equal(w.logs.filter((l) => l.level === 'warn' && l.msg.startsWith('整体平仓取消')).length, 1);
  });
});

describe('DornMartin helpers', () => {
  test('the K_Lot ladder, rounded to DigitsLot and capped at MaxLot', () => {
    const { ladderLot } = loadExpert('DornMartin')._test;
    const base = { Lot: 0.01, K_Lot: 1.38, PlusLot: 0, MaxLot: 5, DigitsLot: 2 };
    for (const [over, n, lot] of [
      [{}, 0, 0.01], [{}, 1, 0.01], [{}, 3, 0.03], [{}, 10, 0.25],
      [{ DigitsLot: 3 }, 3, 0.026], [{ PlusLot: 0.01 }, 2, 0.04], [{ Lot: 1 }, 10, 5],
    ]) assert.equal(ladderLot({ ...base, ...over }, n), lot, `${JSON.stringify(over)} n=${n}`);
  });

  test('the EA window: inclusive by day, over midnight otherwise, "24:00" the last second', () => {
    const { inWindow } = loadExpert('DornMartin')._test;
    const at = (h, m = 0) => h * 3600 + m * 60;
    for (const [a, b, t, inside] of [
      ['00:00', '24:00', 86399, true], ['00:00', '24:00', 0, true],
      ['09:00', '17:00', at(17), true], ['09:00', '17:00', at(17, 1), false], ['09:00', '17:00', at(8, 59), false],
      ['22:00', '02:00', at(23, 30), true], ['22:00', '02:00', at(1), true], ['22:00', '02:00', at(12), false],
      ['later', '17:00', at(3), true],
    ]) assert.equal(inWindow(a, b, t), inside, `${a}-${b} @${t}`);
  });

  test('point size and price digits by name', () => {
    const { pointSize, priceDigits } = loadExpert('DornMartin')._test;
    assert.deepEqual(['XAUUSD', 'USDJPY', 'BTCUSD', 'EURUSD'].map((s) => priceDigits(pointSize(s))), [2, 3, 2, 5]);
  });
});

// The page's real guarded trade over the bridge double, for the money path end to end.
function guardedTrade(magic) {
  const clock = createFakeClock(Date.UTC(2026, 2, 5, 10, 0, 0));
  const items = {};
  let win = null;
  const double = createBridgeDouble({
    clock, accountId: 'MT5:ZoltSim-Demo:5001001',
    onSymbolSpec: (symbol, row) => win.ZOLT.priceSpec.setBrokerSpec(symbol, row),
  });
  win = loadWindow(['js/bridge/fields.js', 'js/bridge/wall-clock.js', 'js/bridge/price-terms.js'], {
    Date: clock.Date, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    localStorage: { getItem: (k) => (k in items ? items[k] : null), setItem: (k, v) => { items[k] = String(v); }, removeItem: (k) => { delete items[k]; } },
    CustomEvent: class { constructor(type, init) { this.type = type; this.detail = init && init.detail; } },
    dispatchEvent: () => true,
  });
  const Z = win.ZOLT;
  Z.define('mt', [], () => double.mt);
  Z.define('chart', [], () => ({ getSymbol: () => '', getBid: () => 0, getAsk: () => 0 }));
  Z.define('history', [], () => ({ noteClosed: () => true }));
  Z.define('positions', [], () => ({ getAll: () => double.book.map((p) => ({ ...p })), syncFromMt: async () => true }));
  runInto(win, ['js/trading/open-guard.js', 'js/trading/order-hold.js', 'js/trading/platform-time.js', 'js/ea/trade-api.js']);
  const lines = [];
  const Log = Object.fromEntries(['print', 'debug', 'info', 'warn', 'error'].map((level) => [level, (msg) => lines.push({ level, msg })]));
  const trade = Z.eaTrade.createStrategyTrade({
    eaId: 'com.zolt.ea.dorn-martin', eaName: 'DORN Martin', isActive: () => true, Log,
    getCtx: () => ({ symbol: 'XAUUSD', magic, timeframe: 'M5', accountId: 'MT5:ZoltSim-Demo:5001001' }),
  });
  return { double, trade, lines };
}

describe('DornMartin over the guarded trade', () => {
  test('a touch sends one broker order with the magic and no stops; the basket closes hedged', async () => {
    const { double, trade } = guardedTrade(8888);
    const { ea, w } = await startDorn();
    w.api.trade = trade;
    const quote = (bid, ask) => { double.setQuote('XAUUSD', bid, ask); w.setQuote(bid, ask); };
    quote(2000, 2000.3);
    await ea.OnTime(w.api);
    assert.equal(ea.virtuals().buy.price, 2000.8);

    quote(2000.6, 2000.8);
    for (let i = 0; i < 3; i++) await ea.OnTime(w.api);
    assert.equal(double.orders.length, 1);
    assert.deepEqual(plain(double.orders[0]), {
      accountId: 'MT5:ZoltSim-Demo:5001001', symbol: 'XAUUSD', volume: 0.01, side: 'BUY', orderType: 'BUY',
      price: 2000.8, sl: null, tp: null, comment: 'Qiro#8888', magic: 8888,
    });

    // Someone else's position stays; this basket (+9.2 − 0.2) is closed, the pair first.
    double.addPosition({ type: 'buy', volume: 0.05, openPrice: 1990, magic: 1 });
    double.addPosition({ type: 'sell', volume: 0.01, openPrice: 2010, magic: 8888 });
    await ea.OnTime(w.api);
    assert.equal(double.closes.length, 1);
    assert.ok(double.closes[0].closeByTicket > 0, 'closed by the opposite position');
    assert.deepEqual(double.book.map((p) => p.magic), [1]);
    assert.equal(w.printed('触发整体平仓').length, 1);
  });
});

// ---------------------------------------------------------------- both

// The real worker script hosting a plug-in; its interface calls are answered by the fake world.
function workerHost(w) {
  const { Worker } = createWorkerClass({ uiRoot: UI_ROOT });
  const worker = new Worker('http://zolt.test/js/ea/ea-worker.js');
  const pending = new Map();
  let seq = 0;
  let ready;
  const isReady = new Promise((resolve) => { ready = resolve; });
  worker.onmessage = async ({ data }) => {
    if (data.type === 'worker-ready') ready();
    else if (data.type === 'log') w.logs.push({ level: data.entry.level, msg: data.entry.msg });
    else if (data.type === 'lifecycle-result') pending.get(data.id)(data);
    else if (data.type === 'api') {
      const [group, member] = data.path.split('.');
      try {
        const result = await w.api[group][member](...data.args);
        worker.postMessage({ type: 'api-result', id: data.id, ok: true, result: result === undefined ? null : result });
      } catch (e) {
        worker.postMessage({ type: 'api-result', id: data.id, ok: false, error: e.message });
      }
    }
  };
  const call = async (type, extra = {}) => {
    await isReady;
    return new Promise((resolve) => {
      const id = ++seq;
      pending.set(id, resolve);
      worker.postMessage({ type, id, ctx: w.api.ctx, inputs: w.api.inputs, ...extra });
    });
  };
  return { call };
}

describe('in the worker', () => {
  for (const [dir, magic, opts, touch] of [
    ['AibsBsrz', 666, { rates: { D1, M5 } }, [2101.3, 2101.5]],
    ['DornMartin', 8888, { bid: 2000, ask: 2000.2 }, [2000.6, 2000.8]],
  ]) {
    test(`${dir} runs on promise-only calls: start, a virtual order, one order on touch, nothing after stop`, async () => {
      const w = fakeWorld({ dir, magic, ...opts });
      const host = workerHost(w);
      const code = fs.readFileSync(path.join(EXPERTS, dir, 'strategy.js'), 'utf8');
      assert.equal((await host.call('load', { code })).ok, true);
      assert.deepEqual(await host.call('init'), { type: 'lifecycle-result', id: 2, ok: true, result: 0, error: null });
      assert.deepEqual(w.timer, [['set', 1]]);
      assert.equal((await host.call('tick')).ok, true);
      w.setQuote(...touch);
      assert.equal((await host.call('timer')).ok, true);
      assert.equal(w.orders.length, 1);
      assert.equal(w.orders[0].type, 'buy');
      assert.equal((await host.call('deinit', { reason: 0 })).ok, true);
      await host.call('tick');
      assert.equal(w.orders.length, 1);
      assert.deepEqual(w.timer.at(-1), ['kill']);
      assert.ok(w.logs.some((l) => l.msg.includes('已停止')));
    });
  }
});

describe('stopping forgets virtual orders', () => {
  for (const [dir, start, touchQuote] of [
    ['AibsBsrz', startAibs, [2101.3, 2101.5]],
    ['DornMartin', startDorn, [2000.6, 2000.8]],
  ]) {
    test(`${dir}: no broker order after stop, even from a pass that was in flight`, async () => {
      const { ea, w } = await start();
      await ea.OnTime(w.api);
      assert.ok(ea.virtuals().buy);
      // A pass waits on its positions read while the plug-in stops.
      const hold = gate();
      w.holdPositions = hold.promise;
      w.setQuote(...touchQuote);
      const inFlight = ea.OnTime(w.api);
      await ea.OnDeinit(w.api, 0);
      hold.open();
      await inFlight;
      w.holdPositions = null;
      await ea.OnTime(w.api);
      await ea.OnTick(w.api);
      assert.deepEqual(ea.virtuals(), { buy: null, sell: null });
      assert.equal(w.orders.length, 0);
      assert.deepEqual(w.timer.at(-1), ['kill']);
      assert.equal(w.draws.at(-1).op, 'clear');
    });
  }
});

describe('manifests', () => {
  test('ids, names, versions, magic and the run inputs', () => {
    for (const [dir, id, name, version, magic] of [
      ['AibsBsrz', 'com.zolt.ea.aibs-bsrz', 'AI多空区间战法', '1.0.0', 666],
      ['DornMartin', 'com.zolt.ea.dorn-martin', 'DORN Martin', '1.0.1', 8888],
    ]) {
      const m = manifestOf(dir);
      assert.deepEqual([m.id, m.name, m.version, m.magic, m.symbol, m.sandbox, m.entry, m.apiVersion, m.type],
        [id, name, version, magic, 'XAUUSD', 'worker', 'strategy.js', '1', 'expert']);
      const inputs = defaults(dir);
      assert.deepEqual([inputs.Magic, inputs.TimerSec, inputs.TickIntervalMs], [magic, 1, 1000]);
      assert.ok(m.inputs.every((i) => i.group && i.label), `${dir}: every input has a group and a label`);
      assert.equal(new Set(m.inputs.map((i) => i.name)).size, m.inputs.length);
    }
  });
});
