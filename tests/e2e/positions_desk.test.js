// The positions toolbox in Chromium against the real core and the stand-in bridge, counting what
// reaches the broker in the stand-in's request trace: a position appears in the drawer after the
// order ticket's order, its stops are changed and cleared, a close clicked twice sends one order_close and tells
// one zolt:trade-exit, a close the broker refuses reports the refusal and tells nothing, and
// close-all on three positions reports 3/3.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
// The second close is refused by the broker.
const FAULTS = 'order_close#2:error=broker refused the close';

let host, browser, page, trace;

function recordEvents() {
  const rec = (window.__rec = { exits: [], ready: 0, workspace: 0 });
  window.addEventListener('zolt:workspace-ready', () => { rec.workspace += 1; });
  window.addEventListener('zolt:trade-exit', (e) => rec.exits.push(e.detail));
  window.addEventListener('zolt:mt-ready', () => { rec.ready += 1; });
}

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const exits = () => page.evaluate(() => window.__rec.exits);
const rowTickets = () => page.$$eval('#positionsTbody tr[data-ticket]', (rows) => rows.map((r) => Number(r.dataset.ticket)));
const cellOf = (ticket, col) => page.$eval(`#positionsTbody tr[data-ticket="${ticket}"] [data-col="${col}"]`, (td) => td.textContent);

async function buy(symbol, volume) {
  const ticket = await page.evaluate(async ([s, v]) => {
    const reply = await window.ZOLT.mt.orderSend({ symbol: s, volume: v, side: 'buy', comment: 'ZOLT_PANEL' });
    await window.ZOLT.positions.syncFromMt({ force: true });
    return reply.data.ticket;
  }, [symbol, volume]);
  await waitFor(`row #${ticket}`, async () => (await rowTickets()).includes(ticket), 5000);
  return ticket;
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-positions-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace, ZOLT_SIM_FAULTS: FAULTS } });
  let bootQuiet;
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await page.addInitScript(recordEvents);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the session and its workspace', () => page.evaluate(() => window.__rec.ready > 0 && window.__rec.workspace > 0), 20000);
  await bootQuiet(Date.now());                   // the boot rebuilds the chart and syncs once more after a login
  await page.waitForSelector('#positionsDrawerToggle', { state: 'visible', timeout: 5000 });
  await page.click('#positionsDrawerToggle');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the ticket\'s order appears in the drawer with its price, lots and the count on the tab', async () => {
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M15'));
  await waitFor('a real EURUSD quote', () => page.evaluate(() => {
    const c = window.ZOLT.chart;
    return c.getSymbol() === 'EURUSD' && c.candlesReadyFor('EURUSD', 'M15') && c.getBid() > 0 && c.getAsk() > c.getBid() && c.getLastPrice() > 0;
  }), 20000);
  const symbol = 'EURUSD';
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradeBuyBtn', { state: 'visible', timeout: 5000 });
  await page.click('#tradeBuyBtn');
  await waitFor('one row', async () => (await rowTickets()).length === 1, 5000)
    .catch(async (e) => { throw new Error(`${e.message}; the ticket says: ${await page.textContent('#tradeHint')}`); });
  await page.keyboard.press('Escape');
  assert.equal(traced('order_send').length, 1, 'one order reached the broker');
  const [ticket] = await rowTickets();
  assert.equal(await cellOf(ticket, 'symbol'), symbol);
  assert.equal(await cellOf(ticket, 'volume'), '0.10');
  assert.match(await cellOf(ticket, 'openPrice'), /^\d+\.\d+$/);
  assert.match(await cellOf(ticket, 'hold'), /^\d+H \d+M \d+S$/, 'the hold runs on the platform clock');
  assert.equal(await page.$eval('[data-pos-tab="trade"] .pos-tab-count', (s) => s.textContent), '1');
  const pill = await page.$eval('#navEquity', (n) => n.dataset.value);
  assert.match(pill, /\d/, 'the navigation bar shows the equity');
});

