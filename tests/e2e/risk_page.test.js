// The risk page in Chromium against the real core and the stand-in bridge: a first save without a
// password sets one up and then saves; lifting a stored forced stop needs the right password (a
// wrong one keeps the ticket silent, the right one lets one order through, counted in the
// stand-in's trace); starting and stopping the engine, changing the password and clearing the log
// need it too, and a cancelled dialog does nothing. The statistics float counts today's triggers
// of this account and stays inside the chart when dragged and resized.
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
const PASSWORD = 'calm-trader-7';

let host, browser, page, trace;

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const stored = (key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) || 'null'), key);
const text = (sel) => page.textContent(sel);
const dialogShown = () => page.isVisible('#riskPwdModal');
const toastSays = (want) => waitFor(`the toast "${want}"`, async () => (await page.isVisible('#riskToast')) && (await text('#riskToast')) === want, 8000);
const guardOk = () => page.evaluate((id) => window.ZOLT.openGuard.check({ accountId: id }).ok, ACCOUNT);

// The ticket trades from the chart, where the quotes are live.
async function toChart() {
  await page.click('#iconRail [data-rail="chart"]');
  await waitFor('a live quote on the chart', () => page.evaluate(() => !!window.ZOLT.chart.getSymbol() && window.ZOLT.chart.getBid() > 0), 20000);
}
async function toRisk() {
  await page.click('#btnNavRisk');
  await page.waitForSelector('#riskPage', { state: 'visible' });
}

async function loginAndOpenRisk() {
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the session', () => page.evaluate(() => window.__ready > 0), 20000);
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-risk-page-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  ({ browser, page } = await openPage(host, '/index.html'));
  await page.addInitScript(() => {
    window.__ready = 0;
    window.addEventListener('zolt:mt-ready', () => { window.__ready += 1; });
  });
  // A forced stop left from an earlier session, limits an earlier version stored nested under
  // `values`, and no risk password yet.
  await page.evaluate((id) => {
    localStorage.removeItem('zolt_risk_auth');
    localStorage.setItem('zolt_risk_settings', JSON.stringify({ enabled: {}, values: { maxTotalLots: 2.5, maxSingleLoss: 45 }, version: 1 }));
    localStorage.setItem('zolt_risk_engine_map_v1', JSON.stringify({ [id]: { accountId: id, running: false, status: 'stopped', triggerCount: 1 } }));
  }, ACCOUNT);
  await page.reload({ waitUntil: 'load' });
  await loginAndOpenRisk();
  await toRisk();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the page shows the stored stop, the lock note and the account, and opens no dialog by itself', async () => {
  assert.equal(await text('#riskStatusBadge'), '强行停止');
  assert.equal(await page.isEnabled('#riskResumeBtn'), true);
  assert.equal(await text('#riskEngineBtn'), '▶ 启动引擎');
  assert.match(await text('.risk-lock-note'), /自律锁/);
  await waitFor('the account in the strip', async () => (await text('#riskStrip [data-strip="account"] .risk-strip-value')) === '5001001', 5000);
  assert.equal(await dialogShown(), false);
  assert.equal(await text('#riskFootText'), '尚未设置风控密码 — 点击保存将先引导设置密码');
});

