// The expert-advisor view's process and log tabs follow the interface language, in Chromium against
// the real core, the real runtime and the stand-in bridge: a signed-in trader starts a strategy
// from the strategy window, switches the language in the settings dialog and opens the rail's ZEA
// view; both tabs read in English, and switching back while they show returns the simplified
// Chinese texts, down to the empty process tab after the strategy is removed.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, homeWithStrategies } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server with the clock frozen, so the market is open.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const FIXTURES = path.join(__dirname, 'fixtures', 'strategies');
const MA = 'com.test.ea.ma-probe';

let host, browser, page;
const dialogs = [];

before(async () => {
  const home = homeWithStrategies(FIXTURES, '/tmp/zolt-ea-lang-');
  host = await startTestHost({ home, env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  page.on('dialog', (d) => { dialogs.push({ type: d.type(), text: d.message() }); d.accept(); });
  await signIn(opened, MT5);
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M1'));
  await waitFor('EURUSD M1 bars and a quote', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'EURUSD'
    && window.ZOLT.chart.getCandles().length > 20 && window.ZOLT.chart.getBid() > 0), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const text = (sel) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, sel);

async function showEaTab(tab) {
  if (!(await page.isVisible('#eaArea'))) await page.click('#iconRail [data-rail="ea"]');
  await page.click(`#eaArea .ea-rail-tab[data-ea-tab="${tab}"]`);
}

// The language as a trader sets it: the gear, the language tab, the button, Escape.
async function chooseLanguage(key) {
  await page.click('#navSettingsBtn');
  await page.click('#settingsModal .settings-tab[data-tab="lang"]');
  await page.click(`#settingsPaneLang [data-lang="${key}"]`);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#settingsModal', { state: 'hidden' });
}

// What the process tab shows of the strategy's row and around it.
const processView = () => page.evaluate((id) => {
  const row = document.querySelector(`#zeaProcessBody tr[data-ea-id="${id}"]`);
  const power = row?.querySelector('.zea-power');
  return {
    count: document.getElementById('zeaProcessCount').textContent,
    tab: document.querySelector('#eaArea .ea-rail-tab[data-ea-tab="process"]').textContent,
    heads: [...document.querySelectorAll('#eaRailProcess thead th')].map((th) => th.textContent),
    views: [...document.querySelectorAll('#eaRailProcess .zea-proc-view')].map((b) => b.textContent),
    type: row ? row.children[2].textContent : null,
    hint: power ? power.title : null,
    actions: row ? [...row.querySelectorAll('.zea-proc-actions button')].map((b) => b.textContent) : [],
  };
}, MA);

const logView = () => page.evaluate(() => ({
  clear: document.getElementById('zeaLogClearBtn').textContent,
  heads: [...document.querySelectorAll('#eaRailLog thead th')].map((th) => th.textContent),
  level: document.querySelector('#zeaLogBody tr.zea-log-row .zea-log-level')?.textContent ?? null,
  filters: [...document.querySelectorAll('#zeaLogFilter option')].map((o) => o.textContent),
  count: document.getElementById('zeaLogCount').textContent,
  page: document.getElementById('zeaLogPage').textContent,
  pager: [document.getElementById('zeaLogPrev').textContent, document.getElementById('zeaLogNext').textContent],
}));

test('started strategy, language English: the process and log tabs read in English', async () => {
  await showEaTab('strategy');
  await page.click('#eaPageOpenPanel');
  await page.click(`#eaPluginList .ea-plugin-card[data-ea-id="${MA}"]`);
  await page.waitForSelector(`#eaPluginList .ea-plugin-card.is-selected[data-ea-id="${MA}"]`);
  await page.click('#eaPanelStart');
  await waitFor('the strategy running', () => page.evaluate((id) => window.ZOLT.ea.getAllStates()
    .some((s) => s.eaId === id && s.status === 'running'), MA), 15000);
  await waitFor('its first prints', () => page.evaluate((id) => window.ZOLT.eaLog.getPrintEntries().some((e) => e.eaId === id), MA), 15000);
  if (await page.isVisible('#eaPanelClose')) await page.click('#eaPanelClose');

  await chooseLanguage('en');
  await page.click('#iconRail [data-rail="chart"]');
  await showEaTab('process');
  await page.waitForSelector(`#zeaProcessBody tr[data-ea-id="${MA}"]`);
  const proc = await waitFor('the English process tab', async () => {
    const v = await processView();
    return v.count === '1 processes' ? v : null;
  });
  assert.equal(proc.tab, 'ZEA Processes (1)');
  // Headers without an English text keep the module's own (simplified Chinese) one.
  assert.deepEqual(proc.heads, ['Name', 'Magic', 'Type', '开关', 'Symbol', '周期', 'Started', 'Running for', 'Log', 'Action', 'Profit']);
  assert.equal(proc.type, 'Expert');
  assert.equal(proc.hint, 'Click to switch off');
  assert.deepEqual(proc.actions, ['Parameters', 'Remove']);
  for (const zh of ['共 1 个进程', '名称', '运行时长', '智能交易', '点击关闭']) {
    assert.ok(!(await text('#eaRailProcess')).includes(zh) && !proc.hint.includes(zh), `still shows ${zh}`);
  }

  await showEaTab('log');
  await waitFor('the printed rows', async () => (await logView()).level !== null);
  const log = await logView();
  assert.equal(log.clear, 'Clear log');
  assert.equal(log.level, 'Info');
  assert.deepEqual(log.heads, ['Time', '级别', 'Source', 'Message']);
  assert.deepEqual(log.filters, ['All', 'Today', 'Yesterday', 'Last 7 days']);
  assert.match(log.count, /^\d+ entries$/);
  assert.match(log.page, /^Page \d+ of \d+$/);
  assert.deepEqual(log.pager, ['Previous', 'Next']);
});

test('back to simplified Chinese while the tabs show: the texts are the view\'s own again', async () => {
  await chooseLanguage('zh-CN');
  const log = await waitFor('the Chinese log tab', async () => {
    const v = await logView();
    return v.clear === '清空日志' ? v : null;
  });
  assert.equal(log.level, '信息');
  assert.deepEqual(log.filters, ['全部', '今天', '昨天', '近7天']);
  assert.match(log.count, /^共 \d+ 条$/);
  assert.match(log.page, /^第 \d+ \/ \d+ 页$/);
  assert.deepEqual(log.pager, ['上一页', '下一页']);

  await showEaTab('process');
  const proc = await waitFor('the Chinese process tab', async () => {
    const v = await processView();
    return v.count === '共 1 个进程' ? v : null;
  });
  assert.equal(proc.tab, 'ZEA进程 (1)');
  assert.equal(proc.type, '智能交易');
  assert.equal(proc.hint, '点击关闭');
  assert.deepEqual(proc.actions, ['参数', '删除']);
  assert.deepEqual(proc.views, ['列表', '卡片']);

  // Removed (asked first), the tab says how to get a process.
  await page.click(`#zeaProcessBody tr[data-ea-id="${MA}"] .zea-link.is-danger`);
  await waitFor('the empty tab', () => page.isVisible('#zeaProcessEmpty'), 15000);
  assert.ok(dialogs.some((d) => d.type === 'confirm' && d.text.startsWith('确定删除 ZEA 进程「MA Probe」？')), JSON.stringify(dialogs));
  assert.equal(await text('#zeaProcessEmpty'), '暂无已加载的 ZEA 进程（请先将策略挂到图表或启动）');
  assert.equal(await text('#zeaProcessCount'), '共 0 个进程');
  assert.equal(await text('#eaArea .ea-rail-tab[data-ea-tab="process"]'), 'ZEA进程');
});
