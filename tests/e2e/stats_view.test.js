// The statistics view in Chromium against the real core and the stand-in bridge, on an account of
// our own: 10000 deposited on 1 December, 500 more on Tuesday 15 December, and three trades that
// day of +50, -20 and +30 net of swap and commission. Opened through the rail's button, the day row
// shows 66.67 % and 2.00 over three trades (the deposit is not one); the list measures its
// percentages and balances from its start, the broker's balance less the listed results (10500),
// so the newest row's balance is the broker's own, while the calendar keeps the cash-flow ledger.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, waitFor, BUILD_DIR } = require('./harness');

const PASSWORD = 'StatsDemo5!';
const ACCOUNT = { platform: 'MT5', server: 'ZoltSim-Stats', login: '5009001', password: PASSWORD };
// Wednesday 16 December 2026, 10:00 UTC: the day after the trades, on a frozen clock.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const TRADES = [
  // gross profit, swap and commission: the client's result is their sum
  { symbol: 'EURUSD', side: 'BUY', volume: 0.1, openTime: '2026-12-15 09:00:00', closeTime: '2026-12-15 10:00:00', profit: 51, swap: -0.5, commission: -0.5 },
  { symbol: 'EURUSD', side: 'SELL', volume: 0.2, openTime: '2026-12-15 11:00:00', closeTime: '2026-12-15 12:00:00', profit: -19.3, swap: -0.2, commission: -0.5 },
  { symbol: 'XAUUSD', side: 'BUY', volume: 0.05, openTime: '2026-12-15 13:00:00', closeTime: '2026-12-15 14:00:00', profit: 30 },
];

let host, browser, page, home;

function accountsFile() {
  const sim = path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'ZOLTcore');
  const passwordHash = execFileSync(sim, ['--hash-password'], { input: PASSWORD }).toString().trim();
  const file = path.join(home, 'accounts.json');
  const entry = {
    platform: ACCOUNT.platform, server: ACCOUNT.server, login: ACCOUNT.login, passwordHash,
    name: 'Stats Demo', company: 'ZoltSim', currency: 'USD', leverage: 100, symbolSuffix: '', commissionPerLot: 0,
    accessPoints: ['127.0.0.1:443'], registration: '2026-01-05', seedTrades: 0,
    cashflow: [
      { time: '2026-12-01 09:00:00', type: 'deposit', amount: 10000, method: 'Bank Transfer' },
      { time: '2026-12-15 08:00:00', type: 'deposit', amount: 500, method: 'Bank Transfer' },
    ],
    history: TRADES,
  };
  fs.writeFileSync(file, JSON.stringify({ accounts: [entry] }, null, 1));
  return file;
}

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-stats-'));
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_ACCOUNTS: accountsFile() } });
  ({ browser, page } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  const login = await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a).then(() => 'ok', (e) => String(e && e.message || e)), ACCOUNT);
  assert.equal(login, 'ok', 'logged in to the account of this test');
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const cell = (key, col) => page.$eval(`#statsContent tr[data-key="${key}"] [data-col="${col}"]`, (td) => td.textContent);