test('a first save without a password opens the setup dialog and saves right after the password is set', async () => {
  assert.deepEqual([await page.inputValue('#riskParamsPane [data-rule-field="maxTotalLots"]'), await page.inputValue('#riskParamsPane [data-rule-field="maxSingleLoss"]')],
    ['2.5', '45'], 'the limits stored nested are shown');
  await page.fill('#riskParamsPane [data-rule-field="maxDailyTrades"]', '0');
  assert.equal(await page.isVisible('#riskDirtyNotice'), true);
  assert.equal(await text('#riskDirtyNotice'), '有未保存的参数修改 — 点击保存并输入风控密码后生效');
  const before = await stored('zolt_risk_settings');
  await page.click('#riskSaveBtn');
  assert.equal(await dialogShown(), true);
  assert.equal(await text('#riskPwdTitle'), '设置风控密码');
  assert.equal(await text('#riskPwdSub'), '首次使用风控：设置密码后，每次修改风控参数都需要输入此密码');

  await page.fill('#riskPwd-new', '12345');
  await page.fill('#riskPwd-confirm', '12345');
  await page.click('#riskPwdOk');
  assert.equal(await text('#riskPwdError'), '密码至少 6 位');
  await page.fill('#riskPwd-new', PASSWORD);
  await page.fill('#riskPwd-confirm', PASSWORD + 'x');
  await page.click('#riskPwdOk');
  assert.equal(await text('#riskPwdError'), '两次输入不一致');
  assert.deepEqual(await stored('zolt_risk_settings'), before, 'nothing saved yet');
  assert.equal(await stored('zolt_risk_auth'), null, 'and no password stored');

  await page.fill('#riskPwd-confirm', PASSWORD);
  await page.press('#riskPwd-confirm', 'Enter');
  await waitFor('the dialog to close', async () => !(await dialogShown()), 10000);
  await toastSays('风控参数已保存并生效');
  const settings = await stored('zolt_risk_settings');
  assert.equal(settings.version, 1);
  assert.equal(settings.maxDailyTrades, 1, 'a count of 0 is stored as 1');
  assert.deepEqual([settings.maxTotalLots, settings.maxSingleLoss, 'values' in settings], [2.5, 45, false], 'written flat, the nested limits kept');
  const auth = await stored('zolt_risk_auth');
  assert.equal(auth.v, 2);
  assert.ok(auth.iter >= 210000);
  assert.equal(JSON.stringify(auth).includes(PASSWORD), false);
  assert.match(await text('#riskFootText'), /^参数已生效 · \d{2}:\d{2}:\d{2}$/);
  assert.equal(await page.isVisible('#riskDirtyNotice'), false);
  assert.equal(await page.inputValue('#riskParamsPane [data-rule-field="maxDailyTrades"]'), '1');
});

test('"恢复交易" needs the password: a wrong one keeps the stop and the ticket silent, the right one lets one order through', async () => {
  assert.equal(await guardOk(), false, 'the stored stop blocks new orders');
  const sent = traced('order_send').length;
  await toChart();
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await page.click('#tradeBuyBtn');
  assert.equal(await page.isVisible('#riskOpenBlockModal'), true, 'the ticket refuses');
  await page.click('#riskOpenBlockOk');
  await page.click('#tradeCloseBtn');

  await toRisk();
  await page.click('#riskResumeBtn');
  assert.equal(await text('#riskPwdTitle'), '输入风控密码');
  assert.equal(await text('#riskPwdSub'), '风控参数修改需要密码验证后才能生效');
  await page.fill('#riskPwd-current', 'not-the-password');
  await page.press('#riskPwd-current', 'Enter');
  await waitFor('the refusal', async () => (await text('#riskPwdError')) === '密码错误', 10000);
  assert.equal(await page.evaluate(() => window.ZOLT.risk.getStatus()), 'stopped');
  assert.equal(await guardOk(), false);
  assert.equal((await stored('zolt_risk_engine_map_v1'))[ACCOUNT].status, 'stopped');

  await page.fill('#riskPwd-current', PASSWORD);
  await page.click('#riskPwdOk');
  await waitFor('the dialog to close', async () => !(await dialogShown()), 10000);
  await toastSays('已恢复交易（解除强行停止）');
  assert.equal(await page.evaluate(() => window.ZOLT.risk.getStatus()), 'normal');
  assert.equal((await stored('zolt_risk_engine_map_v1'))[ACCOUNT].status, 'normal');
  await waitFor('the badge', async () => (await text('#riskStatusBadge')) === '正常', 5000);
  assert.equal(await page.isEnabled('#riskResumeBtn'), false);
  assert.equal(await guardOk(), true);
  assert.equal(traced('order_send').length, sent, 'nothing was sent while stopped');

  await toChart();
  await page.keyboard.press('F9');
  await page.waitForSelector('#tradePanelWindow', { state: 'visible' });
  await page.click('#tradeBuyBtn');
  await waitFor('one order at the broker', () => traced('order_send').length === sent + 1, 10000)
    .catch(async (e) => { throw new Error(`${e.message}; the ticket says: ${await text('#tradeHint')}`); });
  await page.waitForTimeout(600);
  assert.equal(traced('order_send').length, sent + 1);
  assert.equal(await page.isVisible('#riskOpenBlockModal'), false);
  await waitFor('the log entry', () => page.evaluate(() => window.ZOLT.risk.getLogs().some((e) => e.rule === '手动恢复' && e.action === '恢复操作')), 5000);
  await page.click('#tradeCloseBtn');
  await toRisk();
  // The entry arrived while the rules tab showed: the logs tab carries a dot until opened.
  assert.equal(await page.isVisible('#riskLogDot'), true);
  await page.click('#riskTabLogs');
  assert.equal(await page.isVisible('#riskLogDot'), false);
  assert.equal(await text('#riskLogTable tbody tr:first-child .risk-log-rule'), '手动恢复');
  await page.click('#riskTabParams');
});

