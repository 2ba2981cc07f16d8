// The order ticket in Chromium against the real core and the stand-in bridge, counting what reaches
// the broker in the stand-in's request trace: F9 and a BUY with stops measured from the last price, one
// order and two forced syncs; a double click, a held Enter and the keys 1 (buy) and 2 (sell) each
// send one order; a BUY LIMIT above the ask is refused before sending; a refusal is shown and
// tells nothing; a stall past the time limit reads "结果未知", resynchronises once and holds the
// same order back; a stored forced stop keeps every send path silent; a
// late answer ends the hold and is put on record; the history view lists the account's trades.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
// Orders 1-5 go through; the 6th is refused, the 7th is never answered, the 8th answered too late.
const REFUSAL = '保证金不足：需要 9999.00，可用 1.00';
const FAULTS = `order_send#6:error=${REFUSAL};order_send#7:hang;order_send#8:delay=5000`;

let host, browser, page, trace;

// Before any script: record the events, and count the ticket's calls of syncFromMt by wrapping the
// positions member as the registry sets it.
function instrument() {
  const rec = (window.__rec = { entries: [], exits: [], syncs: [], ready: 0, workspace: 0 });
  window.addEventListener('zolt:trade-entry', (e) => rec.entries.push(e.detail));
  window.addEventListener('zolt:trade-exit', (e) => rec.exits.push(e.detail));
  window.addEventListener('zolt:mt-ready', () => { rec.ready += 1; });
  window.addEventListener('zolt:workspace-ready', () => { rec.workspace += 1; });
  const Z = (window.ZOLT = window.ZOLT || {});
  let wrapped;
  Object.defineProperty(Z, 'positions', {
    configurable: true, enumerable: true, get: () => wrapped,
    set: (real) => {
      wrapped = Object.freeze({ ...real, syncFromMt: (o) => { rec.syncs.push({ force: !!(o && o.force), at: Date.now() }); return real.syncFromMt(o); } });
    },
  });
}

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const rec = () => page.evaluate(() => window.__rec);
const hint = () => page.textContent('#tradeHint');
const idle = () => waitFor('the ticket idle', () => page.evaluate(() => !window.ZOLT.trade.isBusy()), 10000);
const quote = () => page.evaluate(() => ({ bid: window.ZOLT.chart.getBid(), ask: window.ZOLT.chart.getAsk() }));

