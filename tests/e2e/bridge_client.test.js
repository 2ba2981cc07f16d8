// ZOLT.mt in the real document against the real core and the stand-in bridge: a modify that names
// one stop keeps the other on the broker's side; a shorter history window served from a longer
// request matches the broker's own answer for it; closed results add up to the balance once.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, readJsonLines } = require('./harness');

let host, browser, page, trace;

// The bridge requests of a type that reached the stand-in.
const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-client-'), 'bridge-trace.jsonl');
  // A Wednesday morning on the demo server, so the forex market is open whatever today is.
  host = await startTestHost({ env: { ZOLT_SIM_NOW: String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000), ZOLT_SIM_TRACE: trace } });
  ({ browser, page } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  const login = await page.evaluate(async () => {
    const account = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
    const reply = await window.ZOLT.mt.invoke('mt_seamless_login', { account });
    window.ZOLT.mt.setActive({ ...account, ...reply.data });
    return reply;
  });
  assert.equal(login.ok, true);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a modify that names only one stop keeps the other as it stands at the broker', async () => {
  const r = await page.evaluate(async () => {
    const mt = window.ZOLT.mt;
    const quote = await mt.getSymbolQuote('EURUSD');
    const { bid, ask } = quote.data;
    const stops = { sl: +(bid - 0.005).toFixed(5), tp: +(ask + 0.005).toFixed(5) };
    const sent = await mt.orderSend({ symbol: 'EURUSD', volume: 0.1, side: 'BUY', ...stops, comment: '测试 modify' });
    const ticket = sent.data.ticket;
    const row = async () => mt.mapBridgePositions(await mt.getPositions({ force: true })).find((p) => p.ticket === ticket);
    const newSl = +(bid - 0.004).toFixed(5);
    const modified = await mt.orderModify({ ticket, symbol: 'EURUSD', side: 'BUY', sl: newSl });
    const afterSl = await row();
    await mt.orderModify({ ticket, symbol: 'EURUSD', side: 'BUY', tp: 0 });
    const afterTp = await row();
    await mt.orderClose({ ticket, symbol: 'EURUSD', side: 'BUY', volume: 0 });
    return { stops, newSl, modified: modified.ok, afterSl: [afterSl.sl, afterSl.tp], afterTp: [afterTp.sl, afterTp.tp], comment: afterSl.comment };
  });
  assert.equal(r.modified, true);
  assert.deepEqual(r.afterSl, [r.newSl, r.stops.tp], 'the take-profit the caller did not name is still there');
  assert.deepEqual(r.afterTp, [r.newSl, 0], 'an explicit 0 removes the take-profit and keeps the stop');
  assert.equal(r.comment, 'modify');
  assert.equal(traced('order_send').length, 1);
  assert.equal(traced('order_modify').length, 2);
});

test('a week asked while a year is in flight: one request, and the same orders the broker gives for a week', async () => {
  const before = traced('get_history_orders').length;
  const r = await page.evaluate(async () => {
    const mt = window.ZOLT.mt;
    await mt.getServerTime();
    mt.invalidateHistoryCache();
    // The made-up trades span the last 30 days, so a week holds only some of them.
    const [year, week] = await Promise.all([mt.getHistoryOrders(365), mt.getHistoryOrders(7)]);
    const own = await mt.getHistoryOrders(7, { force: true });
    const tickets = (reply) => mt.mapHistoryOrders(reply).map((o) => o.ticket).sort((a, b) => a - b);
    return { year: tickets(year), week: tickets(week), own: tickets(own) };
  });
  const asked = traced('get_history_orders').slice(before).map((e) => [e.days, e.force]);
  assert.deepEqual(asked, [[365, false], [7, true]]);
  assert.ok(r.week.length > 0 && r.week.length < r.year.length, JSON.stringify(r));
  assert.deepEqual(r.week, r.own);
});

test('deposits and withdrawals plus each closed order\'s net result give the balance', async () => {
  const r = await page.evaluate(async () => {
    const mt = window.ZOLT.mt;
    const info = await mt.getAccountInfo(true, { force: true });
    const history = await mt.getHistoryOrders(3650, { force: true });
    const cash = mt.mapCashflowRecords(info).reduce((s, c) => s + (c.type === 'withdraw' ? -c.amount : c.amount), 0);
    const net = mt.mapHistoryOrders(history).reduce((s, o) => s + o.totalPnl, 0);
    const gross = mt.mapHistoryOrders(history).reduce((s, o) => s + o.totalPnl - o.swap - o.commission, 0);
    return { balance: info.data.balance, cash, net, gross, heavy: mt.isBridgeHeavy() };
  });
  assert.ok(Math.abs(r.cash + r.net - r.balance) < 1e-6, JSON.stringify(r));
  assert.ok(Math.abs(r.cash + r.gross - r.balance) > 1, 'commission is really charged on this account');
  assert.equal(r.heavy, false);
});
