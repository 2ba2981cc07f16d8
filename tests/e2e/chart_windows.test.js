// The chart workspace in Chromium against the real core and the stand-in bridge: a guest's four
// tabs, the build after an MT4 login with the broker's suffix and live bars, the warm-up that lets
// a switch show bars without asking, tile mode with four windows (headers clear of the toolbar at two
// window sizes, each tile's price format), sixteen windows and one more, tile mode with sixteen, and a
// reload that brings each account's own windows back.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const MT4 = { platform: 'MT4', server: 'ZoltSim-Demo4', login: '4001001', password: 'ZoltDemo4!' };
const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
const MT4_ID = 'MT4:ZoltSim-Demo4:4001001';
const MT5_ID = 'MT5:ZoltSim-Demo:5001001';
const LIST_KEY = (id) => 'zolt_chart_windows_v1:' + id;
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, trace, consoleErrors;

// Kept across reloads: registered before any page script.
function recordEvents() {
  const rec = (window.__rec = { events: [] });
  for (const name of ['zolt:workspace-ready', 'zolt:chart-windows', 'zolt:mt-ready']) {
    window.addEventListener(name, (e) => rec.events.push({ name, at: performance.now(), detail: e.detail }));
  }
}

const events = (name) => page.evaluate((n) => window.__rec.events.filter((e) => e.name === n), name);
const traced = (type) => readJsonLines(trace).filter((e) => e.type === type);
const tabs = () => page.$$eval('#chartWindowTabs .chart-window-tab', (list) => list.map((t) =>
  `${t.dataset.windowId}${t.classList.contains('is-active') ? '*' : ''} ${t.querySelector('.chart-window-tab-symbol').textContent} ${t.querySelector('.chart-window-tab-tf').textContent}`));
const windows = () => page.evaluate(() => window.ZOLT.chart.getWindows().map((w) => `${w.id} ${w.symbol} ${w.timeframe}`));
const liveFor = (symbol, tf) => page.evaluate(([s, t]) => window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t), [symbol, tf]);

async function readyAfter(count, what) {
  return waitFor(what, async () => {
    const list = await events('zolt:workspace-ready');
    return list.length > count ? list[list.length - 1].detail : null;
  }, 20000);
}

async function login(account) {
  const before = (await events('zolt:workspace-ready')).length;
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), account);
  return readyAfter(before, `the workspace of ${account.login}`);
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-chart-windows-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_TRACE: trace } });
  // The library's development build: it asserts that every data set the tiles and the cell set is ordered.
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  await page.addInitScript(recordEvents);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a guest sees the four default tabs with XAUUSD active, and nothing is saved', async () => {
  assert.deepEqual(await tabs(), ['w1 EURUSD M5', 'w2 GBPUSD M15', 'w3 USDJPY M5', 'w4* XAUUSD M5']);
  const guest = await page.evaluate(() => ({
    guest: window.ZOLT.chart.isGuestMode(), source: window.ZOLT.chart.getSource(),
    saved: Object.keys(localStorage).filter((k) => k.startsWith('zolt_chart_windows_v1:')),
    close: document.querySelector('.chart-window-tab-close').getAttribute('aria-label'),
    title: document.querySelector('.chart-window-tab.is-active').title,
  }));
  assert.deepEqual(guest, { guest: true, source: 'mock', saved: [], close: '关闭 EURUSD', title: 'XAUUSD · M5' });
});

test('after an MT4 login the workspace takes the broker suffix and the active window shows live bars', async () => {
  const ready = await login(MT4);
  assert.equal(ready.accountId, MT4_ID);
  assert.equal(ready.suffix, 'm');
  assert.equal(ready.activeId, 'w4');
  assert.deepEqual(await tabs(), ['w1 EURUSDm M5', 'w2 GBPUSDm M15', 'w3 USDJPYm M5', 'w4* XAUUSDm M5']);
  await waitFor('live XAUUSDm bars', () => liveFor('XAUUSDm', 'M5'), 10000);
  const saved = await page.evaluate((k) => JSON.parse(localStorage.getItem(k)), LIST_KEY(MT4_ID));
  assert.equal(saved.activeId, 'w4');
  assert.deepEqual(saved.windows.map((w) => `${w.id} ${w.base} ${w.symbol} ${w.timeframe}`),
    ['w1 EURUSD EURUSDm M5', 'w2 GBPUSD GBPUSDm M15', 'w3 USDJPY USDJPYm M5', 'w4 XAUUSD XAUUSDm M5']);
});

