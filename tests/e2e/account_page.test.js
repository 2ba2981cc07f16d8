// The account page in Chromium against the real core and the stand-in bridge, on an account of our
// own (5000 deposited, opened "2026-12-01 10:00:00", leverage 10) with the stand-in's clock frozen
// on Wednesday 16 December 2026: logged out it shows only the empty notice; a login while it is
// open fills the cards; the refresh button draws them again; a position's pushes move the margin
// into the warning band; the back button returns to the chart; a logout through the account menu
// clears it.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startTestHost, openPage, waitFor, BUILD_DIR } = require('./harness');

const PASSWORD = 'AcctDemo5!';
const ACCOUNT = { platform: 'MT5', server: 'ZoltSim-Acct', login: '5007007', password: PASSWORD };
const SIM_NOW = String(Date.UTC(2026, 11, 16, 8, 0, 0) / 1000);

let host, browser, page, home, consoleErrors;

function accountsFile() {
  const sim = path.join(BUILD_DIR, 'resources', 'ZOLTcore', 'ZOLTcore');
  const passwordHash = execFileSync(sim, ['--hash-password'], { input: PASSWORD }).toString().trim();
  const file = path.join(home, 'accounts.json');
  const entry = {
    platform: ACCOUNT.platform, server: ACCOUNT.server, login: ACCOUNT.login, passwordHash,
    name: 'Account Demo', company: 'ZoltSim', currency: 'USD', leverage: 10, symbolSuffix: '', commissionPerLot: 0,
    accessPoints: ['127.0.0.1:443'], registration: '2026-12-01 10:00:00', seedTrades: 0,
    cashflow: [{ time: '2026-12-01 10:00:00', type: 'deposit', amount: 5000, method: 'Bank Transfer' }],
  };
  fs.writeFileSync(file, JSON.stringify({ accounts: [entry] }, null, 1));
  return file;
}

before(async () => {
  home = fs.mkdtempSync(path.join(os.tmpdir(), 'zolt-account-'));
  host = await startTestHost({
    env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_SPREAD: '0', ZOLT_SIM_ACCOUNTS: accountsFile() },
  });
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const visible = (sel) => page.isVisible(sel);
const text = (id) => page.textContent('#' + id);
const money2 = (v) => Number(v).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

test('the account page: empty while logged out, the account\'s numbers, refresh, back and logout', async () => {
  await page.click('#iconRail [data-rail="account"]');
  await page.waitForSelector('#accountArea:not([hidden])');
  assert.deepEqual([await visible('#accountEmpty'), await visible('#accountCards')], [true, false]);
  assert.match(await page.textContent('#accountEmpty'), /ACCOUNT \/\/ OFFLINE[\s\S]*未连接交易账户[\s\S]*登录 MT4 \/ MT5 后显示实时资金终端/);

  // A login while the page is open fills it.
  const login = await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a).then(() => 'ok', (e) => String(e && e.message || e)), ACCOUNT);
  assert.equal(login, 'ok');
  await page.waitForSelector('#accountCards:not([hidden])', { timeout: 15000 });
  assert.equal(await visible('#accountEmpty'), false);
  assert.deepEqual({
    equity: await text('accountHeroEquity'), equityNote: await text('accountHeroEquityNote'),
    profit: await text('accountHeroProfit'), direction: await text('accountEquityDirection'),
    balance: await text('accountHeroBalance'), free: await text('accountMetricFree'),
    margin: await text('accountMetricMargin'), level: await text('accountMetricLevel'),
  }, {
    equity: '5,000.00', equityNote: 'USD · 实时净值', profit: '+0.00', direction: '— FLAT / 净值持平',
    balance: '5,000.00', free: '5,000.00', margin: '0.00', level: '—',
  });
  const head = (await text('accountPageHead')).replace(/\s+/g, ' ');
  for (const part of ['5007007', '@', 'ZoltSim-Acct', 'MT5', 'USD', '开户日期 2026-12-01', '交易天数 15']) {
    assert.ok(head.includes(part), `the header "${head}" holds "${part}"`);
  }
  assert.equal(await page.$eval('#accountCards', (c) => c.classList.contains('is-flat')), true);

  // The refresh button draws the account again (no position yet, so no push does it instead).
  await page.evaluate(() => { for (const id of ['accountHeroBalance', 'accountMetricFree']) document.getElementById(id).textContent = 'stale'; });
  await page.click('#accountRefreshBtn');
  await waitFor('the refreshed cards', () => text('accountHeroBalance').then((t) => t === '5,000.00'));
  assert.equal(await text('accountMetricFree'), '5,000.00');

  // A position of 0.3 lots at leverage 10 takes about two thirds of the equity as margin; its
  // pushes refresh the open page.
  const sent = await page.evaluate(() => window.ZOLT.mt.orderSend({ symbol: 'EURUSD', side: 'buy', volume: 0.3 })
    .then((r) => (r && r.ok !== false ? 'ok' : JSON.stringify(r)), (e) => String(e && e.message || e)));
  assert.equal(sent, 'ok');
  await waitFor('the margin of the position', () => text('accountMetricMargin').then((t) => t !== '0.00'));
  const broker = await page.evaluate(() => window.ZOLT.mt.getAccountInfo(false).then((r) => r.data));
  assert.ok(broker.margin > 0 && broker.marginLevel > 0 && broker.marginLevel < 200, `margin level ${broker.marginLevel}`);
  assert.equal(await text('accountMetricMargin'), money2(broker.margin));
  assert.equal(await text('accountMetricFree'), money2(broker.marginFree));
  assert.equal(await text('accountMetricLevel'), Number(broker.marginLevel).toFixed(1) + '%');
  assert.equal(await page.$eval('#accountMetricLevel', (e) => e.classList.contains('is-warning')), true);

  // Back to the chart and in again: the last summary shows at once.
  await page.click('#accountBackBtn');
  await page.waitForSelector('#accountArea', { state: 'hidden' });
  await page.click('#iconRail [data-rail="account"]');
  await page.waitForSelector('#accountArea:not([hidden]) #accountCards:not([hidden])');

  // Logging out through the account menu clears it to the empty notice at once.
  if (!(await visible('#userDropdown'))) await page.click('#userMenuBtn');
  await page.click('#menuLogout');
  await page.waitForSelector('#accountEmpty:not([hidden])', { timeout: 10000 });
  assert.deepEqual([await visible('#accountCards'), await text('accountPageHead')], [false, '']);
  assert.deepEqual(consoleErrors.filter((e) => /account/i.test(e)), []);
});
