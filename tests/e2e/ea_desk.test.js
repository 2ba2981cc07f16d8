// Strategies from the trader's own strategies folder, in Chromium against the real core, the real
// runtime and the stand-in bridge, started and stopped with clicks in the strategy window and the
// process tab. What reaches the broker is counted in the stand-in's request trace.
//   - a moving-average expert on EURUSD M1, confirmed once, runs in a worker: it draws its averages
//     on the chart, prints to the strategy log, shows a process row, and its one signal (asked twice
//     at once) reaches the broker as one order with its magic and comment;
//   - stopping it ends its worker: no request of it reaches the stand-in afterwards;
//   - under a forced stop of the risk centre its order is refused and nothing is sent;
//   - a manifest whose entry is "../x.js" is refused before anything is read;
//   - a strategy stuck in an endless loop is ended and reported while the page keeps answering clicks;
//   - a strategy that tries every road to the command channel gets through none of them.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, homeWithStrategies, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const ACCOUNT = 'MT5:ZoltSim-Demo:5001001';
// A Wednesday morning on the demo server with the clock frozen: the bars and both averages hold
// still, so the expert has exactly one signal.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);
const FIXTURES = path.join(__dirname, 'fixtures', 'strategies');
const MA = 'com.test.ea.ma-probe';
const MA_MAGIC = 77001;

let host, browser, page, trace;
const dialogs = [];

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const ordersOf = (magic) => traced('order_send').filter((e) => Number(e.magic) === magic);
const usdcadQuotes = () => traced('get_symbol_quote').filter((e) => e.symbol === 'USDCAD').length;
const stateOf = (id) => page.evaluate((eaId) => window.ZOLT.ea.getAllStates().find((s) => s.eaId === eaId) || null, id);
const statusIs = (id, status, limitMs = 15000) =>
  waitFor(`${id} ${status}`, async () => (await stateOf(id))?.status === status, limitMs);
const printed = () => page.evaluate(() => window.ZOLT.eaLog.getPrintEntries().map((e) => `${e.eaId}|${e.msg}`));