test('the warm-up fills the other windows\' books one at a time, so a switch shows bars without asking', async () => {
  await waitFor('books of w1, w2 and w3', () => page.evaluate(() => ['w1', 'w2', 'w3'].every((id) => {
    const b = window.ZOLT.chart.getBook(id);
    return b && b.source === 'live' && b.candles.length >= 80;
  })), 25000);
  const asked = traced('get_rate_one').length;
  await page.click('#chartWindowTabs .chart-window-tab[data-window-id="w2"]');
  assert.equal(await liveFor('GBPUSDm', 'M15'), true, 'bars at once');
  assert.deepEqual((await tabs())[1], 'w2* GBPUSDm M15');
  await page.waitForTimeout(300);
  // A history load asks for hundreds of bars (a re-synchronisation of the newest ones for far fewer).
  const loads = (list) => list.filter((e) => e.symbol === 'GBPUSDm' && e.timeframe === 'M15' && e.count >= 200).length;
  assert.equal(loads(traced('get_rate_one').slice(0, asked)), 1, 'the warm-up loaded it once');
  assert.equal(loads(traced('get_rate_one')), 1, 'no history load for the window switched to');
});

// Where each control of a first-row tile header sits, and what the page has under that point.
const firstRowHits = () => page.evaluate(() => {
  const row = document.querySelector('#chartTileBoard .chart-tile-row');
  const out = [];
  for (const tile of row.querySelectorAll('.chart-tile')) {
    for (const sel of ['.chart-tile-sym', '.chart-tile-tf', '.chart-tile-status', '.chart-tile-max', '.chart-tile-pop']) {
      const el = tile.querySelector(sel);
      const r = el.getBoundingClientRect();
      const hit = document.elementFromPoint(r.left + Math.min(r.width / 2, 6), r.top + r.height / 2);
      // An empty status text has no box of its own: the header under it is what takes the click.
      const ok = hit && (hit === el || el.contains(hit) || (!el.textContent && hit === el.parentElement));
      if (!ok) out.push(`${tile.dataset.windowId} ${sel} is under ${hit ? hit.id || hit.className : 'nothing'}`);
    }
  }
  return out;
});
const tileFormat = (id) => page.evaluate((w) => window.ZOLT.chartTile.rowBars(w)?.priceFormat, id);

test('tile mode with four windows: the first row\'s headers are under the pointer at 1440 × 900 and 1920 × 1080, and each tile prices in its symbol\'s digits', async () => {
  try {
    await tileFourWindows();
  } finally {
    // Whatever failed, the next tests start from the single chart at the usual size.
    await page.setViewportSize({ width: 1440, height: 900 });
    await page.evaluate(() => { if (window.ZOLT.chartTile.isTiled()) window.ZOLT.chartTile.exitTile(); });
  }
});

