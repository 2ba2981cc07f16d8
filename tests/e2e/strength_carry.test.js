// The currency-strength sheet and the carry view in Chromium against the real core and the stand-in
// bridge (its clock frozen, so bars and asks hold still): the strength sheet ranks the eight
// currencies on five columns from the stand-in's bars, agreeing with a sum worked out here from the
// bridge's own bars and quotes; the carry view ranks the account's symbols by the better side's
// swap, read once after login and not again on a reopen or a new login the same day, counted in
// the stand-in's request trace.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, signIn, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, some way into the hour, so every column has moved.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 37, 0) / 1000);
const CURRENCIES = ['GBP', 'EUR', 'USD', 'JPY', 'CAD', 'AUD', 'NZD', 'CHF'];
// The stand-in's forex pairs; the other 14 major crosses are missing there.
const LISTED = ['EURUSD', 'GBPUSD', 'USDJPY', 'AUDUSD', 'USDCAD', 'USDCHF', 'NZDUSD', 'EURJPY', 'GBPJPY', 'EURGBP',
  'EURCHF', 'AUDJPY', 'CADJPY', 'EURAUD'];
const MISSING = ['GBPCHF', 'GBPAUD', 'GBPNZD', 'GBPCAD', 'EURNZD', 'EURCAD', 'NZDJPY', 'CHFJPY', 'CADCHF', 'AUDCAD',
  'NZDCAD', 'AUDCHF', 'AUDNZD', 'NZDCHF'];

let host, browser, page, bootQuiet, trace;

const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-strength-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  ({ browser, page, bootQuiet } = await openPage(host, '/index.html'));
  await signIn({ page, bootQuiet }, MT5);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

// A column of the board as [code, value, bar width %].
const column = (key) => page.$$eval(`#strengthBoard [data-column="${key}"] .strength-row`, (rows) =>
  rows.map((r) => [r.dataset.code, Number(r.dataset.value), parseFloat(r.querySelector('.strength-bar').style.width)]));

test('strength: eight currencies on each of five columns from the stand-in\'s bars, naming the missing crosses', async () => {
  await page.click('#btnSignalScan');
  await page.waitForSelector('#strengthPop:not([hidden])', { timeout: 5000 });
  const done = await waitFor('the strength read', async () => {
    const text = await page.textContent('#strengthStatusText');
    return text.startsWith('已读取 ') && text;
  }, 60000);
  assert.equal(done, `已读取 14/28 个货币对，缺少 ${MISSING.join('、')}。红柱偏强，绿柱偏弱，数值是 7 个交叉盘点数和除以 10。`);
  assert.equal(await page.isHidden('#strengthTicks'), true, 'the finished status hides the ticks');

  const keys = await page.$$eval('#strengthBoard [data-column]', (cols) => cols.map((c) => c.dataset.column));
  assert.deepEqual(keys, ['MN1', 'W1', 'D1', 'H4', 'H1']);
  for (const key of keys) {
    const rows = await column(key);
    assert.deepEqual(rows.map((r) => r[0]).sort(), [...CURRENCIES].sort(), key);
    const values = rows.map((r) => r[1]);
    assert.deepEqual(values, [...values].sort((a, b) => b - a), `${key} strongest first`);
    assert.ok(values.some((v) => v !== 0), `${key} moved`);
    assert.ok(rows.some((r) => r[2] === 100), `${key}: a pole fills its track`);
  }

  // USD on the day column, worked out here from the bridge's own daily bars and asks.
  const expected = await page.evaluate(async (pairs) => {
    const mt = window.ZOLT.mt;
    const accountId = mt.getAccountId();
    const quotes = await mt.invoke('mt_symbol_quotes', { request: { accountId, symbols: pairs } });
    const ask = Object.fromEntries(quotes.data.quotes.map((q) => [q.symbol, q.ask]));
    let sum = 0;
    for (const pair of pairs) {
      const r = await mt.invoke('mt_rate_one', { request: { accountId, symbol: pair, timeframe: 'D1', count: 40, minBars: 30 } });
      const d = r.data;
      const open = d.opens[d.opens.length - 1];
      const move = Math.round((ask[pair] - open) * 10 ** d.digits);
      sum += pair.startsWith('USD') ? move : -move;
    }
    return Math.trunc(sum / 10);
  }, LISTED.filter((p) => p.includes('USD')));
  const usd = (await column('D1')).find((r) => r[0] === 'USD');
  assert.equal(usd[1], expected);
});

