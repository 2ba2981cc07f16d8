// The chart cell in Debian's Chromium with the real chart library (production build):
//  (a) paging M1 history from 1,200 to 20,000 bars, 200 bars a page, against a stand-in bridge
//      client that answers at once: the synchronous work per page (merge, both series' data, the
//      view shift, the window's book) and the script time per page, beside a bare library page that
//      prepends the same pages with a plain concat + setData + range shift (the floor);
//  (c) the heap held by 16 window books of 20,000 bars each, beside the same bars held in plain
//      arrays (the floor).
// Run by hand: node bench/chart_cell_bench.js
'use strict';
const path = require('node:path');
const { findChromium } = require('../tests/e2e/harness');

const ROOT = path.join(__dirname, '..');
const UI = path.join(ROOT, 'ui');
const LIBRARY = path.join(ROOT, 'node_modules', 'lightweight-charts', 'dist', 'lightweight-charts.standalone.production.js');
const FIRST = 1200;
const PAGE = 200;
const MAX = 20000;
const BOOKS = 16;
const T_END = 1797422400;              // the newest bar: Wednesday 2026-12-16 10:00 on the server

const BODY = `<div id="mainPanel" style="position:absolute;inset:0"><div id="chartArea" style="position:absolute;inset:0">
  <div id="chartGuestSplash"></div><div id="chartStage" class="chart-stage" style="position:absolute;inset:0">
  <div id="chartContainer" style="position:absolute;inset:0"><div id="zoltChartMount" style="position:absolute;inset:0"></div>
  <div id="chartQuote"></div><div id="chartSymbolDisplay"><span class="badge-symbol"></span><span class="badge-tf"></span></div>
  <div id="chartWatermark"></div><div id="chartHeadlinePrice"></div><div id="chartHeadlineChange"></div><div id="chartAskPrice"></div>
  <div id="chartBidPrice"></div><div id="chartSpreadPoints"></div><div id="chartDemoBadge" hidden></div>
  <div id="chartLoadBadge" hidden></div><div id="chartToast" hidden></div></div></div></div></div>`;

// In the page: M1 bars as the bridge sends them (parallel arrays), ending `endTime` (exclusive of
// nothing: the last bar opens at endTime).
function pageHelpers() {
  window.__bars = (count, endTime) => {
    const d = { opens: [], highs: [], lows: [], closes: [], times: [] };
    let p = 60000 + Math.sin(endTime / 6000) * 500;
    for (let i = count - 1; i >= 0; i--) {
      const t = endTime - i * 60;
      const drift = Math.sin(t / 900) * 8 + Math.cos(t / 170) * 3;
      const o = p, c = p + drift;
      d.opens.push(o); d.closes.push(c); d.highs.push(Math.max(o, c) + 4); d.lows.push(Math.min(o, c) - 4); d.times.push(t);
      p = c;
    }
    return d;
  };
}

// Stand-ins for the members the cell calls: a connected bridge client that answers at once, one
// window per book, and the rest of the neighbours doing nothing.
function pretendNeighbours({ books }) {
  const Z = window.ZOLT;
  const windows = Array.from({ length: books }, (_, i) => ({ id: 'w' + (i + 1), symbol: 'BTCUSD', timeframe: 'M1', base: 'BTCUSD' }));
  window.__paging = { replies: [] };
  Z.define('mt', [], () => Object.freeze({
    isConnected: () => true, getAccountId: () => 'MT5:Bench:1', isLoginInFlight: () => false, isBridgeHeavy: () => false,
    getPlatform: () => 'MT5',
    getRateOne: (s, tf, n) => Promise.resolve({ ok: true, data: { ...window.__bars(n, window.__endTime), resolved: s } }),
    getRateBefore: (s, tf, until, n) => {
      const data = window.__bars(n, until - 60);
      return Promise.resolve({ ok: true, data }).then((r) => { window.__paging.replies.push(performance.now()); return r; });
    },
    getSymbolQuote: () => Promise.resolve({ ok: false }),
    ratesToCandles: (d, tf) => Z.candles.ratesToCandles(d, tf, { repair: false }),
    timeframeMinutes: (tf) => Z.candles.timeframeMinutes(tf),
    barOpenTime: (t, tf) => Z.candles.barOpenTime(t, tf),
    splitSymbolParts: (n) => ({ base: String(n).toUpperCase(), suffix: '' }),
    resolveSymbol: (n) => n,
  }));
  Z.define('chartWindows', [], () => Object.freeze({
    getWindows: () => windows.map((w) => ({ ...w })), getActiveWindowId: () => 'w1', activeWindow: () => ({ ...windows[0] }),
    scheduleWarmWindows() {}, forgetBuiltAccount() {}, patchWindow() {}, ensureChartAfterLogin() {},
  }));
  Z.define('pushHub', [], () => Object.freeze({ isFresh: () => false, lastQuote: () => null, subscribe: () => Promise.resolve(true) }));
  Z.define('i18n', [], () => Object.freeze({ dateLocale: () => 'en-US' }));
  Z.define('mtClock', [], () => Object.freeze({ nowMs: () => window.__endTime * 1000 }));
}

