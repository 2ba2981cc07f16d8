// The order ticket where a trader's money is at stake, in Chromium against the real core and the
// stand-in bridge, counting what reaches the broker in the stand-in's request trace: the lot sent is
// the lot typed or nothing; a close-all the broker refuses reads as refused, in its words; an order
// whose outcome is unknown stays held across a reload; and an order filled without an answer ends
// its hold as soon as the positions show it.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is; the
// clock runs, so a position's open time follows the send.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const BAD_LOTS = '请输入有效手数（≥ 0.01）';
const CLOSE_REFUSAL = '市场已关闭，拒绝平仓';

let host, ctx, page, dir, trace, faultsFile;

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const hint = () => page.textContent('#tradeHint');
const hintKind = () => page.$eval('#tradeHint', (n) => n.dataset.kind);
const idle = () => waitFor('the ticket idle', () => page.evaluate(() => !window.ZOLT.trade.isBusy()), 15000);
const entries = () => page.evaluate(() => window.__rec.entries);

// Request faults from the next request on (written beside and renamed: never read half-written).
function arm(items) {
  fs.writeFileSync(faultsFile + '.part', items);
  fs.renameSync(faultsFile + '.part', faultsFile);
}

// Waits until the trace holds `want` orders, then a moment more in which a stray second one would land.
async function ordersSent(want) {
  await waitFor(`${want} order_send in all`, () => traced('order_send').length >= want, 10000)
    .catch(async (e) => { throw new Error(`${e.message}; the ticket says: ${await hint()}`); });
  await page.waitForTimeout(600);
  return traced('order_send');
}

async function onEurusd() {
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await waitFor('a real EURUSD quote', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'EURUSD'
    && window.ZOLT.chart.getBid() > 0 && window.ZOLT.chart.getAsk() > window.ZOLT.chart.getBid()), 20000);
}

async function openTicket() {
  if (!(await page.isVisible('#tradePanelWindow'))) await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await page.click('[data-tab="instant"]');
}

before(async () => {
  dir = fs.mkdtempSync('/tmp/zolt-ticket-faults-');
  trace = path.join(dir, 'bridge-trace.jsonl');
  faultsFile = path.join(dir, 'faults.txt');
  host = await startTestHost({
    env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_TRACE: trace, ZOLT_SIM_FAULTS_FILE: faultsFile, ZOLT_BRIDGE_ORDER_TIMEOUT_MS: '2500' },
  });
  ctx = await openPage(host, '/index.html');
  page = ctx.page;
  await signIn(ctx, MT5);
  await onEurusd();
  await openTicket();
});

after(async () => {
  await ctx?.browser?.close();
  await host?.stop();
});

test('the lot typed is the lot sent, or nothing: a lot the ticket cannot send is refused and left as typed', async () => {
  const refused = [
    // typed, the hint
    ['0.005', BAD_LOTS],
    ['', BAD_LOTS],
    ['0.015', '手数 0.015 不是步长 0.01 的整数倍'],
    ['250', '手数 250.00 大于最大手数 100'],
  ];
  for (const [typed, text] of refused) {
    await page.fill('#tradeLotInput', typed);
    await page.click('#tradeBuyBtn');        // the click takes the focus off the field first
    await idle();
    assert.equal(await hint(), text, `lot "${typed}"`);
    assert.equal(await hintKind(), 'error');
    assert.equal(await page.inputValue('#tradeLotInput'), typed, 'the field keeps what was typed');
  }
  await page.waitForTimeout(600);
  assert.equal(traced('order_send').length, 0, 'no order reached the broker');

  await page.fill('#tradeLotInput', '0.07');
  await page.click('#tradeBuyBtn');
  const [order] = await ordersSent(1);
  await idle();
  assert.deepEqual([order.symbol, order.side, order.volume], ['EURUSD', 'BUY', 0.07]);
  assert.equal(await hint(), '开多 0.07 EURUSD 已提交');
  await waitFor('the position listed', () => page.evaluate(() => window.ZOLT.positions.getAll().some((p) => p.volume === 0.07)), 5000);
});

