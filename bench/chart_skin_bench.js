// Candle skins in Debian's Chromium against the test host, with 20,000 bars in the chart cell (as a
// cached window's bars, the road a window switch takes):
//  - drag: a real mouse drag across the plot, frame intervals (requestAnimationFrame) with the neon
//    skin beside the same drag with the classic skin (the library's own candles: the floor);
//  - redraw: one neon frame of the skin canvas alone, at 60, 120 and 2,000 bars in view (glow 10 px,
//    4 px and none);
//  - floor for the redraw, measured in the same run: clearing the canvas and filling it once.
// Times in ms: medians, with p95 for the drag. Goal: the neon drag within a frame (16.7 ms) of the
// classic one.
// Run by hand after staging the interface: eval "$(/tmp/stage-ui.sh TAG)"; node bench/chart_skin_bench.js
'use strict';
const { startTestHost, openPage } = require('../tests/e2e/harness');
const { randomBars } = require('../tests/ui/support/indicator-bars');

const BARS = 20000;
const RUNS = 31;
const DRAG_STEPS = 120;

async function main() {
  const host = await startTestHost();
  const { browser, page } = await openPage(host, '/index.html', { devCharts: false });
  try {
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
    await new Promise((r) => setTimeout(r, 1200));
    const bars = randomBars(BARS, 7, { start: 2000 });
    await page.evaluate(({ bars }) => {
      const Z = window.ZOLT;
      const id = Z.chart.getActiveWindowId();
      const w = Z.chart.getWindows().find((x) => x.id === id);
      const candles = bars.map(({ time: t, open, high, low, close }) => ({ time: t, open, high, low, close }));
      Z.chart.storeBook(id, { symbol: w.symbol, timeframe: w.timeframe, source: 'mock', candles, volumes: bars.map((b) => ({ time: b.time, value: b.volume })) });
      if (!Z.chart.showCachedWindow(id)) throw new Error('the cached window was not shown');
    }, { bars });
    await new Promise((r) => setTimeout(r, 800));
    const box = await page.$eval('#zoltChartMount', (m) => { const r = m.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; });

    // One drag across the plot, recording the frame intervals meanwhile.
    async function drag(skin) {
      await page.evaluate((s) => {
        window.ZOLT.chartSkin.setSkin(s);
        window.ZOLT.chart.getChart().timeScale().applyOptions({ barSpacing: 8 });
        window.ZOLT.chart.scrollToRealtime();
        window.__frames = [];
        window.__recording = true;
        let last = performance.now();
        const tick = (t) => { window.__frames.push(t - last); last = t; if (window.__recording) requestAnimationFrame(tick); };
        requestAnimationFrame(tick);
      }, skin);
      const y = box.y + box.h * 0.5;
      await page.mouse.move(box.x + box.w * 0.2, y);
      await page.mouse.down();
      await page.mouse.move(box.x + box.w * 0.75, y, { steps: DRAG_STEPS });
      await page.mouse.up();
      const frames = await page.evaluate(() => { window.__recording = false; return window.__frames.slice(2); });
      const sorted = frames.slice().sort((a, b) => a - b);
      return { p50: sorted[sorted.length >> 1], p95: sorted[Math.floor(sorted.length * 0.95)], n: frames.length };
    }
    const classic = await drag('classic');
    const neon = await drag('neon');

    const redraw = await page.evaluate(async ({ runs }) => {
      const Z = window.ZOLT;
      const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
      const time = (fn) => { const out = []; for (let r = 0; r < runs; r++) { const t = performance.now(); fn(); out.push(performance.now() - t); } return median(out); };
      const n = Z.chart.getCandles().length;
      const ts = Z.chart.getChart().timeScale();
      ts.applyOptions({ minBarSpacing: 0.1 });
      const out = {};
      for (const visible of [60, 120, 2000]) {
        ts.setVisibleLogicalRange({ from: n - visible, to: n - 1 });
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        out[visible] = { ms: time(() => Z.chartSkin.redrawNow()), drawn: Z.chartSkin.redrawNow() };
      }
      const canvas = document.getElementById('chartSkinLayer');
      const ctx = canvas.getContext('2d');
      out.floor = time(() => { ctx.clearRect(0, 0, canvas.width, canvas.height); ctx.fillStyle = 'rgba(0,0,0,0.01)'; ctx.fillRect(0, 0, canvas.width, canvas.height); });
      out.canvas = `${canvas.width}x${canvas.height}`;
      Z.chartSkin.setSkin('classic');
      return out;
    }, { runs: RUNS });

    const row = (name, ms, note = '') => console.log(`${name.padEnd(46)} ${ms.toFixed(2).padStart(9)} ms  ${note}`);
    console.log(`candle skins, ${BARS} bars, canvas ${redraw.canvas} (Chromium)`);
    row('drag, classic (floor): frame p50', classic.p50, `p95 ${classic.p95.toFixed(2)} ms, ${classic.n} frames`);
    row('drag, neon: frame p50', neon.p50, `p95 ${neon.p95.toFixed(2)} ms, ${neon.n} frames; goal within 16.7 ms of classic`);
    for (const v of [60, 120, 2000]) row(`neon redraw, ${v} bars in view`, redraw[v].ms, `${redraw[v].drawn} bars drawn (median of ${RUNS})`);
    row('floor: clear + one fill of the skin canvas', redraw.floor);
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
