// Tile mode under a live feed, in Debian's Chromium with the real Lightweight Charts: 16 tiled
// windows, each fed 10 quotes a second, for a few seconds. Prints the main thread's script time
// per animation frame (95th percentile and mean: every animation-frame callback plus the quote
// handling between frames) and the dropped frames, beside a floor measured in the same run: a bare
// Lightweight Charts page with 16 charts of the same size taking the same bar updates directly.
// Run by hand: node bench/chart_tiles_bench.js [seconds per run, default 8]
'use strict';
const path = require('node:path');
const { findChromium } = require('../tests/e2e/harness');

const ROOT = path.join(__dirname, '..');
const UI = path.join(ROOT, 'ui');
const LIBRARY = path.join(ROOT, 'node_modules/lightweight-charts/dist/lightweight-charts.standalone.production.js');
const SECONDS = Math.max(2, Number(process.argv[2]) || 8);
const WINDOWS = 16;
const PER_SECOND = 10;
const SYMBOLS = ['EURUSD', 'GBPUSD', 'USDJPY', 'XAUUSD', 'AUDUSD', 'USDCAD', 'USDCHF', 'NZDUSD',
  'EURJPY', 'GBPJPY', 'EURGBP', 'XAGUSD', 'US30', 'BTCUSD', 'ETHUSD', 'NAS100'];
const TIMEFRAMES = ['M1', 'M5', 'M15', 'H1'];

// Before any script: every animation-frame callback is timed, and a frame clock records, per
// frame, the script time spent since the previous frame (callbacks plus the feed's handling).
function frameMeter() {
  const meter = (window.__meter = { frames: [], spent: 0, on: false, last: 0 });
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => {
    const s = performance.now();
    try { cb(t); } finally { meter.spent += performance.now() - s; }
  });
  const tick = (t) => {
    if (meter.on) meter.frames.push({ at: t, script: meter.spent });
    meter.spent = 0;
    raf(tick);
  };
  raf(tick);
}

// A page of the given size with the chart container the tile board lives in.
const SHELL = `<!DOCTYPE html><html><head><meta charset="utf-8"><style>
  html, body { margin: 0; background: #0b0e11; }
  #chartArea { position: absolute; inset: 0; }
  #chartContainer, #bare { position: absolute; inset: 0; }
  #bare { display: grid; grid-template-columns: repeat(4, 1fr); grid-template-rows: repeat(4, 1fr); gap: 4px; padding: 4px; }
  #bare > div { position: relative; min-width: 0; min-height: 0; }
</style></head><body></body></html>`;

// Bars of a smooth made-up series ending at the bar that holds `now`, `count` of them.
function seriesBars(name, tf, count, now) {
  const step = { M1: 60, M5: 300, M15: 900, H1: 3600 }[tf];
  const start = /XAU/.test(name) ? 2650 : /BTC/.test(name) ? 67000 : /JPY/.test(name) ? 150 : /US30|NAS/.test(name) ? 39000 : 1.1;
  const last = Math.floor(now / step) * step;
  const out = { opens: [], highs: [], lows: [], closes: [], times: [] };
  let p = start;
  for (let i = count - 1; i >= 0; i--) {
    const k = count - i;
    const move = start * 0.0006 * Math.sin(k * 0.37 + name.length);
    const open = p;
    const close = p + move;
    out.opens.push(open); out.closes.push(close);
    out.highs.push(Math.max(open, close) + Math.abs(move) * 0.4); out.lows.push(Math.min(open, close) - Math.abs(move) * 0.4);
    out.times.push(last - i * step);
    p = close;
  }
  return out;
}

// The terminal's tile module with stand-ins for its neighbours: a workspace of 16 windows, a
// connected bridge client whose bars come from seriesBars, pushes always fresh (no batch polls).
function terminalSetup({ symbols, timeframes, seriesSource }) {
  // eslint-disable-next-line no-new-func
  const series = new Function('return ' + seriesSource)();
  const windows = symbols.map((s, i) => ({ id: 'w' + (i + 1), symbol: s, base: s, timeframe: timeframes[i % timeframes.length] }));
  let active = 'w1';
  const Z = window.ZOLT;
  Z.define('chartWindows', [], () => ({
    getWindows: () => windows.map((w) => ({ ...w })),
    getActiveWindowId: () => active,
    focusWindow: (id) => { active = id; return true; },
    switchWindow: (id) => { active = id; return true; },
  }));
  Z.define('chart', [], () => ({
    candlesReadyFor: () => false, getCandles: () => [], getVolumes: () => [], getSource: () => 'mock',
    getBook: () => null, showToast: () => {}, scheduleResize: () => {},
  }));
  Z.define('pushHub', [], () => ({ isFresh: () => true, subscribe: () => Promise.resolve(true) }));
  Z.define('mt', [], () => ({
    isConnected: () => true, isBridgeHeavy: () => false, isLoginInFlight: () => false,
    getRateOne: (symbol, tf, count) => Promise.resolve({ ok: true, data: { ...series(symbol, tf, count, Math.floor(Date.now() / 1000)), resolved: symbol } }),
    getSymbolQuotes: () => Promise.resolve({ ok: true, data: { quotes: [] } }),
    ratesToCandles: (data, tf) => Z.candles.ratesToCandles(data, tf),
    barOpenTime: (s, tf) => Z.candles.barOpenTime(s, tf),
    timeframeMinutes: (tf) => Z.candles.timeframeMinutes(tf),
  }));
}