test('the day of +50, -20, +30 reads 66.67 % and 2.00; the deposits are no trades; percentage and balance from the list\'s start', async (t) => {
  const served = await page.evaluate(() => window.ZOLT.mt.getHistoryOrders(365, { force: true }).then((r) => (r.data.orders || []).length));
  if (served !== TRADES.length) {
    t.skip(`the stand-in in ${BUILD_DIR} serves ${served} closed trades of the accounts file's "history" (a stand-in build with that field is needed)`);
    return;
  }
  await page.click('#iconRail [data-rail="stats"]');
  await page.waitForSelector('#statsContent tr[data-key="2026-12-15"]', { timeout: 20000 });

  const day = {};
  for (const col of ['date', 'trades', 'pnl', 'winRate', 'ratio', 'deposit', 'withdraw', 'balance', 'pct']) day[col] = await cell('2026-12-15', col);
  const broker = await page.evaluate(() => window.ZOLT.mt.getAccountInfo(false, { force: true }).then((r) => r.data.balance));
  assert.equal(broker, 10560, 'the broker books the deposits and the three results');
  assert.deepEqual(day, {
    date: '2026.12.15（周二）', trades: '3', pnl: '+60.00', winRate: '66.67%', ratio: '2.00', deposit: '+500.00', withdraw: '0.00',
    balance: broker.toFixed(2), pct: '+0.57',                     // +60 on the start of 10560 - 60
  });
  assert.deepEqual(
    { trades: await cell('2026-12-01', 'trades'), deposit: await cell('2026-12-01', 'deposit'), balance: await cell('2026-12-01', 'balance') },
    { trades: '0', deposit: '+10000.00', balance: '10500.00' }, 'a day of cash flow only: no trade, the start plus no result');
  const total = await page.$$eval('#statsContent tr.stats-total td', (tds) => Object.fromEntries(tds.map((td) => [td.dataset.col, td.textContent])));
  assert.equal(total.date, '合计');
  assert.equal(total.trades, '3');
  assert.equal(total.balance, broker.toFixed(2));
  assert.equal(total.pct, '+0.57', 'the total result on the start');
  assert.equal(await page.$eval('#statsContent [data-kpi="deposit"] b', (b) => b.textContent), '+10500.00');

  // The month calendar shows the same day with its count and lots.
  await page.click('#statsContent [data-stats-tab="dayCal"]');
  const calDay = await page.$eval('#statsContent .stats-cal-day[data-day="2026-12-15"]', (d) => ({ text: d.textContent, title: d.title }));
  assert.match(calDay.text, /\+60\.00.*3笔 · 0\.35手.*\+0\.60%/, 'the calendar: +60 on the 10000 held at the end of the day before');
  assert.equal(calDay.title, '2026-12-15 · 相对上日余额');
});

test("today's largest floating loss is listed and stays after the position closes; the balance follows the close", async (t) => {
  const served = await page.evaluate(() => window.ZOLT.mt.getHistoryOrders(365).then((r) => (r.data.orders || []).length));
  if (served < TRADES.length) {
    t.skip(`the stand-in in ${BUILD_DIR} does not serve the accounts file's "history"`);
    return;
  }
  if (await page.evaluate(() => window.ZOLT.activity.getActive()) !== 'stats') await page.click('#iconRail [data-rail="stats"]');
  await page.click('#statsContent [data-stats-tab="list"]');
  const ticket = await page.evaluate(async () => {
    const reply = await window.ZOLT.mt.orderSend({ symbol: 'EURUSD', volume: 0.1, side: 'buy', comment: 'ZOLT_PANEL' });
    await window.ZOLT.positions.syncFromMt({ force: true });
    return reply.data.ticket;
  });
  // Bought at the ask and valued at the bid of a frozen market: the position floats at minus the spread.
  const low = await waitFor('a floating loss recorded for today', () => page.evaluate(() => {
    const x = window.ZOLT.floatTrack.read('day', '2026-12-16');
    return x.maxL < 0 ? x : null;
  }), 10000);
  await page.evaluate((tk) => window.ZOLT.positions.closePosition(tk), ticket);
  await page.waitForSelector('#statsContent tr[data-key="2026-12-16"] [data-col="trades"]', { timeout: 20000 });
  await waitFor('the close listed', async () => (await cell('2026-12-16', 'trades')) === '1', 20000);
  const broker = await page.evaluate(() => window.ZOLT.mt.getAccountInfo(false, { force: true }).then((r) => r.data.balance));
  assert.ok(broker < 10560, 'the spread was paid');
  const signed = (v) => `${v > 0 ? '+' : v < 0 ? '-' : ''}${Math.abs(v).toFixed(2)}`;
  assert.equal(await cell('2026-12-16', 'maxL'), signed(low.maxL), 'the loss stays recorded with the position gone');
  assert.equal(await cell('2026-12-16', 'balance'), broker.toFixed(2));
  assert.equal(await cell('2026-12-15', 'balance'), '10560.00', 'the day before keeps the balance it ended with');
});