test('strength: a reopen within 60 s reuses the bars; the asks refresh every 8 s only while the sheet shows', async () => {
  // The sheet asks for its 14 crosses at once; other views ask for other lists.
  const askReads = () => traced('get_symbol_quotes').filter((e) => e.symbolCount === LISTED.length).length;
  const barReads = () => traced('get_rate_one').filter((e) => e.count === 2 || (e.timeframe === 'D1' && e.count === 40)).length;
  const bars = barReads();
  await page.click('#btnSignalScan');                                  // closes
  await page.waitForSelector('#strengthPop[hidden]', { state: 'attached', timeout: 5000 });
  const hidden = askReads();
  await page.waitForTimeout(9000);
  assert.equal(askReads(), hidden, 'no ask refresh while hidden');
  await page.click('#btnSignalScan');
  await page.waitForSelector('#strengthPop:not([hidden])', { timeout: 5000 });
  await waitFor('the board again', async () => (await column('D1')).length === 8, 5000);
  assert.equal(barReads(), bars, 'no bars read again');
  await waitFor('an ask refresh while shown', () => askReads() > hidden, 15000);
  await page.click('#btnSignalScan');
});

// The d1 cells of the table as [symbol, side, value].
const carryRows = () => page.$$eval('#carryTableBody tr.carry-row', (rows) =>
  rows.map((r) => [r.dataset.symbol, r.dataset.side, Number(r.querySelector('[data-period="d1"]').textContent)]));

test('carry: read once after login, ranked by the better side; a reopen and a new login the same day ask nothing', async () => {
  await page.click('#iconRail [data-rail="carry"]');
  await page.waitForSelector('#carryArea:not([hidden])', { timeout: 5000 });
  const rows = await waitFor('the swap read after login', async () => {
    const got = await carryRows();
    return got.length > 0 && got;
  }, 40000);
  assert.equal(traced('get_symbol_swaps').length, 1, 'one batch for the account\'s symbols');

  // The better side of each stored row, in dollars per lot and night, worked out here.
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('zolt_carry_swaps_v1')));
  assert.equal(stored.accountId, await page.evaluate(() => window.ZOLT.mt.getAccountId()));
  const dollars = (r, swap) => swap * r.point * r.tickValue / r.tickSize;
  const want = stored.rows
    .map((r) => {
      const long = dollars(r, r.swapLong);
      const short = dollars(r, r.swapShort);
      return long >= short ? [r.symbol, 'buy', long] : [r.symbol, 'sell', short];
    })
    .filter((r) => r[2] > 0)
    .sort((a, b) => b[2] - a[2]);
  assert.deepEqual(rows.map((r) => [r[0], r[1]]), want.map((r) => [r[0], r[1]]));
  rows.forEach((r, i) => assert.ok(Math.abs(r[2] - want[i][2]) <= 0.005, `${r[0]}: ${r[2]} for ${want[i][2]}`));
  assert.equal(await page.textContent('#carryCountChip'), `正息品种 ${rows.length} 个`);
  assert.match(await page.textContent('#carrySourceChip'), new RegExp(`^数据时间 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d（0h 前 · ${stored.rows.length} 品种）$`));

  await page.click('#carryAllToggle');
  assert.equal(await page.textContent('#carryCountChip'), `全部品种 ${stored.rows.length} 个`);
  assert.ok((await page.$$('#carryTableBody tr.carry-row.is-dim')).length > 0, 'paying symbols shown dimmed');
  await page.click('#carryAllToggle');

  await page.click('#iconRail [data-rail="chart"]');
  await page.click('#iconRail [data-rail="carry"]');
  assert.deepEqual(await carryRows(), rows, 'a reopen draws from the stored read');

  await signIn({ page, bootQuiet }, MT5);
  await page.click('#iconRail [data-rail="carry"]');
  assert.deepEqual(await carryRows(), rows, 'drawn from storage after a new login');
  await page.evaluate(() => window.ZOLT.carry.fetchAllSwaps(false));  // what the idle read after login does
  assert.equal(traced('get_symbol_swaps').length, 1, 'the same account the same day asks nothing');

  const [first] = rows;
  await page.click(`#carryTableBody tr.carry-row[data-symbol="${first[0]}"]`);
  await waitFor('the chart on the clicked symbol', () => page.evaluate((s) =>
    window.ZOLT.chart.getSymbol() === s && document.getElementById('carryArea').hidden, first[0]), 10000);
});