// 16 bare charts like the tiles (candles + volume overlay), the same bars, no terminal code.
function bareSetup({ symbols, timeframes, seriesSource, tileCounts }) {
  // eslint-disable-next-line no-new-func
  const series = new Function('return ' + seriesSource)();
  const grid = document.createElement('div');
  grid.id = 'bare';
  document.body.appendChild(grid);
  const now = Math.floor(Date.now() / 1000);
  window.__bare = symbols.map((s, i) => {
    const tf = timeframes[i % timeframes.length];
    const box = document.createElement('div');
    grid.appendChild(box);
    const chart = LightweightCharts.createChart(box, { autoSize: true, layout: { background: { type: 'solid', color: '#0b0e11' }, textColor: '#787b86', fontSize: 10 },
      rightPriceScale: { minimumWidth: 56, scaleMargins: { top: 0.08, bottom: 0.18 } }, timeScale: { timeVisible: true } });
    const candles = chart.addCandlestickSeries();
    const volume = chart.addHistogramSeries({ priceFormat: { type: 'volume' }, priceScaleId: '', lastValueVisible: false, priceLineVisible: false });
    volume.priceScale().applyOptions({ scaleMargins: { top: 0.82, bottom: 0 } });
    const d = series(s, tf, tileCounts[tf] || 450, now);
    const bars = d.times.map((t, k) => ({ time: t, open: d.opens[k], high: d.highs[k], low: d.lows[k], close: d.closes[k] }));
    candles.setData(bars);
    volume.setData(bars.map((b) => ({ time: b.time, value: 1 })));
    const n = bars.length;
    chart.timeScale().setVisibleLogicalRange({ from: n - 90, to: n + 2 });
    return { symbol: s, candles, last: { ...bars[n - 1] } };
  });
}

// Feeds each symbol `perSecond` quotes a second for `seconds` (one round of all symbols per
// 1000 / perSecond ms, paced by the clock) through `deliver`, timing each round as script time.
function feed({ seconds, perSecond, mode }) {
  const meter = window.__meter;
  const names = mode === 'bare' ? window.__bare.map((b) => b.symbol) : window.ZOLT.chartWindows.getWindows().map((w) => w.symbol);
  const refs = mode === 'bare' ? window.__bare.map((b) => b.last.close)
    : names.map((s, i) => window.ZOLT.chartTile.rowBars('w' + (i + 1)).candles.at(-1).close);
  const deliver = mode === 'bare'
    ? (i, price) => {
      const b = window.__bare[i];
      b.last = { ...b.last, high: Math.max(b.last.high, price), low: Math.min(b.last.low, price), close: price };
      b.candles.update(b.last);
    }
    : (i, price, ts) => window.dispatchEvent(new CustomEvent('zolt:push-quote', {
      detail: { symbol: names[i], resolved: names[i], bid: price, ask: price * 1.00002, mid: price * 1.00001, ts },
    }));
  return new Promise((resolve) => {
    meter.frames = [];
    meter.on = true;
    const start = performance.now();
    let rounds = 0;
    let handling = 0;
    const timer = setInterval(() => {
      const elapsed = performance.now() - start;
      const due = Math.min(seconds * perSecond, Math.floor((elapsed / 1000) * perSecond));
      const s = performance.now();
      for (; rounds < due; rounds++) {
        const ts = Math.floor(Date.now() / 1000);
        for (let i = 0; i < names.length; i++) deliver(i, refs[i] * (1 + 0.0004 * Math.sin(rounds * 0.7 + i)), ts);
      }
      meter.spent += performance.now() - s;
      handling += performance.now() - s;
      if (elapsed >= seconds * 1000) {
        clearInterval(timer);
        meter.on = false;
        resolve({ rounds, handling, frames: meter.frames, ms: performance.now() - start });
      }
    }, 5);
  });
}