test('stops on the average price: one order_modify per position, rounded to the digits; cleared again', async () => {
  const [row] = await page.evaluate(() => window.ZOLT.positions.getAll());
  const before = traced('order_modify').length;
  const n = await page.evaluate((s) => window.ZOLT.positions.setAvgSlTp({ symbol: s, side: 'buy', pips: 30, mode: 'sl' }), row.symbol);
  assert.equal(n, 1);
  const sent = traced('order_modify').slice(before);
  assert.equal(sent.length, 1);
  const { pip, digits } = await page.evaluate((s) => ({ pip: window.ZOLT.positions.getPipSize(s), digits: window.ZOLT.priceSpec.priceDigits(s, 0) }), row.symbol);
  const expected = Number((row.openPrice - 30 * pip).toFixed(digits));
  assert.equal(sent[0].sl, expected, 'a buy stop 30 pips below the average');
  assert.equal(sent[0].tp, 0, 'the untouched target stays as it was');
  await waitFor('the stop shown', async () => Number(await cellOf(row.ticket, 'sl')) === expected, 5000);

  const cleared = await page.evaluate((s) => window.ZOLT.positions.clearSlTp({ symbol: s, clearSl: true }), row.symbol);
  assert.equal(cleared, 1);
  assert.equal(traced('order_modify').slice(before).at(-1).sl, 0);
  await waitFor('the stop gone', async () => (await cellOf(row.ticket, 'sl')) === '', 5000);
});

test('a close clicked twice sends one order_close and tells one exit; the history lists it with its commission', async (t) => {
  const [row] = await page.evaluate(() => window.ZOLT.positions.getAll());
  await page.dblclick(`#positionsTbody tr[data-ticket="${row.ticket}"] [data-close]`);
  await waitFor('the row gone', async () => !(await rowTickets()).includes(row.ticket), 5000);
  await page.waitForTimeout(600);
  assert.equal(traced('order_close').length, 1, 'one close reached the broker');
  const told = (await exits()).filter((e) => e.ticket === row.ticket);
  assert.equal(told.length, 1);
  assert.equal(told[0].source, 'Positions');
  assert.equal(told[0].message, `平仓 #${row.ticket} ${row.symbol} 0.1`);
  const history = await page.evaluate(() => !!window.ZOLT.history);
  if (!history) { t.skip('the history panel (ZOLT.history) is not in this build yet'); return; }
  const noted = await page.evaluate((t) => window.ZOLT.history.getAllRows().find((r) => r.ticket === t) || null, row.ticket);
  assert.ok(noted, 'the close is listed at once');
  assert.equal(noted.commission, -0.7, 'the commission of 0.1 lot at 7.00 per lot is booked');
  assert.equal(typeof noted.swap, 'number');
  await page.click('[data-pos-tab="history"]');
  const net = (noted.totalPnl > 0 ? '+' : '') + noted.totalPnl.toFixed(2);
  await waitFor('the history row in the toolbox', () => page.evaluate(([t, n]) => {
    const text = document.getElementById('historyPanelMount')?.textContent || '';
    return text.includes(`#${t}`) && text.includes(n);
  }, [row.ticket, net]), 5000);
  await page.click('[data-pos-tab="trade"]');
});

test('a close the broker refuses is reported as refused: the row stays, no exit is told', async () => {
  const ticket = await buy('GBPUSD', 0.1);
  const exitsBefore = (await exits()).length;
  const result = await page.evaluate((t) => window.ZOLT.positions.closePosition(t), ticket);
  assert.equal(result.ok, false);
  assert.match(result.error, /broker refused the close/);
  assert.equal((await exits()).length, exitsBefore);
  assert.ok((await rowTickets()).includes(ticket), 'the sync restores the row');
  assert.match(await page.$eval('#chartToast', (n) => n.textContent), /平仓失败: .*broker refused the close/);
  // The next close goes through.
  const again = await page.evaluate((t) => window.ZOLT.positions.closePosition(t), ticket);
  assert.equal(again.ok, true);
});

test('close-all on three positions reports 3/3 and tells an exit for each', async () => {
  const tickets = [await buy('EURUSD', 0.1), await buy('USDJPY', 0.2), await buy('XAUUSD', 0.01)];
  const exitsBefore = (await exits()).length;
  const result = await page.evaluate(() => window.ZOLT.positions.closeAllOrdersAsync());
  assert.deepEqual([result.ok, result.failed, result.total, result.firstError], [3, 0, 3, null]);
  assert.equal(traced('order_close_all').length, 1);
  const told = (await exits()).slice(exitsBefore);
  assert.deepEqual(told.map((e) => e.ticket).sort(), tickets.slice().sort());
  assert.match(await page.$eval('#chartToast', (n) => n.textContent), /3\/3/);
  // The table repaints on its render timer, a moment after the answer.
  await waitFor('the emptied table', async () => (await rowTickets()).length === 0, 5000);
  assert.match(await page.$eval('#positionsTbody', (b) => b.textContent), /暂无持仓/);
});
