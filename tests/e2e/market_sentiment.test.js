// The market-sentiment sheet in Chromium against the real core and the stand-in bridge: without an
// account it shows placeholder rows badged as the model; signed in, the up and down columns carry
// the points of the stand-in's own current bars, and a class tab and a timeframe are chosen by mouse.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startTestHost, openPage, waitFor, signIn } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, frozen, so every bar and quote holds still while we read.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, bootQuiet;

const badge = () => page.textContent('#sentimentSourceBadge');
const rowsOf = (list) => page.$$eval(`#${list} .sentiment-row`, (rows) => rows.map((r) => ({
  id: r.dataset.id,
  live: r.querySelector('.sentiment-stat-live').textContent,
  max: r.querySelector('.sentiment-stat-max').textContent,
  unmapped: r.classList.contains('is-unmapped'),
})));
const withNumbers = (rows) => rows.filter((r) => /^实时 \d+ 点$/.test(r.live) && /^MAX \d+ 点$/.test(r.max));

before(async () => {
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0' } });
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('without an account: placeholder rows in both columns, badged 模型推演, the same each time', async () => {
  await page.click('#btnMarketSentiment');
  await page.waitForSelector('#sentimentArea:not([hidden]) #sentimentUpList .sentiment-row', { timeout: 5000 });
  assert.equal(await badge(), '模型推演');
  const up = await rowsOf('sentimentUpList');
  const dn = await rowsOf('sentimentDnList');
  assert.equal(up.length + dn.length, 28, 'one row per forex pair');
  assert.equal(withNumbers(up).length + withNumbers(dn).length, 28);
  assert.equal(await page.textContent('#sentimentKpiUp'), String(up.length));
  await page.click('#sentimentRefreshBtn');
  await page.waitForTimeout(200);
  assert.deepEqual(await rowsOf('sentimentUpList'), up);
  assert.equal(await badge(), '模型推演');
  await page.click('#sentimentCloseBtn');
  await page.waitForSelector('#sentimentArea', { state: 'hidden', timeout: 5000 });
});

test('signed in: the columns read the stand-in\'s current bars; a tab and a timeframe by mouse', async () => {
  await signIn({ page, bootQuiet }, MT5);
  await page.click('#btnMarketSentiment');
  await waitFor('live rows', async () => (await badge()) === '实盘行情', 30000);
  const up = await rowsOf('sentimentUpList');
  const dn = await rowsOf('sentimentDnList');
  const live = [...withNumbers(up), ...withNumbers(dn)];
  assert.ok(live.length >= 14, `the stand-in's fourteen pairs have numbers (got ${live.length})`);
  assert.equal(await page.textContent('#sentimentKpiDn'), String(dn.length), 'the head counts the down column');
  assert.ok(Number(await page.textContent('#sentimentKpiUp')) <= withNumbers(up).length);
  await page.screenshot({ path: process.env.ZOLT_E2E_SHOT || '/dev/null' }).catch(() => {});

  // EURUSD against its own D1 bar and quote, read straight from the bridge here.
  const truth = await page.evaluate(async () => {
    const reply = await window.ZOLT.mt.getRateOne('EURUSD', 'D1', 48, { light: true });
    const bars = window.ZOLT.mt.ratesToCandles(reply.data, 'D1', { repair: false }).candles;
    const q = (await window.ZOLT.mt.getSymbolQuotesAll(['EURUSD'])).data.quotes[0];
    return { bar: bars[bars.length - 1], bid: q.bid, ask: q.ask };
  });
  const mid = (truth.bid + truth.ask) / 2;
  const { open, high, low } = truth.bar;
  const pts = (d) => Math.round(Math.abs(d) * 1e5);
  const upBar = mid >= open;
  const want = { live: `实时 ${pts(mid - open)} 点`, max: `MAX ${Math.max(pts(mid - open), upBar ? pts(Math.max(high, mid) - open) : pts(open - Math.min(low, mid)))} 点` };
  const row = (upBar ? up : dn).find((r) => r.id === 'EURUSD');
  assert.ok(row, `EURUSD in the ${upBar ? 'up' : 'down'} column`);
  assert.deepEqual({ live: row.live, max: row.max }, want);

  // The metals tab: gold and silver from the stand-in, platinum and palladium unmapped.
  await page.click('#sentimentArea .sentiment-tab[data-cat="metal"]');
  await waitFor('metal rows', async () => (await badge()) === '实盘行情' &&
    (await rowsOf('sentimentUpList')).concat(await rowsOf('sentimentDnList')).some((r) => r.id === 'XAUUSD'), 20000);
  const metals = (await rowsOf('sentimentUpList')).concat(await rowsOf('sentimentDnList'));
  assert.deepEqual(metals.map((r) => r.id).sort(), ['XAGUSD', 'XAUUSD', 'XPDUSD', 'XPTUSD']);
  assert.deepEqual(withNumbers(metals).map((r) => r.id).sort(), ['XAGUSD', 'XAUUSD']);
  assert.deepEqual(metals.filter((r) => r.unmapped).map((r) => r.id).sort(), ['XPDUSD', 'XPTUSD']);

  await page.click('#sentimentArea .sentiment-tf-btn[data-tf="W1"]');
  await waitFor('the week', async () => (await page.textContent('#sentimentLead')).startsWith('W1 周线') &&
    (await badge()) === '实盘行情', 20000);
  const week = (await rowsOf('sentimentUpList')).concat(await rowsOf('sentimentDnList'));
  assert.deepEqual(withNumbers(week).map((r) => r.id).sort(), ['XAGUSD', 'XAUUSD']);
  assert.equal(await page.getAttribute('#sentimentArea .sentiment-tf-btn[data-tf="W1"]', 'class'), 'sentiment-tf-btn active');
  assert.match(await page.textContent('#sentimentClock'), /^更新 \d\d:\d\d:\d\d$/);

  // Sorting by the live points, then flipped to ascending, in both columns at once.
  const liveOrder = async (list) => withNumbers(await rowsOf(list)).map((r) => Number(r.live.split(' ')[1]));
  await page.click('.sentiment-col-up [data-sort="live"]');
  assert.equal(await page.textContent('.sentiment-col-dn [data-sort="live"]'), '实时 ↓');
  await page.click('.sentiment-col-up [data-sort="live"]');
  assert.equal(await page.textContent('.sentiment-col-up [data-sort="live"]'), '实时 ↑');
  assert.equal(await page.textContent('.sentiment-col-up [data-sort="max"]'), 'MAX');
  for (const list of ['sentimentUpList', 'sentimentDnList']) {
    const order = await liveOrder(list);
    assert.deepEqual(order, [...order].sort((a, b) => a - b), list);
  }

  // A row opens its symbol on the chart at M5 and closes the sheet.
  await page.click('#sentimentArea .sentiment-row[data-id="XAUUSD"] .sentiment-row-name');
  await page.waitForSelector('#sentimentArea', { state: 'hidden', timeout: 5000 });
  await waitFor('gold on the chart at M5', () => page.evaluate(() =>
    window.ZOLT.chart.getSymbol() === 'XAUUSD' && window.ZOLT.chart.getTimeframe() === 'M5'), 10000);
});

test('a logout just after a refresh starts leaves the model badge and model rows', async () => {
  await page.click('#btnMarketSentiment');
  await page.waitForSelector('#sentimentArea:not([hidden])', { timeout: 5000 });
  await page.click('#sentimentArea .sentiment-tab[data-cat="forex"]');
  await waitFor('reading the bridge', async () => (await badge()) === '读取行情', 10000).catch(() => null);
  await page.evaluate(() => window.ZOLT.mt.clearActive());
  await waitFor('the model badge', async () => (await badge()) === '模型推演', 10000);
  await page.waitForTimeout(1500);   // any bar read still in flight has answered by now
  assert.equal(await badge(), '模型推演');
  assert.equal(await page.evaluate(() => window.ZOLT.sentiment.getSource()), 'model');
  const rows = [...await rowsOf('sentimentUpList'), ...await rowsOf('sentimentDnList')];
  assert.equal(withNumbers(rows).length, rows.length, 'every row carries model numbers');
});