async function tileFourWindows() {
  await page.click('#chartNavTile');
  assert.equal(await page.evaluate(() => window.ZOLT.chartTile.isTiled()), true);
  assert.deepEqual(await page.$$eval('#chartTileBoard .chart-tile-row', (rows) => rows.map((r) => r.querySelectorAll('.chart-tile').length)), [2, 2]);
  await waitFor('live bars in every tile', () => page.evaluate(() => ['w1', 'w2', 'w3', 'w4'].every((id) => {
    const r = window.ZOLT.chartTile.rowBars(id);
    return r && r.charted && !r.demo && r.shown > 0;
  })), 15000);
  assert.deepEqual(await firstRowHits(), [], 'at 1440 × 900');
  // The cell's digits for the symbol: five for EURUSD, three for USDJPY, two for gold.
  assert.deepEqual(await tileFormat('w1'), { precision: 5, minMove: 0.00001 });
  assert.deepEqual(await tileFormat('w3'), { precision: 3, minMove: 0.001 });
  assert.deepEqual(await tileFormat('w4'), { precision: 2, minMove: 0.01 });

  // A row that changes pair takes the format of its new symbol.
  await page.evaluate(() => window.ZOLT.chart.patchWindow('w3', { symbol: 'XAUUSDm' }));
  await waitFor('w3 tiled with gold bars', () => page.evaluate(() => {
    const r = window.ZOLT.chartTile.rowBars('w3');
    return r && r.charted && !r.demo && r.shown > 0 && r.candles.at(-1).close > 1000;
  }), 15000);
  assert.deepEqual(await tileFormat('w3'), { precision: 2, minMove: 0.01 });
  await page.evaluate(() => window.ZOLT.chart.patchWindow('w3', { symbol: 'USDJPYm' }));
  await waitFor('w3 back on yen bars', () => page.evaluate(() => {
    const r = window.ZOLT.chartTile.rowBars('w3');
    return r && r.charted && !r.demo && r.shown > 0 && r.candles.at(-1).close < 1000;
  }), 15000);
  assert.deepEqual(await tileFormat('w3'), { precision: 3, minMove: 0.001 });

  // A real click on w1's header makes it the active tile and window.
  await page.click('#chartTileBoard .chart-tile[data-window-id="w1"] .chart-tile-sym', { timeout: 5000 });
  assert.equal(await page.$eval('#chartTileBoard .chart-tile.is-active', (t) => t.dataset.windowId), 'w1');
  assert.equal(await page.evaluate(() => window.ZOLT.chart.getActiveWindowId()), 'w1');

  await page.setViewportSize({ width: 1920, height: 1080 });
  await waitFor('the board laid out for 1920 × 1080', () => page.$eval('#chartTileBoard', (b) => b.getBoundingClientRect().width > 1500));
  assert.deepEqual(await firstRowHits(), [], 'at 1920 × 1080');
  // The maximise button of the first row leaves tile mode on its window.
  await page.click('#chartTileBoard .chart-tile[data-window-id="w2"] .chart-tile-max', { timeout: 5000 });
  assert.equal(await page.evaluate(() => window.ZOLT.chartTile.isTiled()), false);
  await waitFor('live GBPUSDm bars in the cell', () => liveFor('GBPUSDm', 'M15'), 10000);
}

test('sixteen windows, then one more: sixteen stay, the active one is kept and the new one takes the next number', async () => {
  const account = await page.evaluate(() => window.ZOLT.mt.getCachedSymbols());
  const extra = ['AUDUSDm', 'USDCADm', 'USDCHFm', 'NZDUSDm', 'EURJPYm', 'GBPJPYm', 'EURGBPm', 'XAGUSDm', 'US30m', 'BTCUSDm', 'ETHUSDm', 'EURCHFm', 'AUDJPYm'];
  for (const s of extra) assert.ok(account.includes(s), `${s} is one of the account's symbols`);
  for (const s of extra.slice(0, 12)) await page.evaluate((sym) => window.ZOLT.chart.openSymbol(sym, 'M5'), s);
  assert.equal((await tabs()).length, 16);
  await page.click('#chartWindowTabs .chart-window-tab[data-window-id="w3"]');
  await page.evaluate((sym) => window.ZOLT.chart.openSymbol(sym, 'H1'), extra[12]);
  const list = await windows();
  assert.equal(list.length, 16);
  assert.ok(list.includes('w3 USDJPYm M5'), 'the window that was active stays');
  assert.ok(!list.some((w) => w.startsWith('w1 ')), 'the first window that was not active closed');
  assert.equal(list.at(-1), 'w17 AUDJPYm H1');
  assert.equal(await page.evaluate(() => window.ZOLT.chart.getActiveWindowId()), 'w17');
  await waitFor('live AUDJPYm H1 bars', () => liveFor('AUDJPYm', 'H1'), 10000);
  assert.equal((await tabs()).filter((t) => t.includes('*')).length, 1);
  // Opening an open symbol in another timeframe retimes its window instead of adding one.
  await page.evaluate(() => window.ZOLT.chart.openSymbol('GBPUSDm', 'M5'));
  assert.equal((await windows()).length, 16);
  assert.ok((await windows()).includes('w2 GBPUSDm M5'));
  assert.equal(await page.evaluate(() => window.ZOLT.chart.getActiveWindowId()), 'w2');
});