async function scriptSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'ScriptDuration').value;
}

async function heapMb(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize / (1024 * 1024);
}

async function freshPage(browser) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 800 } });
  await page.setContent(`<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin:0">${BODY}</body></html>`);
  await page.evaluate(pageHelpers);
  await page.evaluate((t) => { window.__endTime = t; }, T_END);
  await page.addScriptTag({ path: LIBRARY });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  return { page, cdp };
}

async function loadCell(page) {
  await page.addScriptTag({ path: path.join(UI, 'js/module-registry.js') });
  await page.evaluate(pretendNeighbours, { books: BOOKS });
  for (const f of ['js/bridge/fields.js', 'js/bridge/candles.js', 'js/bridge/price-terms.js', 'js/shell/activity-manager.js', 'js/chart/history.js',
    'js/chart/demo-bars.js', 'js/chart/price-format.js', 'js/chart/ticks.js', 'js/chart/live-timing.js', 'js/chart/live-feed.js',
    'js/chart/chart-series.js', 'js/chart/chart-cell.js']) {
    await page.addScriptTag({ path: path.join(UI, f) });
  }
  await page.waitForFunction(() => window.ZOLT.chart && window.ZOLT.chart.isGuestMode() === false || document.readyState === 'complete');
  await page.evaluate(() => window.ZOLT.chart.loadChartData('BTCUSD', 'M1', 'w1'));
}

// (a) in the cell: drag to the first bar and let paging run to the cap. The synchronous span of a
// page is from its reply to the end of the view shift (the library draws on the next frame).
async function pagingCell(browser) {
  const { page, cdp } = await freshPage(browser);
  await loadCell(page);
  const before = await scriptSeconds(cdp);
  const spans = await page.evaluate(({ max }) => new Promise((resolve) => {
    const chart = window.ZOLT.chart;
    const ts = chart.getChart().timeScale();
    const shift = ts.setVisibleLogicalRange.bind(ts);
    const out = [];
    ts.setVisibleLogicalRange = (r) => {
      shift(r);
      const replies = window.__paging.replies;
      if (replies.length > out.length) {
        out.push(performance.now() - replies[replies.length - 1]);
        // The user keeps the first bar in view: the next check asks for the next page.
        requestAnimationFrame(() => shift({ from: 0, to: 165 }));
      }
    };
    const started = performance.now();
    shift({ from: 0, to: 165 });
    const wait = () => (chart.getCandles().length >= max || performance.now() - started > 60000 ? resolve(out) : setTimeout(wait, 20));
    wait();
  }), { max: MAX });
  const script = (await scriptSeconds(cdp)) - before;
  const n = await page.evaluate(() => window.ZOLT.chart.getCandles().length);
  await page.close();
  return { spans, scriptMsPerPage: (script * 1000) / Math.max(1, spans.length), bars: n };
}

