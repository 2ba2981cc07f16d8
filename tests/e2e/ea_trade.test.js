// A strategy's guarded trade in Chromium against the real core and the stand-in bridge, on the MT4
// demo whose broker names carry the suffix "m": counted in the stand-in's request trace, two
// concurrent buys of XAUUSD are one order to XAUUSDm with the instance's magic and comment and
// stops from the ask; the positions of the strategy symbol find it; closing leaves another magic's
// position alone; an order never answered is unknown, held, synced, and not sent again.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT4 = { platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', password: 'ZoltDemo4!' };
// A Wednesday morning on the demo server, so metals trade whatever today is; the clock stands still.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
// The 3rd order is carried out but never answered.
const FAULTS = 'order_send#3:noreply';

let host, browser, page, trace;

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-ea-trade-'), 'bridge-trace.jsonl');
  host = await startTestHost({
    env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace, ZOLT_SIM_FAULTS: FAULTS, ZOLT_BRIDGE_ORDER_TIMEOUT_MS: '3000' },
  });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  await signIn(opened, MT4);
  await waitFor('the broker\'s symbol names', () => page.evaluate(() => window.ZOLT.mt.resolveSymbol('XAUUSD') === 'XAUUSDm'), 15000);
  // One strategy instance, as the runtime builds it, with its print log kept on the page.
  await page.evaluate(() => {
    window.__eaLines = [];
    window.__eaActive = true;
    const Log = Object.fromEntries(['print', 'debug', 'info', 'warn', 'error'].map((level) => [level, (msg) => window.__eaLines.push({ level, msg })]));
    window.__ea = window.ZOLT.eaTrade.createStrategyTrade({
      eaId: 'dual-ma', eaName: 'Dual MA', getCtx: () => ({ symbol: 'XAUUSD', timeframe: 'M5', magic: 92002 }),
      isActive: () => window.__eaActive, Log,
    });
  });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('two concurrent buys are one order to the broker name, with the magic, comment and stops from the ask', async () => {
  const out = await page.evaluate(async () => {
    const q = await window.ZOLT.mt.getSymbolQuote('XAUUSD');
    const both = await Promise.all([0, 1].map(() => window.__ea.buy({ lots: 0.1, slPoints: 300, tpPoints: 600, comment: 'ZOLT:Long', magic: 1 })));
    return { ask: q.data.ask, both, total: await window.__ea.positionsTotal('XAUUSD', 92002) };
  });
  const sent = traced('order_send');
  assert.equal(sent.length, 1);
  assert.deepEqual([sent[0].symbol, sent[0].side, sent[0].volume, sent[0].magic], ['XAUUSDm', 'BUY', 0.1, 92002]);
  assert.equal(sent[0].sl, Number((out.ask - 3).toFixed(2)));
  assert.equal(sent[0].tp, Number((out.ask + 6).toFixed(2)));
  assert.equal(out.both.filter((r) => r.ok).length, 1);
  assert.equal(out.both.find((r) => !r.ok).error, '上一笔订单尚未完成，已拒绝重复下单');
  assert.equal(out.total, 1, 'the strategy symbol finds the XAUUSDm position');
  const lines = await page.evaluate(() => window.__eaLines.filter((l) => l.level === 'print').map((l) => l.msg));
  // a market order given no price: " @" and the order's price, 0
  assert.match(lines[0], /^\[交易\] 开多 0\.1手 XAUUSDm #\d+ @0 \[ZOLT:Long#92002\]$/);
});

test('closing takes only the instance\'s own magic', async () => {
  const result = await page.evaluate(async () => {
    const other = await window.ZOLT.eaTrade.sell({ symbol: 'XAUUSD', lots: 0.2, magic: 777 });
    const closed = await window.__ea.closePositions({ magic: 777 });
    const left = await window.ZOLT.eaTrade.getPositions('XAUUSD');
    return { other: other.ok, closed, left: left.map((p) => [p.magic, p.type, p.volume]) };
  });
  assert.equal(result.other, true);
  assert.equal(result.closed.closed, 1);
  assert.deepEqual(result.left, [[777, 'sell', 0.2]]);
  assert.equal(traced('order_close').length, 1);
});

test('an order never answered is unknown, synced, held, and not sent again', async () => {
  const reads = traced('get_positions').length;
  const out = await page.evaluate(async () => {
    const first = await window.__ea.sell({ lots: 0.3 });
    const again = await window.__ea.sell({ lots: 0.3 });
    return { first, again };
  });
  assert.deepEqual(out.first, { ok: false, unknown: true, error: '订单结果未知，正在同步确认' });
  assert.equal(out.again.refused, true);
  assert.equal(traced('order_send').length, 3, 'the unknown order was sent once, the repeat never');
  await waitFor('a positions sync after the unknown outcome', () => traced('get_positions').length > reads, 5000);
  const stopped = await page.evaluate(async () => { window.__eaActive = false; return window.__ea.buy({ lots: 0.1 }); });
  assert.equal(stopped.error, '策略正在停止，已拒绝下单');
  assert.equal(traced('order_send').length, 3);
});

test('a hedged book closes the opposite pair against each other first, then the rest', async () => {
  const out = await page.evaluate(async () => {
    const T = window.ZOLT.eaTrade;
    const opened = [];
    for (const [side, lots] of [['buy', 0.1], ['buy', 0.2], ['sell', 0.15]]) {
      const r = await T[side]({ symbol: 'XAUUSD', lots, magic: 555 });
      opened.push(r.ok ? r.data.ticket : null);
    }
    const ea = T.createStrategyTrade({
      eaId: 'grid', eaName: 'Grid', getCtx: () => ({ symbol: 'XAUUSD', magic: 555 }), isActive: () => true, Log: {},
    });
    const result = await ea.closePositions({});
    return { opened, result, left: await ea.positionsTotal('XAUUSD', 555) };
  });
  const [, bigBuy, sell] = out.opened;
  assert.ok(out.opened.every((t) => t > 0), 'all three orders were filled');
  const first = out.result.details[0];
  assert.deepEqual([first.ticket, first.volume, first.hedge, first.closeByTicket], [bigBuy, 0.15, true, sell]);
  assert.ok(out.result.details.slice(1).every((d) => !d.hedge));
  assert.equal(out.left, 0);
  const closes = traced('order_close').slice(-out.result.closed);
  assert.equal(closes[0].closeByTicket, sell);
});