test('tile mode: rows of 4, a chart in every tile, a header click focuses its window, a double-click returns', async () => {
  await page.evaluate(() => window.ZOLT.chartTile.tile());
  const board = await page.$$eval('#chartTileBoard .chart-tile-row', (rows) => rows.map((r) => r.querySelectorAll('.chart-tile').length));
  assert.deepEqual(board, [4, 4, 4, 4]);
  await waitFor('a chart in every tile', () => page.$$eval('#chartTileBoard .chart-tile-mount', (m) => m.length === 16 && m.every((x) => x.querySelector('canvas'))), 15000);
  const head = '#chartTileBoard .chart-tile[data-window-id="w6"] .chart-tile-head';
  await page.click(head);
  assert.equal(await page.evaluate(() => window.ZOLT.chart.getActiveWindowId()), 'w6');
  assert.equal(await page.$eval('#chartTileBoard .chart-tile.is-active', (t) => t.dataset.windowId), 'w6');
  const sym = await page.evaluate(() => window.ZOLT.chart.getWindows().find((w) => w.id === 'w6'));
  await page.dblclick(head);
  assert.equal(await page.evaluate(() => window.ZOLT.chartTile.isTiled()), false);
  assert.equal(await page.$eval('#chartTileBoard', (b) => b.hidden), true);
  await waitFor(`live ${sym.symbol} bars in the cell`, () => liveFor(sym.symbol, sym.timeframe), 10000);
});

test('after a reload each account\'s own windows come back', async () => {
  const mt4Windows = await windows();
  const mt4Active = await page.evaluate(() => window.ZOLT.chart.getActiveWindowId());
  await page.reload({ waitUntil: 'load' });
  const ready = await readyAfter(0, 'the restored MT4 workspace');
  assert.equal(ready.accountId, MT4_ID);
  assert.deepEqual(await windows(), mt4Windows);
  assert.equal(ready.activeId, mt4Active);
  const active = mt4Windows.find((w) => w.startsWith(mt4Active + ' ')).split(' ');
  await waitFor('live bars of the restored active window', () => liveFor(active[1], active[2]), 10000);

  // Another account: its own workspace, without the MT4 suffix; the MT4 list stays as saved.
  // The list may be saved again, identical but for its save time, while the MT4 session ends.
  const savedList = () => page.evaluate((k) => {
    const doc = JSON.parse(localStorage.getItem(k));
    delete doc.savedAt;
    return doc;
  }, LIST_KEY(MT4_ID));
  const mt4Saved = await savedList();
  await page.evaluate(() => window.ZOLT.account.logout());
  const mt5 = await login(MT5);
  assert.equal(mt5.suffix, '');
  assert.deepEqual(await windows(), ['w1 EURUSD M5', 'w2 GBPUSD M15', 'w3 USDJPY M5', 'w4 XAUUSD M5']);
  await page.evaluate(() => window.ZOLT.chart.openSymbol('BTCUSD', 'H1', { mode: 'new' }));
  assert.deepEqual(await savedList(), mt4Saved);

  await page.reload({ waitUntil: 'load' });
  const again = await readyAfter(0, 'the restored MT5 workspace');
  assert.equal(again.accountId, MT5_ID);
  assert.deepEqual(await windows(), ['w1 EURUSD M5', 'w2 GBPUSD M15', 'w3 USDJPY M5', 'w4 XAUUSD M5', 'w5 BTCUSD H1']);
  assert.equal(again.activeId, 'w5');
  assert.deepEqual(consoleErrors.filter((e) => !/favicon/.test(e)), []);
});