// (a) the floor: a bare library page prepending the same pages.
async function pagingFloor(browser) {
  const { page, cdp } = await freshPage(browser);
  const before = await scriptSeconds(cdp);
  const out = await page.evaluate(({ first, pageSize, max }) => new Promise((resolve) => {
    const chart = LightweightCharts.createChart(document.getElementById('zoltChartMount'), { width: 1400, height: 760 });
    const candles = chart.addCandlestickSeries();
    const volumes = chart.addHistogramSeries({ priceScaleId: '' });
    const toBars = (d) => d.times.map((t, i) => ({ time: t, open: d.opens[i], high: d.highs[i], low: d.lows[i], close: d.closes[i] }));
    let bars = toBars(window.__bars(first, window.__endTime));
    let vols = bars.map((b) => ({ time: b.time, value: 1 }));
    candles.setData(bars); volumes.setData(vols);
    chart.timeScale().setVisibleLogicalRange({ from: 0, to: 165 });
    const spans = [];
    const step = () => {
      if (bars.length >= max) { resolve(spans); return; }
      Promise.resolve(window.__bars(pageSize, bars[0].time - 60)).then((d) => {
        const t0 = performance.now();
        const older = toBars(d);
        bars = older.concat(bars);
        vols = older.map((b) => ({ time: b.time, value: 1 })).concat(vols);
        candles.setData(bars); volumes.setData(vols);
        const r = chart.timeScale().getVisibleLogicalRange();
        chart.timeScale().setVisibleLogicalRange({ from: r.from + older.length, to: r.to + older.length });
        spans.push(performance.now() - t0);
        requestAnimationFrame(step);
      });
    };
    requestAnimationFrame(step);
  }), { first: FIRST, pageSize: PAGE, max: MAX });
  const script = (await scriptSeconds(cdp)) - before;
  await page.close();
  return { spans: out, scriptMsPerPage: (script * 1000) / Math.max(1, out.length) };
}

// (c) heap of 16 books of 20,000 bars in the cell, and of the same bars in plain arrays.
async function booksHeap(browser) {
  const { page, cdp } = await freshPage(browser);
  await loadCell(page);
  const base = await heapMb(cdp);
  await page.evaluate(({ books, max }) => {
    const Z = window.ZOLT;
    for (let i = 1; i <= books; i++) {
      const m = Z.candles.ratesToCandles(window.__bars(max, window.__endTime - i * 60), 'M1', { repair: false });
      Z.chart.storeBook('w' + i, { symbol: 'BTCUSD', timeframe: 'M1', source: 'live', candles: m.candles, volumes: m.volumes });
    }
  }, { books: BOOKS, max: MAX });
  const cell = (await heapMb(cdp)) - base;
  const stored = await page.evaluate(() => window.ZOLT.chart.getBook('w16').candles.length);
  await page.close();

  const floorPage = await freshPage(browser);
  const floorBase = await heapMb(floorPage.cdp);
  await floorPage.page.evaluate(({ books, max }) => {
    window.__held = [];
    for (let i = 1; i <= books; i++) {
      const d = window.__bars(max, window.__endTime - i * 60);
      const candles = d.times.map((t, k) => ({ time: t, open: d.opens[k], high: d.highs[k], low: d.lows[k], close: d.closes[k] }));
      window.__held.push({ candles, volumes: candles.map((b) => ({ time: b.time, value: 1, color: 'rgba(38,166,154,0.35)' })) });
    }
  }, { books: BOOKS, max: MAX });
  const floor = (await heapMb(floorPage.cdp)) - floorBase;
  await floorPage.page.close();
  return { cell, floor, stored };
}

const pct = (list, p) => { const s = list.slice().sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))] || 0; };
const mean = (list) => list.reduce((a, b) => a + b, 0) / Math.max(1, list.length);

async function main() {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true,
    args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-extensions', '--enable-precise-memory-info'] });
  try {
    const f = (n) => n.toFixed(2);
    const spans = (r) => `median ${f(pct(r.spans, 0.5))} mean ${f(mean(r.spans))} p95 ${f(pct(r.spans, 0.95))} max ${f(Math.max(...r.spans))}`;
    console.log(`chart cell bench: M1 paging ${FIRST} -> ${MAX} bars, ${PAGE} a page; Chromium ${browser.version()}`);
    // Floor and cell alternate, so a busy moment of the machine falls on both alike.
    for (let round = 1; round <= 2; round++) {
      const floor = await pagingFloor(browser);
      const cell = await pagingCell(browser);
      console.log(`  (a) round ${round}: ${cell.spans.length} pages (reached ${cell.bars} bars), floor ${floor.spans.length}`);
      console.log(`      ms per page      cell  ${spans(cell)}   (goal: under 16 ms)`);
      console.log(`                       floor ${spans(floor)}`);
      console.log(`      script per page  cell ${f(cell.scriptMsPerPage)} ms   floor ${f(floor.scriptMsPerPage)} ms (incl. drawing)`);
    }
    const heap = await booksHeap(browser);
    console.log(`  (c) heap, ${BOOKS} books of ${MAX} bars   cell ${f(heap.cell)} MB (book w16 holds ${heap.stored})   floor (plain arrays) ${f(heap.floor)} MB`);
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