async function sentAfter(n, want) {
  await waitFor(`${want} order_send in all`, () => traced('order_send').length >= want, 10000)
    .catch(async (e) => { throw new Error(`${e.message}; the ticket says: ${await hint()}; the chart quotes ${JSON.stringify(await quote())}`); });
  await page.waitForTimeout(600);                  // a second one would have reached the trace by now
  return traced('order_send').slice(n);
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-ticket-'), 'bridge-trace.jsonl');
  host = await startTestHost({
    env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace, ZOLT_SIM_FAULTS: FAULTS, ZOLT_BRIDGE_ORDER_TIMEOUT_MS: '3000' },
  });
  let bootQuiet;
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await page.addInitScript(instrument);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the session and its workspace', async () => { const r = await rec(); return r.ready > 0 && r.workspace > 0; }, 20000);
  await bootQuiet(Date.now());                   // the boot rebuilds the chart and syncs once more after a login
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await waitFor('a real EURUSD quote', async () => {
    const q = await quote();
    const s = await page.evaluate(() => window.ZOLT.chart.getSymbol());
    return s === 'EURUSD' && q.bid > 0 && q.ask > q.bid;
  }, 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('F9, BUY 0.10 with SL 30 / TP 60: one order with stops from the last price, two forced syncs, the position listed', async () => {
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  assert.equal(await page.inputValue('#tradeLotInput'), '0.10');
  await page.fill('#tradeSlPoints', '30');
  await page.fill('#tradeTpPoints', '60');
  const last = await page.evaluate(() => window.ZOLT.chart.getLastPrice());   // the market stands still (speed 0)
  assert.ok(last > 0);
  const syncsBefore = (await rec()).syncs.length;     // the boot's own sync is not the ticket's
  await page.click('#tradeBuyBtn');
  const [order] = await sentAfter(0, 1);
  await idle();
  assert.equal(traced('order_send').length, 1);
  assert.deepEqual([order.symbol, order.side, order.volume], ['EURUSD', 'BUY', 0.1]);
  assert.equal(order.sl, Number((last - 0.003).toFixed(5)), 'the stop 30 pips below the last price, at five digits');
  assert.equal(order.tp, Number((last + 0.006).toFixed(5)));
  assert.match(await hint(), /^开多 0\.10 EURUSD 已提交 SL 1\.\d+ TP 1\.\d+$/);
  await waitFor('the second sync', async () => (await rec()).syncs.length >= syncsBefore + 2, 5000);
  await page.waitForTimeout(400);
  const r = await rec();
  const syncs = r.syncs.slice(syncsBefore);
  assert.deepEqual(syncs.map((s) => s.force), [true, true]);
  assert.ok(syncs[1].at - syncs[0].at >= 700, 'the second sync follows after a pause');
  assert.equal(r.entries.length, 1);
  assert.equal(r.entries[0].source, 'TradePanel');
  assert.equal(r.entries[0].price, last, 'the entry at the last price');
  const ticket = r.entries[0].ticket;
  assert.ok(ticket > 0, 'the entry carries the ticket the broker gave');
  await waitFor('the position in the toolbox', () => page.evaluate((t) => window.ZOLT.positions.getAll().some((p) => p.ticket === t), ticket), 5000);
  await waitFor('the trade log line', () => page.evaluate(() => window.ZOLT.tradeLog.getEntries().some((e) => e.action === 'entry' && e.source === 'TradePanel')), 5000);
});

test('a double click, a held Enter and each of the keys 1 (buy) and 2 (sell) send one order', async () => {
  await page.fill('#tradeSlPoints', '');
  await page.fill('#tradeTpPoints', '');
  await page.dblclick('#tradeBuyBtn');
  let sent = await sentAfter(1, 2);
  await idle();
  assert.equal(sent.length, 1, 'a double click is one order');

  await page.focus('#tradeBuyBtn');
  await page.keyboard.down('Enter');
  for (let i = 0; i < 8; i++) { await page.keyboard.down('Enter'); await page.waitForTimeout(40); }
  await idle();
  for (let i = 0; i < 4; i++) { await page.keyboard.down('Enter'); await page.waitForTimeout(40); }
  await page.keyboard.up('Enter');
  sent = await sentAfter(2, 3);
  await idle();
  assert.equal(sent.length, 1, 'a held Enter is one order, also after the reply');

  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press('1');
  sent = await sentAfter(3, 4);
  await idle();
  assert.deepEqual(sent.map((o) => o.side), ['BUY'], '1 buys');
  await page.keyboard.press('2');
  sent = await sentAfter(4, 5);
  await idle();
  assert.deepEqual(sent.map((o) => o.side), ['SELL'], '2 sells');
  assert.equal((await rec()).entries.length, 5);
});

test('a BUY LIMIT above the ask is refused before anything is sent', async () => {
  await page.click('[data-tab="pending"]');
  await page.click('[data-ptype="BUY_LIMIT"]');
  const defaultTrigger = Number(await page.inputValue('#tradePendingPrice'));
  const { ask } = await quote();
  assert.equal(defaultTrigger, Number((((await quote()).bid + ask) / 2 - 0.004).toFixed(5)), 'the default trigger 40 pips under the mid');
  await page.fill('#tradePendingPrice', String(Number((ask + 0.005).toFixed(5))));
  await page.click('#tradePendingSubmit');
  await idle();
  assert.match(await hint(), /^BUY LIMIT 触发价须低于卖价 /);
  await page.waitForTimeout(400);
  assert.equal(traced('order_send').length, 5);
  await page.click('[data-tab="instant"]');
});

test('a refused order shows the broker\'s words, tells no entry or exit and adds no history row', async () => {
  const before = await rec();
  const historyBefore = await page.evaluate(() => window.ZOLT.history.getAllRows().length);
  await page.click('#tradeBuyBtn');
  await sentAfter(5, 6);
  await idle();
  assert.ok((await hint()).includes(REFUSAL));
  const after = await rec();
  assert.equal(after.entries.length, before.entries.length);
  assert.equal(after.exits.length, before.exits.length);
  assert.equal(await page.evaluate(() => window.ZOLT.history.getAllRows().length), historyBefore);
});

test('a stall past the time limit reads 结果未知, syncs once, and the same order is held back', async () => {
  const syncsBefore = (await rec()).syncs.length;
  await page.click('#tradeBuyBtn');
  await sentAfter(6, 7);
  await waitFor('the unknown outcome', async () => (await hint()).startsWith('结果未知'), 15000);
  await idle();
  await page.waitForTimeout(1200);
  const r = await rec();
  assert.deepEqual(r.syncs.slice(syncsBefore).map((s) => s.force), [true], 'one forced sync');
  assert.equal(r.entries.length, 5, 'nothing is reported as entered');

  await page.click('#tradeBuyBtn');
  await idle();
  assert.equal(await page.isVisible('#tradeHold'), true);
  assert.match(await page.textContent('#tradeHoldText'), /结果未知，已暂停重复下单/);
  await page.waitForTimeout(600);
  assert.equal(traced('order_send').length, 7, 'no second order reached the broker');
});

test('a stored forced stop: every send path sends nothing', async () => {
  // Written behind the back of the risk centre, whose own state says normal: the stored stop still blocks.
  await page.evaluate((id) => localStorage.setItem('zolt_risk_engine_map_v1', JSON.stringify({ [id]: { status: 'stopped', running: true } })), ACCOUNT);
  const before = traced('order_send').length;
  await page.fill('#tradeLotInput', '0.20');
  await page.click('#tradeBuyBtn');
  assert.equal(await page.isVisible('#riskOpenBlockModal'), true);
  assert.equal(await hint(), '受风控限制，禁止开仓');
  await page.click('#riskOpenBlockOk');
  await page.click('#tradeSellBtn');
  await page.click('#riskOpenBlockOk');
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press('1');
  assert.equal(await page.isVisible('#riskOpenBlockModal'), true, 'the buy key is blocked too');
  await page.click('#riskOpenBlockOk');
  await page.keyboard.press('2');
  await page.click('#riskOpenBlockOk');
  await page.click('[data-tab="pending"]');
  await page.click('[data-ptype="SELL_LIMIT"]');
  await page.click('#tradePendingSubmit');
  assert.equal(await page.isVisible('#riskOpenBlockModal'), true, 'and the pending submit');
  await page.click('#riskOpenBlockOk');
  await page.waitForTimeout(800);
  assert.equal(traced('order_send').length, before, 'nothing reached the broker');
  assert.equal((await rec()).entries.length, 5);
  // The risk centre took the stored stop over: only a resume lifts it (the page asks the password first).
  await page.evaluate(() => localStorage.removeItem('zolt_risk_engine_map_v1'));
  assert.equal(await page.evaluate(() => window.ZOLT.risk.isOpenBlocked()), true, 'clearing the store behind its back lifts nothing');
  assert.equal(await page.evaluate(() => window.ZOLT.risk.manualResume()), true);
});

test('a late answer ends the hold of its order and is put on record; the same order may then go again', async () => {
  await page.click('[data-tab="instant"]');
  await page.fill('#tradeLotInput', '0.30');
  const entriesBefore = (await rec()).entries.length;
  await page.click('#tradeSellBtn');
  await sentAfter(7, 8);
  await waitFor('the unknown outcome', async () => (await hint()).startsWith('结果未知'), 15000);
  await idle();
  await page.click('#tradeSellBtn');
  await idle();
  assert.equal(await page.isVisible('#tradeHold'), true, 'held while unresolved');
  assert.equal(traced('order_send').length, 8);
  // The broker's answer arrives (or the position shows up first): either ends the hold.
  await waitFor('the hold to end', async () => !(await page.isVisible('#tradeHold')), 15000);
  // The answer is due 5 s after the broker took the order; when the position showed up first the
  // hold ended long before it, so the guard here is the scripted delay and then some, not a budget.
  await waitFor('the confirmed entry', async () => (await rec()).entries.length === entriesBefore + 1, 20000);
  const entry = (await rec()).entries.at(-1);
  assert.equal(entry.side, 'sell');
  assert.equal(entry.volume, 0.3);
  assert.ok(entry.ticket > 0);
  assert.match(await hint(), /订单已成交 #\d+/);
  await page.click('#tradeSellBtn');
  await sentAfter(8, 9);
  await idle();
  assert.equal(traced('order_send').length, 9, 'no longer held');
});

test('the history view lists the account\'s closed trades; "all" loads a year first', async () => {
  await page.keyboard.press('Escape');
  await page.evaluate(() => window.ZOLT.rail.show('history'));
  await page.waitForSelector('#historyContent .history-row', { timeout: 15000 });
  const rows = await page.$$eval('#historyContent .history-row', (list) => list.length);
  assert.ok(rows > 0 && rows <= 30, 'one page of 30 at most');
  const header = await page.$$eval('#historyContent .history-table th', (ths) => ths.map((t) => t.textContent));
  assert.equal(header.length, 13);
  assert.equal(header[9], '库存费');
  const before = traced('get_history_orders').length;
  await page.click('#historyContent [data-history-mode="all"]');
  await waitFor('a forced year', () => traced('get_history_orders').slice(before).some((e) => e.days === 365 && e.force === true), 10000);
  await waitFor('the repaint', () => page.evaluate(() => !!document.querySelector('#historyContent .history-row')), 10000);
  assert.match(await page.textContent('#historyContent .history-foot'), /共 \d+ 条记录 · 每页 30 条/);
  assert.equal(await page.evaluate(() => window.ZOLT.history.getFilter().mode), 'all');
});

test('the SLTP tab sets a stop 30 pips under the buys\' average on each buy, rounded to the digits', async () => {
  await page.evaluate(() => window.ZOLT.rail.show('chart'));
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await page.click('[data-tab="sltp"]');
  await page.click('[data-sltp-side="buy"]');
  await page.click('[data-sltp-mode="pips"]');
  const buys = await page.evaluate(() => window.ZOLT.positions.getAll().filter((p) => p.symbol === 'EURUSD' && p.type === 'buy'));
  assert.ok(buys.length >= 2);
  const vol = buys.reduce((s, p) => s + p.volume, 0);
  const avg = buys.reduce((s, p) => s + p.openPrice * p.volume, 0) / vol;
  const level = Number((avg - 0.003).toFixed(5));
  const before = traced('order_modify').length;
  await page.fill('#sltpSlInput', '30');
  assert.match(await page.textContent('#sltpPreview_sl'), /30点 · 约亏损/);
  await page.dblclick('[data-sltp-apply="sl"]');
  await waitFor('the stops set', async () => (await hint()).startsWith('已设置多单止损'), 10000);
  await idle();
  const sent = traced('order_modify').slice(before);
  assert.equal(sent.length, buys.length, 'one modify per buy, a double click included');
  assert.deepEqual([...new Set(sent.map((m) => m.sl))], [level]);
  assert.equal(await hint(), `已设置多单止损 ${level}，${buys.length} 笔`);
});

test('the close tab closes the sells of the symbol once each and says how many', async () => {
  await page.click('[data-tab="close"]');
  const sells = await page.evaluate(() => window.ZOLT.positions.getAll().filter((p) => p.symbol === 'EURUSD' && p.type === 'sell').map((p) => p.ticket));
  assert.ok(sells.length >= 2);
  const before = traced('order_close').length;
  const exitsBefore = (await rec()).exits.length;
  await page.dblclick('[data-close-action="close-sell"]');
  await waitFor('the closes', async () => (await hint()).startsWith('已平空单'), 15000);
  await idle();
  const sent = traced('order_close').slice(before);
  assert.deepEqual(sent.map((c) => c.ticket).sort(), [...sells].sort(), 'each sell closed once');
  assert.equal(await hint(), `已平空单 ${sells.length} 笔`);
  assert.equal((await rec()).exits.length - exitsBefore, sells.length, 'one exit per closed ticket');
  await page.click('[data-close-action="close-sell"]');
  await idle();
  assert.equal(await hint(), '无空单可平');
});

test("the toolbox's trade log lists this session's entries and exits, newest first, 20 a page", async () => {
  await page.keyboard.press('Escape');
  await page.evaluate(() => { if (!window.ZOLT.positions.isDrawerOpen()) window.ZOLT.positions.openDrawer(); });
  // Clicked in the page: while the drawer settles, the chart's window tabs may still lie over its tabs.
  await page.$eval('[data-pos-tab="tradeLog"]', (b) => b.click());
  await page.waitForFunction(() => document.querySelectorAll('#tradeLogMount .log-row').length > 0, null, { timeout: 5000 });
  const r = await rec();
  const total = r.entries.length + r.exits.length;
  assert.equal(await page.textContent('#tradeLogMount .log-pager-total'), `共 ${total} 条`);
  const first = await page.$$eval('#tradeLogMount .log-row td', (tds) => tds.map((t) => t.textContent));
  assert.equal(first[1], '出场', 'the newest row is the last close');
  assert.equal(await page.$$eval('#tradeLogMount .log-row', (rows) => rows.length), Math.min(20, total));
  assert.ok(await page.$('#tradeLogMount .log-copy-btn'), 'each row has its copy button');
});