test('starting and stopping the engine asks the password; cancel and a wrong one change nothing', async () => {
  const running = () => page.evaluate(() => window.ZOLT.risk.isRunning());
  assert.equal(await running(), false);
  await page.click('#riskEngineBtn');
  assert.equal(await text('#riskPwdTitle'), '输入风控密码');
  await page.click('#riskPwdCancel');
  assert.equal(await dialogShown(), false);
  assert.equal(await running(), false);

  await page.click('#riskEngineBtn');
  await page.fill('#riskPwd-current', 'wrong-one');
  await page.click('#riskPwdOk');
  await waitFor('the refusal', async () => (await text('#riskPwdError')) === '密码错误', 10000);
  // A click on the backdrop closes the dialog too.
  await page.mouse.click(5, 5);
  assert.equal(await dialogShown(), false);
  assert.equal(await running(), false);

  // The user's own switches are the engine changes without a reason; a held Enter is one switch.
  await page.evaluate(() => {
    window.__switches = 0;
    window.addEventListener('zolt:risk-engine-changed', (e) => { if (!e.detail || !e.detail.reason) window.__switches += 1; });
  });
  await page.click('#riskEngineBtn');
  await page.fill('#riskPwd-current', PASSWORD);
  await page.press('#riskPwd-current', 'Enter');
  await page.press('#riskPwd-current', 'Enter').catch(() => { /* the dialog may already be gone */ });
  await page.click('#riskPwdOk', { timeout: 300 }).catch(() => { /* likewise */ });
  await toastSays('风控引擎已启动');
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__switches), 1, 'one start for one confirmed intent');
  assert.equal(await running(), true);
  assert.equal((await stored('zolt_risk_engine_map_v1'))[ACCOUNT].running, true);
  assert.equal(await text('#riskEngineBtn'), '◼ 停止引擎');
  assert.equal(await page.getAttribute('#riskEngineBtn', 'title'), '点击停止风控引擎（需风控密码）');

  await page.click('#riskEngineBtn');
  await page.fill('#riskPwd-current', PASSWORD);
  await page.click('#riskPwdOk');
  await toastSays('风控引擎已停止');
  assert.equal(await running(), false);
  assert.equal(await text('#riskEngineBtn'), '▶ 启动引擎');
});

test('changing the password: wrong current, short and different new ones are refused; the new one then works', async () => {
  await page.click('#riskPwdBtn');
  assert.equal(await text('#riskPwdTitle'), '修改风控密码');
  const fill = async (current, next, confirm) => {
    await page.fill('#riskPwd-current', current);
    await page.fill('#riskPwd-new', next);
    await page.fill('#riskPwd-confirm', confirm);
    await page.click('#riskPwdOk');
  };
  await fill(PASSWORD, '123', '123');
  assert.equal(await text('#riskPwdError'), '新密码至少 6 位');
  await fill(PASSWORD, 'next-pass-1', 'next-pass-2');
  assert.equal(await text('#riskPwdError'), '两次新密码不一致');
  await fill('wrong-current', 'next-pass-1', 'next-pass-1');
  await waitFor('the refusal', async () => (await text('#riskPwdError')) === '当前密码错误', 10000);
  await fill(PASSWORD, 'next-pass-1', 'next-pass-1');
  await toastSays('风控密码已修改');
  assert.equal(await dialogShown(), false);
  assert.equal(await page.evaluate(() => window.ZOLT.riskAuth.verify('next-pass-1')), true);
});

