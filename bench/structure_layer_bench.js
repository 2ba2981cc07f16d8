// The structure layer in Debian's Chromium against the test host: 20,000 bars shown in the chart
// cell (as a cached window's bars, the same road a window switch takes), SMC, ICT and supply-demand
// all on, about 2,000 bars in view:
//  - refresh: the three engines on every bar, then one repaint (runs on a load or a new bar);
//  - repaint: what a pan, zoom or crosshair move costs (geometry, plan, culling, canvas);
//  - the plan alone and the canvas work alone for the same drawing;
//  - floor, measured in the same run: clearing the canvas and filling it once (the least any
//    repaint of this canvas pays).
// Times are medians (ms). Goal: a repaint under 16 ms.
// Run by hand after staging the interface: eval "$(/tmp/stage-ui.sh TAG)"; node bench/structure_layer_bench.js
'use strict';
const { startTestHost, openPage } = require('../tests/e2e/harness');
const { randomBars } = require('../tests/ui/support/indicator-bars');

const BARS = 20000;
const VISIBLE = 2000;
const RUNS = 31;

async function main() {
  const host = await startTestHost();
  const { browser, page } = await openPage(host, '/index.html', { devCharts: false });
  try {
    await page.setViewportSize({ width: 1600, height: 900 });
    await page.waitForFunction(() => window.__appReady === true, null, { timeout: 15000 });
    await new Promise((r) => setTimeout(r, 1200));
    const bars = randomBars(BARS, 7, { start: 2000 });
    await page.evaluate(({ bars, visible }) => {
      const Z = window.ZOLT;
      const id = Z.chart.getActiveWindowId();
      const w = Z.chart.getWindows().find((x) => x.id === id);
      const candles = bars.map(({ time: t, open, high, low, close }) => ({ time: t, open, high, low, close }));
      Z.chart.storeBook(id, { symbol: w.symbol, timeframe: w.timeframe, source: 'mock', candles, volumes: bars.map((b) => ({ time: b.time, value: b.volume })) });
      if (!Z.chart.showCachedWindow(id)) throw new Error('the cached window was not shown');
      const CI = Z.chartIndicators;
      CI.setSmc(true); CI.setIct(true); CI.setSd(true);
    }, { bars, visible: VISIBLE });
    // The cell settles its own view of the new bars first; then the range is set and given a frame.
    await new Promise((r) => setTimeout(r, 800));
    const figures = await page.evaluate(async ({ visible, runs }) => {
      const Z = window.ZOLT;
      const CI = Z.chartIndicators;
      const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
      const time = (fn) => { const out = []; for (let r = 0; r < runs; r++) { const t = performance.now(); fn(); out.push(performance.now() - t); } return median(out); };
      const n = Z.chart.getCandles().length;
      const ts = Z.chart.getChart().timeScale();
      ts.applyOptions({ minBarSpacing: 0.1 });
      ts.setVisibleLogicalRange({ from: n - visible, to: n - 1 });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const refresh = time(() => { CI.refresh(); CI.paintNow(); });
      const repaint = time(() => CI.paintNow());
      const ops = CI.lastPaint();
      // The plan and the canvas apart, for the same drawing.
      const canvas = document.getElementById('chartIndicatorLayer');
      const ctx = canvas.getContext('2d');
      const paint = time(() => { ctx.clearRect(0, 0, canvas.width, canvas.height); Z.structurePaint.paint(ctx, ops); });
      const floor = time(() => { ctx.clearRect(0, 0, canvas.width, canvas.height); ctx.fillStyle = 'rgba(0,0,0,0.01)'; ctx.fillRect(0, 0, canvas.width, canvas.height); });
      const r = ts.getVisibleLogicalRange();
      CI.setSmc(false); CI.setIct(false); CI.setSd(false);
      return {
        refresh, repaint, paint, floor, plan: Math.max(0, repaint - paint), ops: ops.length,
        visible: Math.round(r.to - r.from), bars: Z.chart.getCandles().length, canvas: `${canvas.width}x${canvas.height}`,
      };
    }, { visible: VISIBLE, runs: RUNS });
    const row = (name, ms, note = '') => console.log(`${name.padEnd(48)} ${ms.toFixed(2).padStart(9)} ms  ${note}`);
    console.log(`structure layer, ${figures.bars} bars, ${figures.visible} in view, SMC + ICT + SD, canvas ${figures.canvas} (Chromium, median of ${RUNS})`);
    row('refresh: three engines + repaint', figures.refresh);
    row('repaint (pan, zoom, crosshair)', figures.repaint, `${figures.ops} primitives; goal < 16 ms`);
    row('  of which canvas work', figures.paint);
    row('  of which geometry + plan (difference)', figures.plan);
    row('floor: clear + one fill of the canvas', figures.floor);
  } finally {
    await browser.close();
    await host.stop();
  }
}

main().catch((e) => { console.error(e); process.exitCode = 1; });