function summary(label, run) {
  const frames = run.frames;
  const scripts = frames.map((f) => f.script).sort((a, b) => a - b);
  const p95 = scripts[Math.min(scripts.length - 1, Math.floor(scripts.length * 0.95))] || 0;
  const mean = scripts.reduce((a, b) => a + b, 0) / Math.max(1, scripts.length);
  const gaps = frames.slice(1).map((f, i) => f.at - frames[i].at);
  const sorted = [...gaps].sort((a, b) => a - b);
  const period = sorted[Math.floor(sorted.length / 2)] || 16.7;
  const dropped = gaps.reduce((n, g) => n + Math.max(0, Math.round(g / period) - 1), 0);
  const quotes = run.rounds * WINDOWS;
  return { label, frames: frames.length, p95, mean, dropped, period, quotes, seconds: run.ms / 1000, perQuoteUs: (run.handling * 1000) / Math.max(1, quotes) };
}

async function openPage(browser) {
  const page = await browser.newPage({ viewport: { width: 1440, height: 860 } });
  await page.setContent(SHELL);
  await page.evaluate(frameMeter);
  await page.addScriptTag({ path: LIBRARY });
  return page;
}

async function main() {
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: findChromium(), headless: true,
    args: ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-extensions'] });
  const seriesSource = seriesBars.toString();
  try {
    // The floor first: a bare page.
    const bare = await openPage(browser);
    await bare.evaluate(bareSetup, { symbols: SYMBOLS, timeframes: TIMEFRAMES, seriesSource, tileCounts: { M1: 500, M5: 700, D1: 300 } });
    await bare.waitForTimeout(1000);
    const floor = summary('bare Lightweight Charts', await bare.evaluate(feed, { seconds: SECONDS, perSecond: PER_SECOND, mode: 'bare' }));
    await bare.close();

    // The terminal's tile mode.
    const page = await openPage(browser);
    await page.evaluate(() => {
      const area = document.createElement('div');
      area.id = 'chartArea';
      area.innerHTML = '<div id="chartContainer"></div>';
      document.body.appendChild(area);
    });
    await page.addStyleTag({ path: path.join(UI, 'css/shell/zolt-layout.css') });
    await page.addStyleTag({ path: path.join(UI, 'css/chart/chart-windows.css') });
    await page.addStyleTag({ content: '#chartArea { bottom: 0 !important; }' });
    await page.addScriptTag({ path: path.join(UI, 'js/module-registry.js') });
    await page.evaluate(terminalSetup, { symbols: SYMBOLS, timeframes: TIMEFRAMES, seriesSource });
    for (const file of ['js/bridge/fields.js', 'js/bridge/candles.js', 'js/chart/tile-rows.js', 'js/chart/tile.js']) {
      await page.addScriptTag({ path: path.join(UI, file) });
    }
    await page.evaluate(() => window.ZOLT.chartTile.tile());
    await page.waitForFunction((n) => {
      for (let i = 1; i <= n; i++) {
        const r = window.ZOLT.chartTile.rowBars('w' + i);
        if (!r || !r.charted || r.demo || r.candles.length < 100) return false;
      }
      return true;
    }, WINDOWS, { timeout: 20000 });
    await page.waitForTimeout(1000);
    const tiles = summary('terminal tile mode', await page.evaluate(feed, { seconds: SECONDS, perSecond: PER_SECOND, mode: 'terminal' }));
    await page.close();

    const fmt = (n) => n.toFixed(2);
    console.log(`chart tiles bench: ${WINDOWS} charts, ${PER_SECOND} quotes/s each, ${SECONDS} s per run, Chromium ${browser.version()}`);
    for (const r of [floor, tiles]) {
      console.log(`  ${r.label.padEnd(24)} script per frame p95 ${fmt(r.p95)} ms, mean ${fmt(r.mean)} ms; ` +
        `${r.frames} frames (${fmt(r.period)} ms apart), ${r.dropped} dropped; ${r.quotes} quotes in ${fmt(r.seconds)} s, ` +
        `${fmt(r.perQuoteUs)} µs per quote to hand to the chart`);
    }
    const over = tiles.p95 - floor.p95;
    console.log(`  terminal over the floor  p95 ${over >= 0 ? '+' : ''}${fmt(over)} ms, mean ${tiles.mean - floor.mean >= 0 ? '+' : ''}${fmt(tiles.mean - floor.mean)} ms   (goal: the terminal's own share under 4 ms at p95)`);
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