test('a close-all the broker refuses says so in its words and claims nothing; the next one reports what closed', async () => {
  const open = await page.evaluate(() => window.ZOLT.positions.getAll().length);
  assert.equal(open, 1);
  arm(`order_close_all#1:error=${CLOSE_REFUSAL}`);
  await page.click('[data-tab="close"]');
  await page.click('[data-close-action="close-all-orders"]');
  await waitFor('the close-all answer', async () => (await hint()) !== '正在异步平掉全部订单…' && !(await page.evaluate(() => window.ZOLT.trade.isBusy())), 15000);
  const refusedText = await hint();
  assert.equal(traced('order_close_all').length, 1);
  assert.ok(refusedText.includes(CLOSE_REFUSAL), `the broker's words in "${refusedText}"`);
  assert.ok(refusedText.includes('0/1'), `how many closed in "${refusedText}"`);
  assert.doesNotMatch(refusedText, /已提交|async/, 'no submission is claimed');
  assert.equal(await hintKind(), 'error');
  assert.equal(await page.evaluate(() => window.ZOLT.positions.getAll().length), 1, 'the position is still listed');

  arm('');
  await page.click('[data-close-action="close-all-orders"]');
  await waitFor('the second close-all answer', async () => (await hint()).startsWith('全部订单已平仓'), 15000);
  await idle();
  assert.equal(traced('order_close_all').length, 2);
  assert.equal(await hint(), '全部订单已平仓：1 笔 · sync', 'the count and the mode the broker gave');
  assert.equal(await hintKind(), 'success');
});

test('an order whose outcome is unknown stays held after a reload: the same order is not sent again', async () => {
  await page.click('[data-tab="instant"]');
  arm('order_send#1:hang');
  const sent = traced('order_send').length;
  await page.fill('#tradeLotInput', '0.20');
  await page.click('#tradeBuyBtn');
  await ordersSent(sent + 1);
  await waitFor('the unknown outcome', async () => (await hint()).startsWith('结果未知'), 15000);
  await idle();
  arm('');

  await signIn(ctx, MT5);                       // reloads the page and logs in again
  await onEurusd();
  await openTicket();
  await page.fill('#tradeLotInput', '0.20');
  await page.click('#tradeBuyBtn');
  await idle();
  assert.equal(await page.isVisible('#tradeHold'), true, 'the hold box shows');
  assert.match(await page.textContent('#tradeHoldText'), /EURUSD 开多 0\.20手）结果未知，已暂停重复下单/);
  await page.waitForTimeout(600);
  assert.equal(traced('order_send').length, sent + 1, 'no second order reached the broker');
  assert.equal((await entries()).length, 0, 'nothing was reported as entered');
});

test('an order filled but never answered: the position it opened ends the hold and the hint names its ticket', async () => {
  arm('order_send#1:noreply');
  const sent = traced('order_send').length;
  await page.fill('#tradeLotInput', '0.40');
  await idle();
  const tickets = await page.evaluate(() => window.ZOLT.positions.getAll().map((p) => p.ticket));
  // Every text the hint line shows from here on: the unknown outcome may give way to the fill at once.
  await page.evaluate(() => {
    const h = document.getElementById('tradeHint');
    window.__hints = [];
    new MutationObserver(() => window.__hints.push(h.textContent)).observe(h, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#tradeBuyBtn');
  await ordersSent(sent + 1);
  arm('');
  const filled = await waitFor('the filled position', () => page.evaluate((known) => window.ZOLT.positions.getAll()
    .find((p) => p.volume === 0.4 && p.type === 'buy' && !known.includes(p.ticket)), tickets), 15000);
  await waitFor('the hint to name the fill', async () => (await hint()).includes(`订单已成交 #${filled.ticket}`), 10000)
    .catch(async (e) => { throw new Error(`${e.message}; the ticket says: ${await hint()}`); });
  const shown = await page.evaluate(() => window.__hints);
  const unknownAt = shown.findIndex((t) => t.startsWith('结果未知'));
  assert.ok(unknownAt >= 0, `the unknown outcome was said first: ${JSON.stringify(shown)}`);
  assert.ok(!shown.some((t) => t.includes('已提交')), 'no submission was claimed');
  assert.equal(await page.isVisible('#tradeHold'), false);
  const told = (await entries()).filter((e) => e.ticket === filled.ticket);
  assert.equal(told.length, 1, 'the entry is put on record once');

  // The outcome is known now: the same order goes straight out.
  const before = traced('order_send').length;
  await page.click('#tradeBuyBtn');
  await ordersSent(before + 1);
  await idle();
  assert.equal(await page.isVisible('#tradeHold'), false);
  assert.match(await hint(), /^开多 0\.40 EURUSD 已提交/);
});
