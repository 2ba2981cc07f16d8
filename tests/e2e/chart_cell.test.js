// The chart cell in Chromium against the real core and the stand-in bridge, with the chart
// library's development build (it asserts that every data set is ordered by time): a guest's
// empty chart, the first live load and its visible range, bars handed out as copies, paging older
// bars by dragging,
// pushed quotes moving and rolling bars (a spike and a position's price leaving them alone), the
// quote poll standing aside while pushes are fresh, and a failing symbol that stays quiet.
// The simulated clock is frozen, so the bridge pushes nothing by itself: every push here is
// injected on the native event road the bridge's pushes take.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startTestHost, openPage, waitFor, readJsonLines } = require('./harness');

const MT5 = { platform: 'MT5', server: 'ZoltSim-Demo', login: '5001001', password: 'ZoltDemo5!' };
// A Wednesday morning on the demo server, so the forex market is open whatever today is.
const SIM_NOW = String(Date.UTC(2026, 11, 16, 10, 0, 0) / 1000);

let host, browser, page, trace, consoleErrors;
const warnings = [];

function recordEvents() {
  const rec = (window.__rec = { events: [] });
  for (const name of ['zolt:workspace-ready', 'zolt:quote-updated', 'zolt:push-quote']) {
    window.addEventListener(name, (e) => rec.events.push({ name, at: performance.now(), detail: e.detail }));
  }
}

const events = (name) => page.evaluate((n) => window.__rec.events.filter((e) => e.name === n), name);
const traced = (type, symbol) => readJsonLines(trace).filter((e) => e.type === type && (!symbol || e.symbol === symbol));
const cell = () => page.evaluate(() => {
  const c = window.ZOLT.chart;
  const bars = c.getCandles();
  return {
    source: c.getSource(), guest: c.isGuestMode(), symbol: c.getSymbol(), tf: c.getTimeframe(), n: bars.length,
    last: bars[bars.length - 1] || null, prev: bars[bars.length - 2] || null,
    demoBadge: !document.getElementById('chartDemoBadge').hidden, demoClass: document.getElementById('chartArea').classList.contains('is-demo'),
    lastPrice: c.getLastPrice(), bid: c.getBid(), ask: c.getAsk(),
    board: ['chartHeadlinePrice', 'chartBidPrice', 'chartAskPrice'].map((id) => document.getElementById(id).textContent),
  };
});
const liveFor = (symbol, tf) => page.evaluate(([s, t]) => window.ZOLT.chart.getSource() === 'live' && window.ZOLT.chart.candlesReadyFor(s, t), [symbol, tf]);
const stats = () => page.evaluate(() => window.ZOLT.chartLive.stats());

// One quote on the road the bridge's pushes take; resolves once the push hub has handed it on
// (it coalesces per 100 ms), by which time the chart has heard it.
async function push(quote) {
  await page.evaluate((q) => window.__ZOLT_NATIVE__.event.emit('bridge://quote', { accountId: window.ZOLT.mt.getAccountId(), ...q }), quote);
  await waitFor(`the push at ${quote.ts}`, () => page.evaluate((ts) =>
    window.__rec.events.some((e) => e.name === 'zolt:push-quote' && e.detail.ts === ts), quote.ts), 5000);
}
const quoteAt = (symbol, mid, ts, half = 0.1) => ({ symbol, resolved: symbol, bid: mid - half, ask: mid + half, mid, ts });

async function openLive(symbol, tf) {
  await page.evaluate(([s, t]) => window.ZOLT.chart.openSymbol(s, t), [symbol, tf]);
  await waitFor(`live ${symbol} ${tf}`, () => liveFor(symbol, tf), 20000);
  await waitFor('no load running', () => page.evaluate(() => !window.ZOLT.chart.isLoadBusy()), 10000);
}