test('the statistics float counts today\'s triggers of this account, drags and resizes inside the chart, and hides', async () => {
  await toChart();
  // Today's entry, yesterday's and another account's, as the engine's log holds them.
  await page.evaluate((id) => {
    const p = (n) => String(n).padStart(2, '0');
    const day = (d) => `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
    const now = new Date();
    const yesterday = new Date(now.getTime() - 86400000);
    const map = JSON.parse(localStorage.getItem('zolt_risk_logs_map_v1') || '{}');
    const entry = (time, accountId) => ({ time, rule: '限制单笔手数', group: 'position', action: '强平出场', detail: 'x', accountId });
    map[id] = [entry(`${day(now)} 00:00:01`, id), entry(`${day(yesterday)} 23:59:59`, id), ...(map[id] || [])];
    map['MT5:Other:1'] = [entry(`${day(now)} 00:00:02`, 'MT5:Other:1')];
    localStorage.setItem('zolt_risk_logs_map_v1', JSON.stringify(map));
  }, ACCOUNT);
  // The chart toolbar's button is not drawn yet; the float is opened the way it will call it.
  await page.evaluate(() => window.ZOLT.riskStats.setVisible(true));
  await page.waitForSelector('#chartRiskFloat', { state: 'visible' });
  const rows = await page.evaluate(() => window.ZOLT.riskStats.getRows());
  assert.ok(rows.length > 0);
  assert.equal(rows.find((r) => r.label === '限制单笔手数').count, 1);
  assert.equal(await page.locator('#chartRiskFloat .risk-stats-row').count(), rows.length);
  assert.equal(await page.textContent('#chartRiskFloat .risk-stats-row.is-hot .risk-stats-label'), '限制单笔手数');

  const inside = () => page.evaluate(() => {
    const f = document.getElementById('chartRiskFloat').getBoundingClientRect();
    const c = document.getElementById('chartContainer').getBoundingClientRect();
    return f.left >= c.left - 0.5 && f.top >= c.top - 0.5 && f.right <= c.right + 0.5 && f.bottom <= c.bottom + 0.5;
  });
  const head = await page.locator('#chartRiskFloat .risk-stats-head').boundingBox();
  await page.mouse.move(head.x + 40, head.y + 10);
  await page.mouse.down();
  await page.mouse.move(head.x + 2000, head.y + 2000, { steps: 5 });
  await page.mouse.up();
  assert.equal(await inside(), true, 'dragged far out, it stays inside the chart');
  const grip = await page.locator('#chartRiskFloat .risk-stats-resize').boundingBox();
  await page.mouse.move(grip.x + 6, grip.y + 6);
  await page.mouse.down();
  await page.mouse.move(grip.x - 600, grip.y - 600, { steps: 5 });
  await page.mouse.up();
  const box = await page.locator('#chartRiskFloat').boundingBox();
  assert.deepEqual([Math.round(box.width), Math.round(box.height)], [360, 420], 'not smaller than 360 × 420');
  const geo = await stored('zolt_risk_stats_v5');
  assert.equal(geo.visible, true);
  assert.match(geo.left, /^\d+px$/);
  assert.match(geo.top, /^\d+px$/);
  assert.deepEqual([geo.width, geo.height], [360, 420]);

  await page.click('#chartRiskFloat .risk-stats-close');
  assert.equal(await page.isVisible('#chartRiskFloat'), false);
  assert.equal((await stored('zolt_risk_stats_v5')).visible, false);
});

test('"清空日志" asks the password and empties this account\'s log', async () => {
  await toRisk();
  await page.click('#riskTabLogs');
  assert.notEqual(await text('#riskLogCount'), '0');
  await page.click('#riskClearLogsBtn');
  assert.equal(await text('#riskPwdTitle'), '输入风控密码');
  await page.fill('#riskPwd-current', 'next-pass-1');
  await page.press('#riskPwd-current', 'Enter');
  await toastSays('风控日志已清空');
  assert.deepEqual(await page.evaluate(() => window.ZOLT.risk.getLogs()), []);
  await waitFor('the empty table', async () => (await text('#riskLogTable tbody')) === '暂无风控触发记录', 5000);
  assert.equal(await text('#riskLogCount'), '0');
  assert.equal((await stored('zolt_risk_logs_map_v1'))['MT5:Other:1'].length, 1, 'another account\'s log is kept');
});