before(async () => {
  const home = homeWithStrategies(FIXTURES, '/tmp/zolt-ea-desk-');
  trace = path.join(home, 'bridge-trace.jsonl');
  host = await startTestHost({ home, env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  const opened = await openPage(host, '/index.html');
  ({ browser, page } = opened);
  page.on('dialog', (d) => { dialogs.push({ type: d.type(), text: d.message() }); d.accept(); });
  await signIn(opened, MT5);
  await page.evaluate(() => window.ZOLT.chart.openSymbol('EURUSD', 'M1'));
  await waitFor('EURUSD M1 bars and a quote', () => page.evaluate(() => window.ZOLT.chart.getSymbol() === 'EURUSD'
    && window.ZOLT.chart.getTimeframe() === 'M1' && window.ZOLT.chart.getCandles().length > 20 && window.ZOLT.chart.getBid() > 0), 20000);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

async function showEaTab(tab) {
  if (!(await page.isVisible('#eaArea'))) await page.click('#iconRail [data-rail="ea"]');
  await page.click(`#eaArea .ea-rail-tab[data-ea-tab="${tab}"]`);
}

// Opens the strategy window from the rail, selects the plug-in and presses its start button.
async function startFromPanel(id) {
  await showEaTab('strategy');
  await page.click('#eaPageOpenPanel');
  await page.waitForSelector(`#eaPluginList .ea-plugin-card[data-ea-id="${id}"]`, { timeout: 10000 }).catch(async (e) => {
    const listed = await page.$$eval('#eaPluginList .ea-plugin-card', (cards) => cards.map((c) => c.dataset.eaId));
    const flagged = await page.evaluate(() => window.ZOLT.eaRegistry.getFlagged());
    throw new Error(`${e.message}\nlisted: ${listed.join(', ')}\nflagged: ${JSON.stringify(flagged)}`);
  });
  await page.click(`#eaPluginList .ea-plugin-card[data-ea-id="${id}"]`);
  await page.waitForSelector(`#eaPluginList .ea-plugin-card.is-selected[data-ea-id="${id}"]`);
  await page.click('#eaPanelStart');
}

async function closePanel() {
  if (await page.isVisible('#eaPanelClose')) await page.click('#eaPanelClose');
}

test('the moving-average expert runs in a worker: it draws, prints, shows its process row and sends its one signal once', async () => {
  await startFromPanel(MA);
  await statusIs(MA, 'running');
  const state = await stateOf(MA);
  assert.equal(state.sandbox, 'worker');
  assert.equal(state.ctx.symbol, 'EURUSD');
  assert.equal(state.ctx.timeframe, 'M1');
  const trust = dialogs.filter((d) => d.type === 'confirm');
  assert.equal(trust.length, 1, 'a plug-in of the strategies folder is confirmed before its first start');
  assert.ok(trust[0].text.includes('MA Probe') && trust[0].text.includes(MA), trust[0].text);

  await waitFor('the order at the broker', () => ordersOf(MA_MAGIC).length > 0, 15000);
  await waitFor('a later tick', async () => (await printed()).filter((m) => m.startsWith(`${MA}|MA fast=`)).length >= 3, 15000);
  assert.equal(ordersOf(MA_MAGIC).length, 1, 'the signal asked twice at once; one order reached the broker');
  const [order] = ordersOf(MA_MAGIC);
  assert.equal(order.symbol, 'EURUSD');
  assert.equal(order.volume, 0.01);
  const positions = await page.evaluate(async () => window.ZOLT.mt.mapBridgePositions(await window.ZOLT.mt.getPositions({ force: true })));
  const mine = positions.filter((p) => Number(p.magic) === MA_MAGIC);
  assert.equal(mine.length, 1);
  assert.equal(mine[0].comment, `MA Probe#${MA_MAGIC}`, 'the broker holds the strategy\'s comment with its magic');

  // Its two averages are drawn over the chart.
  await waitFor('the drawing layer', () => page.evaluate((id) => {
    const c = document.getElementById('chartEaDrawLayer');
    return !!c && !c.hidden && window.ZOLT.eaChartDraw.layerIds().includes(id);
  }, MA));

  await closePanel();
  await showEaTab('log');
  await waitFor('the strategy\'s prints in the log tab', async () => (await page.textContent('#zeaLogBody')).includes('MA fast='));
  await showEaTab('process');
  const row = `#zeaProcessBody tr[data-ea-id="${MA}"]`;
  await page.waitForSelector(row);
  assert.match(await page.textContent(row), /MA Probe/);
  assert.equal((await page.textContent(`${row} .zea-power`)).trim(), 'ON');
});

test('stopping the expert ends its worker: none of its requests reach the broker afterwards', async () => {
  assert.ok(usdcadQuotes() > 0, 'each tick asks the broker for a USDCAD quote');
  await page.click(`#zeaProcessBody tr[data-ea-id="${MA}"] .zea-power`);
  await statusIs(MA, 'idle');
  await page.waitForTimeout(500);                 // a request already on its way is let through
  const after = usdcadQuotes();
  await page.waitForTimeout(3500);                // more than three of its tick periods
  assert.equal(usdcadQuotes(), after);
  assert.equal(await page.evaluate((id) => window.ZOLT.eaChartDraw.layerIds().includes(id), MA), false, 'its drawing is gone');
  assert.ok((await printed()).includes(`${MA}|MA Probe 已停止`));
});

test('under a forced stop the expert\'s order is refused and nothing reaches the broker', async () => {
  // Its position closed, the expert signals again as soon as it runs.
  const closed = await page.evaluate(async (magic) => {
    const rows = window.ZOLT.mt.mapBridgePositions(await window.ZOLT.mt.getPositions({ force: true }));
    const p = rows.find((r) => Number(r.magic) === magic);
    return window.ZOLT.mt.orderClose({ ticket: p.ticket, symbol: p.symbol, volume: p.volume, side: p.type });
  }, MA_MAGIC);
  assert.ok(closed && closed.ok !== false, JSON.stringify(closed));
  await page.evaluate((id) => localStorage.setItem('zolt_risk_engine_map_v1', JSON.stringify({ [id]: { status: 'stopped', running: true } })), ACCOUNT);
  const sent = traced('order_send').length;
  const confirms = dialogs.filter((d) => d.type === 'confirm').length;

  await showEaTab('process');
  await page.click(`#zeaProcessBody tr[data-ea-id="${MA}"] .zea-power`);
  await statusIs(MA, 'running');
  await waitFor('the refusal in the log', async () => (await printed()).some((m) => m.startsWith(`${MA}|`) && m.includes('受风控限制')), 15000);
  await page.waitForTimeout(1500);
  assert.equal(traced('order_send').length, sent, 'nothing was sent');
  assert.equal(dialogs.filter((d) => d.type === 'confirm').length, confirms, 'the same code is not confirmed twice');

  await page.click(`#zeaProcessBody tr[data-ea-id="${MA}"] .zea-power`);
  await statusIs(MA, 'idle');
  await page.evaluate(() => localStorage.removeItem('zolt_risk_engine_map_v1'));
});

test('a manifest whose entry leaves its folder is refused before anything is read', async () => {
  const before = dialogs.length;
  await startFromPanel('com.test.ea.escape');
  await statusIs('com.test.ea.escape', 'error');
  const state = await stateOf('com.test.ea.escape');
  assert.equal(state.lastError, '策略入口文件名无效: ../x.js');
  const shown = dialogs.slice(before);
  assert.ok(shown.some((d) => d.type === 'alert' && d.text.includes('策略入口文件名无效: ../x.js')), JSON.stringify(shown));
  assert.ok(!shown.some((d) => d.type === 'confirm'), 'nothing to trust: nothing was read');
  await closePanel();
});

test('an endless loop is ended and reported while the page keeps answering', async () => {
  await startFromPanel('com.test.ea.spin');
  await statusIs('com.test.ea.spin', 'running');
  await closePanel();
  // While its worker spins, the page still switches tabs on a click.
  await showEaTab('log');
  await page.waitForSelector('#eaRailLog', { state: 'visible' });
  await showEaTab('process');
  await page.waitForSelector('#eaRailProcess', { state: 'visible' });
  await statusIs('com.test.ea.spin', 'error', 30000);
  const state = await stateOf('com.test.ea.spin');
  assert.equal(state.lastError, '策略无响应（疑似死循环），已强制终止');
  const row = '#zeaProcessBody tr[data-ea-id="com.test.ea.spin"] .zea-power';
  await waitFor('the error in the switch', async () => ((await page.getAttribute(row, 'title')) || '').includes('疑似死循环'));
  assert.equal((await page.textContent(row)).trim(), 'OFF');
});

test('a strategy cannot reach the command channel from its worker', async (t) => {
  const sent = traced('order_send').length;
  await startFromPanel('com.test.ea.reach');
  await statusIs('com.test.ea.reach', 'running');
  const lines = await waitFor('its report', async () => {
    const all = (await printed()).filter((m) => m.startsWith('com.test.ea.reach|REACH '));
    return all.length >= 6 ? all : null;
  });
  t.diagnostic(lines.join('\n'));
  for (const line of lines) assert.ok(/: blocked|: absent$/.test(line), line);
  await page.waitForTimeout(500);
  assert.equal(traced('order_send').length, sent);
  await closePanel();
});