before(async () => {
  trace = path.join(fs.mkdtempSync('/tmp/zolt-chart-cell-'), 'bridge-trace.jsonl');
  host = await startTestHost({ env: { ZOLT_SIM_NOW: SIM_NOW, ZOLT_SIM_SPEED: '0', ZOLT_SIM_TRACE: trace } });
  ({ browser, page, consoleErrors } = await openPage(host, '/index.html'));
  // Paging failures reach the indicator log (and the console) whatever its level; rebuilds of the
  // start-up self-check are kept to explain a failure.
  page.on('console', (m) => { if (/历史分页失败|hardRefresh/.test(m.text())) warnings.push(m.text()); });
  await page.addInitScript(recordEvents);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__appReady === true, null, { timeout: 10000 });
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('a guest sees four tabs with XAUUSD active and a chart that empties both series, priced nowhere', async () => {
  await waitFor('the guest chart', () => page.evaluate(() => window.ZOLT.chart.isGuestMode() && !!window.ZOLT.chart.getCandleSeries()), 5000);
  const tabs = await page.$$eval('#chartWindowTabs .chart-window-tab', (list) => list.map((t) => t.textContent.includes('XAUUSD') && t.classList.contains('is-active')));
  assert.equal(tabs.length, 4);
  assert.deepEqual(tabs, [false, false, false, true]);
  const c = await cell();
  assert.equal(c.guest, true);
  assert.equal(c.source, 'mock');
  assert.equal(c.symbol, 'XAUUSD');
  assert.equal(c.n, 0, 'no bars on screen');
  assert.deepEqual(await page.evaluate(() => [window.ZOLT.chart.getVolumes().length, window.ZOLT.chart.getCandleSeries().data().length,
    window.ZOLT.chart.getVolumeSeries().data().length]), [0, 0, 0], 'both series empty');
  assert.equal(await page.isVisible('#chartGuestSplash'), true);
  assert.equal(c.demoBadge, false, 'no demo bars to mark');
  assert.equal(c.demoClass, false);
  assert.deepEqual([c.lastPrice, c.bid, c.ask], [0, 0, 0], 'no demo price is handed on as a quote');
  assert.deepEqual(c.board, ['—', '—', '—']);
  assert.equal((await events('zolt:quote-updated')).length, 0);
});

test('after the login the chart loads live bars: the first-load count and the newest 160 bars shown', async () => {
  await page.evaluate((a) => window.ZOLT.mt.seamlessLogin(a), MT5);
  await waitFor('the workspace', async () => (await events('zolt:workspace-ready')).length > 0, 20000);
  await waitFor('live XAUUSD M5', () => liveFor('XAUUSD', 'M5'), 20000);
  const c = await cell();
  assert.equal(c.n, 1000, 'M5 asks for 1000 bars');
  assert.equal(c.demoBadge, false);
  assert.ok(c.lastPrice > 0);
  const range = await page.evaluate(() => window.ZOLT.chart.getChart().timeScale().getVisibleLogicalRange());
  assert.deepEqual([Math.round(range.from), Math.round(range.to)], [840, 1005]);
  assert.ok(traced('get_rate_one', 'XAUUSD').some((e) => e.timeframe === 'M5' && e.count === 1000));

  // What a reader does to the bars it was handed stays with the reader.
  const kept = await page.evaluate(() => {
    const bars = window.ZOLT.chart.getCandles();
    const close = bars[bars.length - 1].close;
    bars[bars.length - 1].close = -1;
    const vols = window.ZOLT.chart.getVolumes();
    vols[vols.length - 1].value = -1;
    return [close, window.ZOLT.chart.getCandles().at(-1).close, window.ZOLT.chart.getVolumes().at(-1).value > 0,
      window.ZOLT.chart.getCandleSeries().data().at(-1).close];
  });
  assert.deepEqual(kept.slice(1), [kept[0], true, kept[0]], 'copies of the bars on screen');

  await openLive('GBPUSD', 'M15');
  assert.equal((await cell()).n, 800, 'M15 asks for 800 bars');
  assert.ok(traced('get_rate_one', 'GBPUSD').some((e) => e.timeframe === 'M15' && e.count === 800));
});

test('dragging left pages older bars: one request per page, no gap, no duplicate, the view stays put', async () => {
  await openLive('BTCUSD', 'M5');                 // crypto trades every day: its bars have no weekend gap
  const start = await cell();
  // At each merge: the first visible bar before the new data is set and after the view is shifted
  // (one synchronous step of the page, so no drag can come between). Installed again whenever the
  // start-up self-check has rebuilt the chart.
  const watchMerges = () => page.evaluate(() => {
    const rec = (window.__merges = window.__merges || []);
    const series = window.ZOLT.chart.getCandleSeries();
    if (series.__watched) return;
    series.__watched = true;
    const ts = window.ZOLT.chart.getChart().timeScale();
    const setData = series.setData.bind(series);
    const shift = ts.setVisibleLogicalRange.bind(ts);
    let shown = window.ZOLT.chart.getCandles();
    let open = null;
    series.setData = (data) => {
      const r = ts.getVisibleLogicalRange();
      if (data.length > shown.length && shown.length) open = { before: shown[Math.ceil(r.from)]?.time };
      setData(data);
      shown = data;
    };
    ts.setVisibleLogicalRange = (r) => {
      shift(r);
      if (open) { rec.push({ ...open, after: shown[Math.ceil(r.from)]?.time }); open = null; }
    };
  });
  const box = await page.locator('#zoltChartMount').boundingBox();
  const y = box.y + box.height * 0.4;
  // About 75 bars a drag: a page of 200 is asked for each time the view has moved a page left.
  for (let k = 0; k < 8; k++) {
    await watchMerges();
    await page.mouse.move(box.x + 200, y);
    await page.mouse.down();
    await page.mouse.move(box.x + 200 + 700, y, { steps: 12 });
    await page.mouse.up();
    await page.waitForTimeout(300);
  }
  const merged = () => page.evaluate(() => window.__merges.length);
  await waitFor('every page asked for merged', async () => (await merged()) === traced('get_rate_before', 'BTCUSD').length, 20000).catch(async (e) => {
    throw new Error(`${e.message}: ${await merged()} merges, ${traced('get_rate_before', 'BTCUSD').length} requests ${JSON.stringify(warnings)}`);
  });
  const end = await cell();
  const bars = await page.evaluate(() => window.ZOLT.chart.getCandles().map((b) => b.time));
  const pages = traced('get_rate_before', 'BTCUSD');
  assert.ok(pages.length >= 2, `paged ${pages.length} times`);
  assert.equal(end.n, start.n + 200 * pages.length, 'each request brought one page of 200');
  for (let i = 1; i < bars.length; i++) assert.equal(bars[i] - bars[i - 1], 300, `bar ${i}: no gap, no duplicate`);
  const until = pages.map((p) => p.untilTime);
  for (let i = 0; i < until.length; i++) assert.equal(until[i], bars[0] + 300 * 200 * (until.length - i), 'each page asked just before the first bar');
  const merges = await page.evaluate(() => window.__merges);
  assert.equal(merges.length, pages.length);
  for (const m of merges) assert.equal(m.after, m.before, 'the first visible bar stays put when older bars arrive');
  assert.deepEqual(warnings.filter((w) => w.includes('历史分页失败')), []);
  assert.deepEqual(consoleErrors, []);
});

test('pushes move the forming bar and roll the next one; a spike and a position\'s price leave the bars', async () => {
  await openLive('XAUUSD', 'M5');
  await page.waitForTimeout(300);
  const c0 = await cell();
  const t0 = c0.last.time;
  const p = c0.last.close;

  await push(quoteAt('XAUUSD', p + 0.3, t0 + 30));
  let c = await cell();
  assert.equal(c.n, c0.n);
  assert.equal(c.last.close, p + 0.3, 'the close follows the push');
  assert.ok(c.bid > 0 && c.ask > c.bid, 'a real quote gives bid and ask');

  const runs = (await stats()).resyncRuns;
  await push(quoteAt('XAUUSD', p * 1.05, t0 + 40));   // sane (within 12 %) but far from the candles
  await page.waitForTimeout(600);
  c = await cell();
  assert.equal(c.last.close, p + 0.3, 'the spike leaves the bar');
  assert.equal(c.last.high, Math.max(c0.last.high, p + 0.3));
  assert.equal((await stats()).resyncRuns, runs + 1, 'one re-synchronisation');

  const board = (await cell()).board;
  const scheduled = (await stats()).resyncScheduled;
  await push({ symbol: 'XAUUSD', resolved: 'XAUUSD', bid: p - 60, ask: p - 60, mid: p - 60, ts: t0 + 50 });
  c = await cell();
  assert.equal(c.last.close, p + 0.3, 'a position\'s price (bid = ask) is not a tick');
  assert.deepEqual(c.board, board, 'nor does it reach the board');
  await page.waitForTimeout(300);
  assert.equal((await stats()).resyncScheduled, scheduled, 'nor asks for a re-synchronisation');
  await push({ symbol: 'XAUUSD', resolved: 'XAUUSD', bid: p + 0.1, ask: p + 0.1, mid: p + 0.1, ts: t0 + 55 });
  assert.equal((await cell()).last.close, p + 0.3, 'not even near the market');

  await push(quoteAt('XAUUSD', p + 0.5, t0 + 300 + 2));
  c = await cell();
  assert.equal(c.n, c0.n + 1, 'the boundary rolls a bar');
  assert.equal(c.last.time, t0 + 300);
  assert.equal(c.last.open, c.prev.close, 'open = previous close');
  assert.equal(c.prev.close, p + 0.3);
  assert.equal(c.last.close, p + 0.5);
});

test('no quote polling while pushes are fresh; about one poll per 800 ms after 3 s of silence', async () => {
  const p = (await cell()).last.close;
  const t = (await cell()).last.time;
  const polls = () => traced('get_symbol_quote', 'XAUUSD').length;
  const fresh0 = polls();
  for (let i = 0; i < 12; i++) { await push(quoteAt('XAUUSD', p + (i % 3) * 0.01, t + 5 + i)); await page.waitForTimeout(200); }
  assert.equal(polls(), fresh0, 'the bridge is not asked while pushes come');
  // Once the pushes have gone quiet the polls come back; their pace is read from the broker's own
  // trace times, not from a window of wall time a loaded machine may spend doing little else.
  await waitFor('five polls after the pushes stopped', () => polls() >= fresh0 + 5, 30000);
  const times = traced('get_symbol_quote', 'XAUUSD').slice(fresh0, fresh0 + 5).map((e) => e.t);
  const pace = (times[4] - times[0]) / 4;
  assert.ok(pace >= 600, `polls ${pace.toFixed(0)} ms apart on average`);
});

test('a failing symbol falls back to marked demo bars and stays bounded in its request rate', async () => {
  await page.evaluate(() => window.ZOLT.chart.openSymbol('NOSUCHX', 'M5'));
  await waitFor('demo bars', async () => {
    const c = await cell();
    return c.symbol === 'NOSUCHX' && c.source === 'mock' && c.n > 0;
  }, 15000);
  assert.equal(await page.isVisible('#chartToast'), true);
  assert.match(await page.textContent('#chartToast'), /^行情失败（演示波形）: symbol not found/);
  const c = await cell();
  assert.equal(c.demoBadge, true);
  assert.equal(c.lastPrice, 0);
  await page.waitForTimeout(12000);
  const bars = traced('get_rate_one', 'NOSUCHX');
  const quotes = traced('get_symbol_quote', 'NOSUCHX');
  assert.ok(bars.length <= 2, `${bars.length} bar requests`);
  // Unchecked, five load attempts and a poll every 800 ms would make 5 and 15 requests.
  assert.ok(quotes.length <= 8, `${quotes.length} quote requests`);
  assert.deepEqual(consoleErrors, []);
});
